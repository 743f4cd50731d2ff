#pragma once
// The product's shared data as the plug-in loads it, for the benchmarks that
// run the product's instance; the settings stores go to a temporary folder
// rather than the user's. Started once per process.

#include <stdlib.h>

#include <filesystem>

#include "Core/Application.h"
#include "Core/CObject.h"
#include "ProductCreatorTables.h"
#include "ProductResourceTables.h"

namespace zel::bench {

// False when the shared data did not load.
inline bool startProduct() {
  static char folder[] = "/tmp/zel-bench-XXXXXX";
  static const bool started = [] {
    if (!mkdtemp(folder)) return false;
    // Registered before the product starts, so it runs after whatever the
    // product writes at exit.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    setenv("XDG_CONFIG_HOME", folder, 1);
    useProductCreatorTables();
    useProductResourceTables();
    processStartUp();
    return g_sharedRoot != nullptr;
  }();
  return started;
}

} // namespace zel::bench
