#pragma once
// The way parameter changes reach the host-exposed parameters: the
// collector's deferred value notifications call it once no thread holds a
// parameter guard or runs a registry batch. Shared parameters take the same
// road to store their items outside every parameter lock, and registries to
// follow their preset-name parameters.

#include <cstdint>

namespace zel {

class CAudioExtParamHostBridge {
public:
  virtual ~CAudioExtParamHostBridge() = default;

  // [any thread] The host parameter `index` now has the normalised value;
  // called outside every parameter lock, on the thread that released the
  // last guard.
  virtual void onParamValueChanged(uint32_t index, double normalized) = 0;
};

} // namespace zel
