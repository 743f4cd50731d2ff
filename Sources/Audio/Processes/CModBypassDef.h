#pragma once
// "audio:modBypass": a process definition without attributes of its own
// that makes a CModBypass. Built once with the shared data, then read from
// [any thread].

#include "Audio/Processes/CAudioProcessDefBase.h"

namespace zel {

class CModBypassDef : public CAudioProcessDefBase {
public:
  CAudioProcessBase* newProcess() override;

protected:
  ~CModBypassDef() override = default;
};

} // namespace zel
