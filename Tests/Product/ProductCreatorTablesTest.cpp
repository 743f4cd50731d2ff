#include "ProductCreatorTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace zel {
namespace {

// Each table is sorted by tag, and registration refuses a tag a second time,
// so one duplicate would stop the rest of its table.
TEST(ProductCreatorTables, EachTableSortedAndEveryTagUnique) {
  std::set<std::string> seen;
  for (const CCreatorRecord* const* table = g_productCreatorTables; *table; ++table) {
    const char* previous = nullptr;
    for (const CCreatorRecord* record = *table; record->creator; ++record) {
      if (previous) {
        EXPECT_LT(std::strcmp(previous, record->tag), 0) << previous << " before " << record->tag;
      }
      EXPECT_TRUE(seen.insert(record->tag).second) << record->tag;
      EXPECT_NE(record->registerHandlers, nullptr) << record->tag;
      previous = record->tag;
    }
  }
  EXPECT_TRUE(seen.count("core:timer"));
}

} // namespace
} // namespace zel
