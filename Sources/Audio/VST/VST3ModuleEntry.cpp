#include "Audio/VST/VST3ModuleEntry.h"

#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/VST3FactoryEntry.h"

Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
  return zel::acquirePluginFactory(&zel::CAudioWrapperVST3::createInstance);
}

bool ModuleEntry(void*) { return true; }
bool ModuleExit() { return true; }
bool bundleEntry(void*) { return true; }
bool bundleExit(void*) { return true; }
