#include "Support/AudioProcessRig.h"

#include <gtest/gtest.h>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Platform/CFloatModeGuard.h"
#include "Support/AudioDataSet.h"

namespace zel::test {

ProcessRig::ProcessRig(int32_t stock) : pool({512}, stock) {
  registerGraphTestTags();
  EXPECT_EQ(loadProcessDefs(root), "");
  env.collector = tree.collector();
  env.audioEnv = tree.env();
  env.pool = pool.get();
  sink.setup(&sink.name, nullptr, nullptr, 0, false, 0, pool.get());
}

ProcessRig::~ProcessRig() { finish(); }

void ProcessRig::finish() {
  if (process) process->disconnectAll();
  source.disconnectAll();
  side.disconnectAll();
  delete process;
  process = nullptr;
  terminal = nullptr;
  sink.disconnectAll();
}

std::string ProcessRig::build(const std::string& element, bool withSink) {
  const std::string loaded = loadAudioElements(defs, element);
  if (!loaded.empty()) return loaded;
  auto* def = dynamic_cast<CAudioProcessDefBase*>(defs->findObject(CString("d")));
  if (!def) return "no definition";
  if (CError* e = def->createProcess(&process, name, &env, 0, 0, pool.get(), false, false)) return takeMessage(e);
  terminal = dynamic_cast<CAudioProcessTerminalBase*>(process);
  source.connectOutput(process, 0, 0);
  if (withSink) process->connectOutput(&sink, 0, 0);
  return "";
}

void ProcessRig::set(const char* param, int32_t group, double value) {
  tree.collector()->getParam(name + "." + param)->setValue(group, nullptr, nullptr, value);
}

std::vector<std::vector<double>> ProcessRig::block(uint32_t n) {
  CFloatModeGuard guard;
  tree.collector()->processAudioChanges();
  source.deliver(pool.get(), n, fill);
  if (side.getConnections().count > 0) side.deliver(pool.get(), n, sideFill);
  process->process();
  std::vector<std::vector<double>> out;
  if (sink.getInputLinks().count == 0) return out;
  sink.gatherInputs();
  const CAudioProcessPort* port = sink.getPort(0);
  for (uint32_t k = 0; k < port->slotCount; ++k) {
    const double* b = port->slots[k]->buffer;
    out.push_back(b ? std::vector<double>(b, b + n) : std::vector<double>());
  }
  sink.releaseInputs();
  return out;
}

std::vector<double> ProcessRig::run(int32_t blocks) {
  std::vector<double> all;
  for (int32_t i = 0; i < blocks; ++i) {
    const auto out = block();
    all.insert(all.end(), out[0].begin(), out[0].end());
  }
  return all;
}

} // namespace zel::test
