#include "HostModule.h"

#include <dlfcn.h>

#include <cstdlib>

namespace host {

namespace {

SModule s_module;

template <class F> bool find(void* handle, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(handle, name));
  return out != nullptr;
}

} // namespace

std::string bundlePath() {
  const char* path = std::getenv("ZEL_VST3_BUNDLE");
  return path && *path ? path : ZEL_VST3_BUNDLE_DEFAULT;
}

const SModule& module() { return s_module; }

std::string openModule() {
  const std::string library = bundlePath() + "/Contents/x86_64-linux/QXR.so";
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return std::string("dlopen failed: ") + dlerror();
  SModule m;
  m.handle = handle;
  if (!find(handle, "GetPluginFactory", m.getPluginFactory) || !find(handle, "ModuleEntry", m.moduleEntry) ||
      !find(handle, "ModuleExit", m.moduleExit) || !find(handle, "bundleEntry", m.bundleEntry) ||
      !find(handle, "bundleExit", m.bundleExit)) {
    dlclose(handle);
    return "an entry point is missing from " + library;
  }
  if (!m.moduleEntry(handle)) {
    dlclose(handle);
    return "ModuleEntry answered false";
  }
  s_module = m;
  return {};
}

std::string closeModule() {
  if (!s_module.handle) return {};
  std::string error;
  if (!s_module.moduleExit()) error = "ModuleExit answered false";
  if (dlclose(s_module.handle) != 0) error = std::string("dlclose failed: ") + dlerror();
  s_module = SModule();
  return error;
}

} // namespace host
