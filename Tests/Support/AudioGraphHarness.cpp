#include "Support/AudioGraphHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Support/AudioDataSet.h"

namespace zel::test {

GraphHarness::GraphHarness() {
  registerGraphTestTags();
  env.collector = tree.collector();
  env.pool = pool.get();
  // The sink adds up channels that several producers feed.
  sink.setup(&sink.name, nullptr, &env, 0, false, 0, pool.get());
  graphLog = &log;
}

GraphHarness::~GraphHarness() {
  finish();
  graphLog = nullptr;
}

void GraphHarness::finish() {
  if (top) top->disconnectAll();
  source.disconnectAll();
  delete top;
  top = nullptr;
  sink.disconnectAll();
}

std::string GraphHarness::build(const std::string& definition) {
  EXPECT_EQ(loadAudioElements(defs, definition), "");
  auto* def = dynamic_cast<CAudioProcessDefBase*>(defs->findObject(CString("g")));
  if (!def) return "no definition";
  if (CError* e = def->createProcess(&top, name, &env, 0, 0, pool.get(), false, false)) return takeMessage(e);
  source.connectOutput(top, 0, 0);
  source.setFormat(44100.0, {{0}});
  top->connectOutput(&sink, 0, 0);
  return "";
}

double GraphHarness::block() {
  tree.collector()->processAudioChanges();
  source.deliver(pool.get(), 64, [](uint32_t, uint32_t) { return 0.0; });
  top->process();
  sink.gatherInputs();
  const CAudioProcessPort* port = sink.getPort(0);
  const double v = port->slotCount && port->slots[0]->buffer ? port->slots[0]->buffer[0] : std::nan("");
  sink.releaseInputs();
  return v;
}

std::string GraphHarness::nameOf(const CAudioProcessBase* p) {
  if (p == &sink) return "out";
  for (CAudioProcessChild* c : graph().getChildEntries())
    if (c->process == p) return text(c->fullName.mid(name.getLength() + 1));
  return "?";
}

std::vector<std::string> GraphHarness::wiring() {
  std::vector<const CAudioProcessBase*> processes;
  for (CAudioProcessChild* c : graph().getChildEntries())
    if (c->process) processes.push_back(c->process);
  return edges(processes, [this](const CAudioProcessBase* p) { return nameOf(p); });
}

std::vector<std::string> GraphHarness::edges(const std::vector<const CAudioProcessBase*>& processes,
                                             const NameOf& nameOf, std::vector<std::string> extra) const {
  return edgesIn(*top, processes, nameOf, std::move(extra));
}

std::vector<std::string> GraphHarness::edgesIn(const CAudioProcessBase& container,
                                               const std::vector<const CAudioProcessBase*>& processes,
                                               const NameOf& nameOf, std::vector<std::string> extra) {
  std::vector<std::string> out = std::move(extra);
  for (const CAudioProcessBase* p : processes)
    for (const CAudioProcessConnection& k : p->getConnections())
      out.push_back(nameOf(p) + (k.outputIndex ? ":" + std::to_string(k.outputIndex) : "") + "->" +
                    nameOf(k.consumer) + "/" + std::to_string(k.port));
  for (const CAudioProcessPort* p : container.getPorts())
    for (const CAudioProcessForward& f : p->forwards)
      out.push_back("*/" + std::to_string(p->index) + "->" + nameOf(f.target) + "/" + std::to_string(f.targetPort));
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> GraphHarness::namesOf(const CArray<CAudioProcessBase*>& processes, const NameOf& nameOf) {
  std::vector<std::string> out;
  for (const CAudioProcessBase* p : processes) out.push_back(nameOf(p));
  return out;
}

GraphLeaf* GraphHarness::leaf(const char* shortName) {
  CAudioProcessChild* c = graph().findChild(CString(shortName));
  return c ? dynamic_cast<GraphLeaf*>(c->process) : nullptr;
}

void GraphHarness::setParam(const char* param, double value) {
  CAudioParam* p = tree.collector()->getParam(name + "." + param);
  if (!p->getInfo()) p->setInfo(&info, nullptr, {nullptr, nullptr, 1});
  p->setValue(0, nullptr, nullptr, value);
}

} // namespace zel::test
