#include <gtest/gtest.h>

#include <cstring>

#include "Core/CMemPool.h"

namespace zel {
namespace {

TEST(CMemPool, ReallocKeepsContents) {
  auto* p = static_cast<char*>(poolAlloc(10));
  std::memcpy(p, "abcdefghi", 10);
  p = static_cast<char*>(poolRealloc(p, 5000));
  EXPECT_STREQ(p, "abcdefghi");
  poolFree(p);
}

} // namespace
} // namespace zel
