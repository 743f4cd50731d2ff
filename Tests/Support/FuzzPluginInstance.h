#pragma once
// One plug-in instance for the fuzz targets that drive the component as a
// host does, made once per process as the factory makes it. Header-only,
// so that the fuzz targets, which link none of the test support, can use it.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Audio/VST/CAudioWrapperVST3.h"
#include "Core/Application.h"
#include "ProductCreatorTables.h"
#include "ProductResourceTables.h"
#include "Support/FuzzObjects.h"
#include "public.sdk/source/common/memorystream.h"

namespace zel::test {

// The state the component saves now; a failure ends the run.
inline std::vector<uint8_t> fuzzSavedState(Steinberg::Vst::IComponent* component) {
  Steinberg::MemoryStream out;
  fuzzCheck(component->getState(&out) == Steinberg::kResultOk);
  const auto* bytes = reinterpret_cast<const uint8_t*>(out.getData());
  return std::vector<uint8_t>(bytes, bytes + out.getSize());
}

// The instance's component face, initialised; released at exit, and the shared
// data shut down, before the memory pools' exit-time release: blocks of the
// system allocator that pooled objects hold (the shared data's fonts and image
// sets) are freed by their owners.
inline Steinberg::Vst::IComponent* fuzzPluginInstance() {
  using namespace Steinberg;
  // Settings stores in a folder of their own, never the user's, removed at exit.
  static char folder[] = "/tmp/zel-fuzz-XXXXXX";
  static Vst::IComponent* component = [] {
    fuzzCheck(mkdtemp(folder) != nullptr);
    setenv("XDG_CONFIG_HOME", folder, 1);
    useProductCreatorTables();
    useProductResourceTables();
    processStartUp();
    fuzzCheck(g_sharedRoot != nullptr);
    FUnknown* made = CAudioWrapperVST3::createInstance(nullptr);
    fuzzCheck(made != nullptr);
    Vst::IComponent* c = nullptr;
    fuzzCheck(made->queryInterface(Vst::IComponent::iid, reinterpret_cast<void**>(&c)) == kResultOk);
    made->release();
    fuzzCheck(c->initialize(nullptr) == kResultOk);
    std::atexit([] {
      Vst::IComponent* last = fuzzPluginInstance();
      last->terminate();
      last->release();
      processShutDown();
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    return c;
  }();
  return component;
}

} // namespace zel::test
