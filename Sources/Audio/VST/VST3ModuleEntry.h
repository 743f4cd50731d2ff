#pragma once
// The plug-in module's exported functions, the only symbols the library
// shows a host (the module's linker version script hides the rest).
// GetPluginFactory hands out the one factory (see VST3FactoryEntry.h); the
// Linux entry pair and the bundle pair only answer true, because process
// start-up and shut-down run with the library's load and unload.
//
// [main thread] Hosts call them on their main thread.

#include "pluginterfaces/base/ipluginbase.h"

#define ZEL_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

ZEL_MODULE_EXPORT Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();
ZEL_MODULE_EXPORT bool ModuleEntry(void* sharedLibraryHandle);
ZEL_MODULE_EXPORT bool ModuleExit();
ZEL_MODULE_EXPORT bool bundleEntry(void* bundle);
ZEL_MODULE_EXPORT bool bundleExit(void* bundle);
