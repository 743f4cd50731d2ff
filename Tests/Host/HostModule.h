#pragma once
// The plug-in module as a host loads it: the bundle's library opened with
// dlopen, ModuleEntry called, the factory taken through GetPluginFactory.
// One module per test process, opened before the first test and closed
// after the last (ModuleExit, then dlclose).

#include <string>

#include "pluginterfaces/base/ipluginbase.h"

namespace host {

struct SModule {
  void* handle = nullptr;
  Steinberg::IPluginFactory* (*getPluginFactory)() = nullptr;
  bool (*moduleEntry)(void*) = nullptr;
  bool (*moduleExit)() = nullptr;
  bool (*bundleEntry)(void*) = nullptr;
  bool (*bundleExit)(void*) = nullptr;
};

// The bundle the tests load: ZEL_VST3_BUNDLE when set, else the build tree's.
std::string bundlePath();

// The open module; tests fail at once when it could not be opened.
const SModule& module();

// Opens the module and calls ModuleEntry; the error text on failure.
std::string openModule();
// Calls ModuleExit and closes the library; the error text on failure.
std::string closeModule();

} // namespace host
