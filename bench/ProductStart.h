#pragma once
// The product's shared data as the plug-in loads it, for the benchmarks that
// run the product's instance; the settings stores go to a temporary folder
// rather than the user's. Started once per process.

#include <stdlib.h>

#include "Core/Application.h"
#include "Core/CObject.h"
#include "ProductCreatorTables.h"
#include "ProductResourceTables.h"

namespace zel::bench {

// False when the shared data did not load.
inline bool startProduct() {
  static const bool started = [] {
    char folder[] = "/tmp/zel-bench-XXXXXX";
    if (!mkdtemp(folder)) return false;
    setenv("XDG_CONFIG_HOME", folder, 1);
    useProductCreatorTables();
    useProductResourceTables();
    processStartUp();
    return g_sharedRoot != nullptr;
  }();
  return started;
}

} // namespace zel::bench
