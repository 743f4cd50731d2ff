#include <gtest/gtest.h>

#include <cstring>

#include "Core/CByteBuffer.h"

namespace zel {
namespace {

TEST(CByteBuffer, StorageIsInlineUpTo64Bytes) {
  struct Case {
    int32_t size;
    bool isInline;
  } const cases[] = {{0, true}, {64, true}, {65, false}, {5000, false}, {-3, true}};
  for (const Case& c : cases) {
    CByteBuffer sized(c.size);
    EXPECT_EQ(sized.getSize(), uint32_t(c.size < 0 ? 0 : c.size)) << c.size;
    EXPECT_EQ(sized.isInline(), c.isInline) << c.size;
  }
  CByteBuffer fresh;
  EXPECT_EQ(fresh.getData(), nullptr);
}

TEST(CByteBuffer, SetSizeKeepsContentAndNeverReturnsInline) {
  CByteBuffer b(10);
  std::memcpy(b.getData(), "0123456789", 10);
  b.setSize(64);
  EXPECT_TRUE(b.isInline());
  b.setSize(100);
  EXPECT_FALSE(b.isInline());
  EXPECT_EQ(std::memcmp(b.getData(), "0123456789", 10), 0);
  b.setSize(4);
  EXPECT_FALSE(b.isInline());
  EXPECT_EQ(std::memcmp(b.getData(), "0123", 4), 0);
}

TEST(CByteBuffer, AssignCopiesIntoItsOwnStorage) {
  for (int32_t size : {3, 64, 65, 4096}) {
    CByteBuffer source(size);
    for (int32_t i = 0; i < size; ++i) source.getData()[i] = uint8_t(i);
    CByteBuffer target(200);
    target.assign(source);
    ASSERT_EQ(target.getSize(), uint32_t(size));
    EXPECT_NE(target.getData(), source.getData());
    EXPECT_EQ(target.isInline(), size <= 64);
    EXPECT_EQ(std::memcmp(target.getData(), source.getData(), uint32_t(size)), 0);
  }
  CByteBuffer self(5);
  std::memcpy(self.getData(), "abcde", 5);
  self.assign(self);
  EXPECT_EQ(std::memcmp(self.getData(), "abcde", 5), 0);
}

// A move hands a pool block over and copies inline bytes; the source is left
// empty and the target's earlier block is freed (ASan would see a leak).
TEST(CByteBuffer, MoveTakesTheBlockOrCopiesInlineBytes) {
  for (int32_t size : {0, 5, 64, 65, 4096}) {
    CByteBuffer source(size);
    for (int32_t i = 0; i < size; ++i) source.getData()[i] = uint8_t(i * 7);
    const uint8_t* block = source.getData();
    CByteBuffer target(300);
    target = static_cast<CByteBuffer&&>(source);
    ASSERT_EQ(target.getSize(), uint32_t(size));
    EXPECT_EQ(source.getSize(), 0u);
    EXPECT_EQ(source.getData(), nullptr);
    EXPECT_EQ(target.isInline(), size <= 64);
    if (size > 64) {
      EXPECT_EQ(target.getData(), block);
    }
    for (int32_t i = 0; i < size; ++i) ASSERT_EQ(target.getData()[i], uint8_t(i * 7));
    CByteBuffer constructed(static_cast<CByteBuffer&&>(target));
    EXPECT_EQ(constructed.getSize(), uint32_t(size));
    EXPECT_EQ(target.getData(), nullptr);
  }
}

} // namespace
} // namespace zel
