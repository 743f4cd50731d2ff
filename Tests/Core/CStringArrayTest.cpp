/*
 * Checks the array of owned string pointers through its public members. Each test builds arrays,
 * changes them and compares their contents as plain texts, with a marker for null slots, alongside
 * checks of count, capacity and inline storage. Splitting a string into an array is covered too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CStringArray.h"

namespace zel {
namespace {

std::vector<std::string> texts(const CStringArray& a) {
  std::vector<std::string> out;
  for (const CString* s : a) out.emplace_back(s ? s->getText() : "<null>");
  return out;
}

using Texts = std::vector<std::string>;

TEST(CStringArray, AddRemoveAndResize) {
  CStringArray a;
  a.add("one");
  a.add(CString("two"));
  a.addEmpty()->append("three");
  EXPECT_EQ(texts(a), (Texts{"one", "two", "three"}));

  a.setCount(1);
  EXPECT_EQ(texts(a), (Texts{"one"}));
  a.setCount(3);
  EXPECT_EQ(texts(a), (Texts{"one", "", ""}));
  a.setCount(12); // past the 8 inline slots
  EXPECT_EQ(a.capacity, 12u);
  EXPECT_FALSE(a.isInline());

  a.setCount(3);
  a.data[1]->assign("b");
  a.data[2]->assign("c");
  a.removeAt(0);
  EXPECT_EQ(texts(a), (Texts{"b", "c"}));
}

TEST(CStringArray, NullSlotsAreSkipped) {
  CStringArray a;
  a.add("x");
  a.add("y");
  a.add("z");
  // The slot owns its string, so the string is deleted before the pointer is nulled; overwriting
  // the pointer alone would leak it.
  delete a.data[1];
  a.data[1] = nullptr;
  CStringArray copy(a);
  EXPECT_EQ(texts(copy), (Texts{"x", "<null>", "z"}));
  a.removeAt(1);
  EXPECT_EQ(texts(a), (Texts{"x", "z"}));
  copy.clear();
  EXPECT_EQ(copy.count, 0);
}

TEST(CStringArray, CopiesOwnTheirStrings) {
  CStringArray a;
  for (int i = 0; i < 10; ++i) a.add(CString::fromInt(i));
  CStringArray copy(a);
  EXPECT_EQ(copy.capacity, 10u);
  a.data[0]->assign("changed");
  EXPECT_EQ(texts(copy)[0], "0");

  CStringArray small;
  small.add("s");
  CStringArray smallCopy(small);
  EXPECT_TRUE(smallCopy.isInline());
  EXPECT_EQ(smallCopy.capacity, 1u);

  small = a;
  EXPECT_EQ(texts(small), texts(a));
  // Equal texts could also come from shared pointers; different addresses show that assignment
  // cloned the strings.
  EXPECT_NE(small.data[3], a.data[3]);
  const CStringArray& same = small;
  small = same;
  EXPECT_EQ(small.count, 10);
}

TEST(CStringArray, SplitFillsTheArray) {
  CStringArray parts;
  parts.add("stale");
  // The last argument empties the array first, so "stale" goes, and the double space leaves an
  // empty third part.
  CString("a b  c").split(parts, ' ', false, true);
  EXPECT_EQ(texts(parts), (Texts{"a", "b", "", "c"}));
}

} // namespace
} // namespace zel
