#pragma once
// "audio:modQXR": the definition of a bass-management terminal (CModQXR).
// It has no attributes of its own beyond those of every process definition.
//
// Built once with the shared data, then read from [any thread].

#include "Audio/Processes/CAudioProcessDefBase.h"

namespace zel {

class CModQXRDef : public CAudioProcessDefBase {
public:
  // A new CModQXR.
  CAudioProcessBase* newProcess() override;

protected:
  ~CModQXRDef() override = default;
};

} // namespace zel
