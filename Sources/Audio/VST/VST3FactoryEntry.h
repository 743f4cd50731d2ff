#pragma once
// The module's one factory, described from the shared object "project":
// "app-vendor", "app-vendor-url" and "app-vendor-email" for the factory,
// "plugin-uuid", "app-name", "plugin-category-vst3" and "app-version" for
// its class. Texts are narrowed to 8 bits and cut to their fields.

#include "Audio/VST/CPluginFactory.h"
#include "pluginterfaces/base/smartpointer.h"

namespace zel {

// [main thread] The factory with one more reference, built on first use or
// again after its last release. Null, with nothing built, when there is no
// "project" or its "plugin-uuid" is no class identifier; a later call tries
// again. The factory offers one class, made by create with a null context.
Steinberg::IPluginFactory* acquirePluginFactory(CPluginFactory::CreateFunction create);

// [main thread] The host context the live factory was given; null without
// a factory or a context.
Steinberg::IPtr<Steinberg::FUnknown> pluginFactoryHostContext();

} // namespace zel
