// The plug-in library's main unit: process start-up when the host loads the
// library, shut-down when it unloads it. Built into the module only, never
// into zel_product, so that nothing else starts the process by linking it.

#include "Core/Application.h"
#include "ProductCreatorTables.h"
#include "ProductResourceTables.h"

namespace zel {
namespace {

// The product's tables must be chosen before start-up registers them.
struct CProductTables {
  CProductTables() {
    useProductCreatorTables();
    useProductResourceTables();
  }
};

// Constructed in this order, destroyed in the reverse.
const CProductTables s_tables;
const CProcessLifetime s_lifetime;

} // namespace
} // namespace zel
