#pragma once
// "audio:modFilterIIR": the definition of an IIR filter terminal
// (CModFilterIIR). Its modules read "gen-array" from its attributes; it has
// no attribute handlers of its own.
//
// Built once with the shared data, then read from [any thread].

#include "Audio/Processes/CAudioProcessDefBase.h"

namespace zel {

class CModFilterIIRDef : public CAudioProcessDefBase {
public:
  // A new CModFilterIIR.
  CAudioProcessBase* newProcess() override;

protected:
  ~CModFilterIIRDef() override = default;
};

} // namespace zel
