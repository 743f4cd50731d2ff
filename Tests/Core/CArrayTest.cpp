/*
 * Checks how CArray grows and where its elements live. They start in slots inside the array
 * object, 64 bytes' worth for each element type tried here, and move to an owned block once the
 * capacity exceeds those slots. The tests add elements or call setCapacity, then look at capacity,
 * isInline() and the elements that were carried over.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Core/CArray.h"

namespace zel {
namespace {

struct Rec16 {
  int64_t a, b;
};

TEST(CArray, GrowthRuleFromEmpty) {
  std::vector<uint32_t> seen;
  for (uint32_t c = 0; c < 235;) seen.push_back(c = growCapacity(c, c + 1));
  EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 4, 7, 12, 20, 33, 54, 88, 144, 235}));
  // A capacity that already suffices stays as it is.
  EXPECT_EQ(growCapacity(7, 7), 7u);
  // The growth steps repeat until the need is met, so 30 lands on 33, the first value of the
  // series above that holds it.
  EXPECT_EQ(growCapacity(0, 30), 33u);
}

TEST(CArray, PointersStayInlineUpToEightThenMoveOnce) {
  CArray<void*> a;
  EXPECT_EQ(a.data, nullptr);
  std::vector<uint32_t> capacities;
  std::vector<bool> inlineAfter;
  // The eighth add finds the capacity of 7 full and steps to 12. That is beyond the eight inline
  // slots, so the move comes here and a capacity of 8 never appears.
  for (intptr_t i = 0; i < 12; ++i) {
    a.add(reinterpret_cast<void*>(i + 1));
    if (capacities.empty() || capacities.back() != a.capacity) {
      capacities.push_back(a.capacity);
      inlineAfter.push_back(a.isInline());
    }
  }
  EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 2, 4, 7, 12}));
  EXPECT_EQ(inlineAfter, (std::vector<bool>{true, true, true, true, false}));
  ASSERT_EQ(a.count, 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(a[i], reinterpret_cast<void*>(intptr_t(i + 1)));

  // Shrinking keeps an owned block; the storage never returns inline.
  a.count = 3;
  a.setCapacity(3);
  EXPECT_FALSE(a.isInline());
  EXPECT_EQ(a.capacity, 3u);
  EXPECT_EQ(a[2], reinterpret_cast<void*>(intptr_t(3)));
}

TEST(CArray, PointerStorageComesFromTheSizedPoolOrALargeBlock) {
  const uint8_t kLarge = CMemPool::kLargeTag;
  const struct {
    uint32_t capacity;
    bool inlineSlots;
    uint8_t tag; // pool index of the block (80-byte class: 4)
  } cases[] = {{8, true, 0}, {9, false, 4}, {510, false, 254}, {511, false, kLarge}};
  for (const auto& c : cases) {
    CArray<void*> a;
    a.setCapacity(c.capacity);
    EXPECT_EQ(a.isInline(), c.inlineSlots) << c.capacity;
    if (!c.inlineSlots) {
      // The byte before the data holds the pool index. Nine 8-byte pointers take 72 bytes, rounded
      // up to the 80-byte class with index 4; 510 take 4080 bytes, index 254; 511 carry the tag of
      // a large block.
      EXPECT_EQ(static_cast<const uint8_t*>(static_cast<void*>(a.data))[-1], c.tag) << c.capacity;
    }
  }
  // A block stays a block when it shrinks under nine slots.
  CArray<void*> a;
  a.setCapacity(9);
  a.setCapacity(2);
  EXPECT_FALSE(a.isInline());
}

TEST(CArray, SetCapacityOfInlineRecords) {
  CArray<Rec16> a;
  EXPECT_EQ(CArray<Rec16>::kInlineCount, 4u);
  for (int64_t i = 0; i < 3; ++i) *a.appendSlot16() = {i, -i};
  EXPECT_TRUE(a.isInline());
  a.setCapacity(4);
  EXPECT_TRUE(a.isInline());
  EXPECT_EQ(a.capacity, 4u);
  // One slot more than the four inline ones forces the move; the count stays at 3.
  a.setCapacity(5);
  EXPECT_FALSE(a.isInline());
  ASSERT_EQ(a.count, 3);
  for (int64_t i = 0; i < 3; ++i) EXPECT_EQ(a[int(i)].b, -i);
}

TEST(CArray, AddOfOwnElementWhileGrowing) {
  CArray<uint8_t> a;
  EXPECT_EQ(CArray<uint8_t>::kInlineCount, 64u);
  // Each value is taken from the element before it, so one lost in a move out of the 64 inline
  // bytes or between blocks would spoil all that follow.
  for (int i = 0; i < 300; ++i) a.add(i == 0 ? uint8_t(7) : a[i - 1]);
  EXPECT_FALSE(a.isInline());
  for (uint8_t b : a) ASSERT_EQ(b, 7);
}

} // namespace
} // namespace zel
