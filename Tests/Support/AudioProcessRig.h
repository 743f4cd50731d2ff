#pragma once
// A leaf process "plugin.t" made from a definition's text (an element named
// "d") with the collector and audio environment of a parameter tree: fed on
// port 0 by a source and, once connected, on port 1 by a side source,
// feeding a sink; blocks run under the floating-point guard with the queued
// parameter changes applied at their start, as the wrapper runs them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Audio/Processes/CAudioProcessEnv.h"
#include "Audio/Processes/CAudioProcessTerminalBase.h"
#include "Support/AudioParamTree.h"
#include "Support/AudioProcessStubs.h"
#include "Support/DataSetLoad.h"
#include "Support/ObjectTree.h"

namespace zel::test {

class ProcessRig {
public:
  // The pool holds `stock` idle buffers of 512 bytes (32 or 64 samples).
  explicit ProcessRig(int32_t stock = 128);
  // Disconnects and deletes the process.
  ~ProcessRig();

  // Loads the element (with "audio.paramcvt.real" at hand) and creates the
  // process with group 0 and element 0; the first line of an error, empty
  // on success. The source is connected, the sink unless withSink is false.
  std::string build(const std::string& element, bool withSink = true);
  // Connects the side source to port 1.
  void connectSide() { side.connectOutput(process, 1, 0); }
  // Writes one group of "plugin.t.<param>".
  void set(const char* param, int32_t group, double value);
  // Applies the queued changes and runs one block of n samples; the sink's
  // channels in channel order (an empty vector where nothing arrived).
  std::vector<std::vector<double>> block(uint32_t n = 32);
  // Channel 0 of `blocks` blocks of 32 in a row.
  std::vector<double> run(int32_t blocks);
  // Disconnects and deletes the process; the pool is then checkable.
  void finish();

  RootObject root;
  SharedRootScope shared{root.get()};
  RootObject defs;
  AudioParamTree tree;
  StockedPool pool;
  CAudioProcessEnv env;
  const CString name{"plugin.t"};
  CAudioProcessBase* process = nullptr;
  CAudioProcessTerminalBase* terminal = nullptr; // the process, when it is a terminal
  StubLeaf source{"source"}, side{"side"}, sink{"sink"};
  // Sample i of channel k of the source and the side source.
  std::function<double(uint32_t, uint32_t)> fill = [](uint32_t, uint32_t) { return 1.0; };
  std::function<double(uint32_t, uint32_t)> sideFill = [](uint32_t, uint32_t) { return 2.0; };
};

} // namespace zel::test
