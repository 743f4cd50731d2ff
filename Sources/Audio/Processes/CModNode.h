#pragma once
// "audio:modNode" as a process: a leaf that passes every channel of its
// port 0 through to its consumers unchanged, by reference, with the port's
// layout as its output format.
//
// Threads: [audio thread], run by the enclosing process.

#include "Audio/Processes/CAudioProcessBase.h"

namespace zel {

class CModNode : public CAudioProcessBase {
public:
  // Publishes port 0's layout when the input format changed.
  void update() override;
  // One reference per consumer for every channel.
  void process() override;
};

} // namespace zel
