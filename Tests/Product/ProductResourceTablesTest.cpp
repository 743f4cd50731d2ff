#include "ProductResourceTables.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Core/CApplication.h"

namespace zel {
namespace {

// Start-up enters the framework's table first and the product's after it,
// so the factory bank reaches the resource map.
TEST(ProductResourceTables, FrameworkFirstThenTheFactoryBank) {
  ASSERT_EQ(g_productResourceTables[0], g_resourceTable);
  ASSERT_EQ(g_productResourceTables[1], g_productResourceTable);
  EXPECT_EQ(g_productResourceTables[2], nullptr);
  bool found = false;
  for (const CResourceRecord* r = g_productResourceTable; r->data; ++r) found = found || std::strcmp(r->name, "FactoryROM.cbf") == 0;
  EXPECT_TRUE(found);

  const CResourceRecord* const* previous = CApplication::resourceTables;
  useProductResourceTables();
  EXPECT_EQ(CApplication::resourceTables, g_productResourceTables);
  CApplication::resourceTables = previous;
}

} // namespace
} // namespace zel
