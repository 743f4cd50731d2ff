#pragma once
// A container "g" (full name "plugin.g" unless changed before build) built
// from a definition's text with the collector of a parameter tree, fed by a
// source with one channel of 0.0 and feeding a sink, in blocks of 64
// samples; with the wiring of its children as text.

#include <string>
#include <vector>

#include "Audio/Processes/CAudioProcess.h"
#include "Audio/Processes/CAudioProcessEnv.h"
#include "Support/AudioParamFixtures.h"
#include "Support/AudioParamTree.h"
#include "Support/AudioProcessStubs.h"
#include "Support/ObjectTree.h"

namespace zel::test {

// Every connection ("a->b/0", "a:1->b/0") and forward ("*/0->a/0") of the
// graph's children, sorted; children by their short names (the graph's full
// name is `name`), `sink` as "out".
std::vector<std::string> graphWiring(const CAudioProcess& graph, const CString& name, const CAudioProcessBase* sink);

class GraphHarness {
public:
  GraphHarness();
  ~GraphHarness();

  // Loads the text (which defines "g") and creates the graph; the first
  // line of an error, empty on success.
  std::string build(const std::string& definition);
  // Disconnects and deletes the graph; the pool is then checkable.
  void finish();
  CAudioProcess& graph() { return *static_cast<CAudioProcess*>(top); }

  // Applies the queued parameter changes and runs one block; the sink's
  // first sample, NaN when nothing arrived.
  double block();
  // Every connection ("a->b/0", "a:1->b/0") and forward ("*/0->a/0") inside
  // the graph, sorted; the sink is "out".
  std::vector<std::string> wiring();
  // The child's process, when it is a GraphLeaf.
  GraphLeaf* leaf(const char* shortName);
  // Describes "<graph>.<param>" (when it has no description) and writes its
  // value to group 0.
  void setParam(const char* param, double value);

  RootObject defs;
  AudioParamTree tree;
  StockedPool pool;
  TestParamInfo info{{}};
  CAudioProcessEnv env;
  CString name{"plugin.g"};
  CAudioProcessBase* top = nullptr;
  StubLeaf source{"source"}, sink{"out"};
  std::vector<std::string> log;
};

} // namespace zel::test
