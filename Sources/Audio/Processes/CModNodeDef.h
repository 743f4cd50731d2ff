#pragma once
// "audio:modNode": a process definition without attributes of its own
// that makes a CModNode. Built once with the shared data, then read from
// [any thread].

#include "Audio/Processes/CAudioProcessDefBase.h"

namespace zel {

class CModNodeDef : public CAudioProcessDefBase {
public:
  CAudioProcessBase* newProcess() override;

protected:
  ~CModNodeDef() override = default;
};

} // namespace zel
