#include "Audio/VST/VST3ModuleEntry.h"

#include "Audio/VST/VST3FactoryEntry.h"

namespace {

// No effect class yet: the factory lists its class and makes nothing.
Steinberg::FUnknown* createEffect(void*) { return nullptr; }

} // namespace

Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() { return zel::acquirePluginFactory(&createEffect); }

bool ModuleEntry(void*) { return true; }
bool ModuleExit() { return true; }
bool bundleEntry(void*) { return true; }
bool bundleExit(void*) { return true; }
