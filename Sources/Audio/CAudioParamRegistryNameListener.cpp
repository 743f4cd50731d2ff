#include "Audio/CAudioParamRegistryNameListener.h"

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUpdate.h"
#include "Audio/CAudioParamValueBlock.h"

namespace zel {

void CAudioParamRegistryNameListener::onUpdate(const CUpdate* update) {
  auto* u = static_cast<const CAudioParamUpdate*>(update);
  CAudioParamRegistry* owner = getOwner();
  if (!u || u->sender == owner || !u->block || u->block->group != 0) return;
  owner->getCollector()->postNotification(this, 0, 0.0);
}

void CAudioParamRegistryNameListener::onParamValueChanged(uint32_t, double) { getOwner()->followPresetName(); }

} // namespace zel
