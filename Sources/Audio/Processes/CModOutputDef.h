#pragma once
// "audio:modOutput": a process definition without attributes of its own
// that makes a CModOutput. Built once with the shared data, then read from
// [any thread].

#include "Audio/Processes/CAudioProcessDefBase.h"

namespace zel {

class CModOutputDef : public CAudioProcessDefBase {
public:
  CAudioProcessBase* newProcess() override;

protected:
  ~CModOutputDef() override = default;
};

} // namespace zel
