#pragma once
// A container "g" (full name "plugin.g" unless changed before build) built
// from a definition's text with the collector of a parameter tree, fed by a
// source with one channel of 0.0 and feeding a sink, in blocks of 64
// samples; with the wiring of its children as text.

#include <functional>
#include <string>
#include <vector>

#include "Audio/Processes/CAudioProcess.h"
#include "Audio/Processes/CAudioProcessEnv.h"
#include "Support/AudioParamFixtures.h"
#include "Support/AudioParamTree.h"
#include "Support/AudioProcessStubs.h"
#include "Support/ObjectTree.h"

namespace zel::test {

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
  // The same for any container's processes, named by nameOf (which names
  // the sink too), with extra lines; sorted.
  using NameOf = std::function<std::string(const CAudioProcessBase*)>;
  std::vector<std::string> edges(const std::vector<const CAudioProcessBase*>& processes, const NameOf& nameOf,
                                 std::vector<std::string> extra = {}) const;
  // The same inside any container, whose own forwards are listed too.
  static std::vector<std::string> edgesIn(const CAudioProcessBase& container,
                                          const std::vector<const CAudioProcessBase*>& processes,
                                          const NameOf& nameOf, std::vector<std::string> extra = {});
  // The processes' names in their order.
  static std::vector<std::string> namesOf(const CArray<CAudioProcessBase*>& processes, const NameOf& nameOf);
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

private:
  std::string nameOf(const CAudioProcessBase* p);
};

} // namespace zel::test
