#pragma once
// Follows edits of a registry's preset-name parameter: a write of group 0
// that the registry did not make itself renames the current program. The
// rename does not run inside the write, where the parameter lock and the
// collector's notifier mutex are held (the registry's preset mutex comes
// before both): it is posted to the collector's deferred delivery and runs
// on the thread that ends the last guard or batch, outside parameter locks.

#include "Audio/CAudioExtParamHostBridge.h"
#include "Core/COwnedUpdateListener.h"

namespace zel {

class CAudioParamRegistry;

class CAudioParamRegistryNameListener : public COwnedUpdateListener<CAudioParamRegistry>,
                                        public CAudioExtParamHostBridge {
public:
  explicit CAudioParamRegistryNameListener(CAudioParamRegistry* owner) : COwnedUpdateListener(owner) {}
  ~CAudioParamRegistryNameListener() override { attach(nullptr, 0); }

  // [any thread] Inside a write of the preset-name parameter: posts the
  // rename.
  void onUpdate(const CUpdate* update) override;
  // [any thread] The deferred delivery: the owner takes the parameter's text
  // as the current program's name.
  void onParamValueChanged(uint32_t index, double normalized) override;
};

} // namespace zel
