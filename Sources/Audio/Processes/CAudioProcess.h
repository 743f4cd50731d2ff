#pragma once
// The process made from a container definition: the inner node of the audio
// process graph, which keeps its children and runs them in order.

#include "Audio/Processes/CAudioProcessBase.h"

namespace zel {

class CAudioProcess : public CAudioProcessBase {
public:
  CAudioProcess() { m_leaf = 0; }

  // Whether the children's links must be counted again.
  bool isDirty() const { return m_dirty != 0; }

private:
  uint8_t m_dirty = 1;
};

} // namespace zel
