#pragma once
// A terminal process whose instances run modules of one class: the product's
// DSP processes are instances of this template, each made by its definition.

#include "Audio/Processes/CAudioProcessTerminalBase.h"

namespace zel {

template <class Module>
class CAudioProcessTerminal : public CAudioProcessTerminalBase {
public:
  CAudioModule* createModule() override { return new Module(); }
};

} // namespace zel
