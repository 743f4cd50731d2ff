/*
 * Drives one audio process by hand between stub sources and a stub sink. The constructor registers
 * parameters and creates the process, layout attaches a source to a port, set queues a parameter
 * value, and block pushes samples through and records what came out. The running position ties
 * blocks together, so an input function sees one continuous signal. finish takes the graph apart
 * before the pool is checked for idle buffers.
 */
#include "Support/ModuleRig.h"

#include <gtest/gtest.h>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/Processes/CAudioProcessLink.h"
#include "Platform/CFloatModeGuard.h"
#include "Support/ObjectTree.h"

namespace zel::test {

ModuleRig::ModuleRig(CAudioProcessDefBase* definition, CAudioProcessDefBase* container, const char* containerName) {
  CAudioParamCollector* collector = tree.collector();
  m_env.context = m_pool.context();
  m_env.collector = collector;
  m_env.pool = m_pool.get();
  if (container) {
    m_paramBase = CString(containerName);
    // Renames go in before registerParams, both sides resolved against the container's name, so
    // that they are in place when the parameters are registered.
    for (const CAudioParamRemapDef* remap : container->getRemaps())
      for (int32_t i = 0; i < remap->getCount(); ++i)
        EXPECT_EQ(takeMessage(collector->addParamRemap(resolveRelativeName(remap->getOldName(i), m_paramBase),
                                                       resolveRelativeName(remap->getNewName(i), m_paramBase))),
                  "");
    container->registerParams(m_paramBase, collector);
    m_name = m_paramBase + "." + definition->getShortName();
  } else {
    // The process's own name doubles as the parameter base here, while with a container the base
    // stays the container's name.
    m_name = CString("plugin.") + definition->getShortName();
    m_paramBase = m_name;
  }
  error = takeMessage(definition->createProcess(&m_process, m_name, &m_env, 0, 0, m_pool.get(), false, false));
  if (m_process) m_process->connectOutput(&m_sink, 0, 0);
}

ModuleRig::~ModuleRig() { finish(); }

void ModuleRig::finish() {
  // The links are undone while the process still exists, and only then is it deleted. Clearing the
  // pointer lets the destructor call finish again after a test has done so.
  for (auto& source : m_sources)
    if (source) source->disconnectAll();
  if (m_process) m_process->disconnectAll();
  delete m_process;
  m_process = nullptr;
  m_sink.disconnectAll();
}

void ModuleRig::layout(uint32_t port, const std::vector<StubChannel>& channels, double rate) {
  std::unique_ptr<StubLeaf>& source = m_sources[port];
  // Only the first call for a port creates and connects its source; later calls just change the
  // format it sends.
  if (!source) {
    source = std::make_unique<StubLeaf>(port ? "source1" : "source0");
    source->connectOutput(m_process, port, 0);
  }
  source->setFormat(rate, channels);
}

void ModuleRig::set(const std::string& name, double value, int32_t element) {
  CAudioParam* p = tree.collector()->getParam(m_paramBase + "." + name.c_str());
  ASSERT_TRUE(p->getValues().formatted) << name << " has no description";
  CAudioParamValueBlock b;
  b.group = 0;
  b.first = element;
  b.count = 1;
  b.mode = 1;
  b.format = p->getValues().format;
  b.values = &value;
  p->setValues(b, nullptr, CAudioParamChangeContext{});
}

void ModuleRig::block(uint32_t n, const Input& input) {
  tree.collector()->processAudioChanges();
  CFloatModeGuard guard;
  // Indexed by packed identifier rather than by entry order; channels that were not sent stay
  // null.
  inBuffers.assign(2, std::vector<const double*>(CAudioProcessLink::kMaxEntries, nullptr));
  for (uint32_t p = 0; p < 2; ++p) {
    StubLeaf* source = m_sources[p].get();
    if (!source) continue;
    const CAudioProcessLink* link = source->getOutputLink(0);
    if (!link) continue;
    source->deliver(m_pool.get(), n,
                    [&](uint32_t k, uint32_t i) { return input(p, link->entries[k].channel, position + i); });
    for (uint32_t k = 0; k < link->channelCount; ++k)
      if (const CAudioChannelEntry* slot = link->slots[link->entries[k].channel])
        inBuffers[p][link->entries[k].channel] = slot->buffer;
  }
  m_process->process();
  m_sink.gatherInputs();
  out.clear();
  outBuffers.clear();
  const CAudioProcessPort* port = m_sink.getPort(0);
  for (uint32_t k = 0; k < port->slotCount; ++k) {
    const double* b = port->slots[k]->buffer;
    // Only the address is kept here; the samples are copied into out before releaseInputs lets go
    // of the buffers. A slot without a buffer yields an empty vector.
    outBuffers.push_back(b);
    out.push_back(b ? std::vector<double>(b, b + n) : std::vector<double>());
  }
  m_sink.releaseInputs();
  // Advanced last because the input callback adds its sample index to the position at which the
  // block began.
  position += n;
}

void ModuleRig::run(uint64_t samples, uint32_t n, const Input& input) {
  // Runs whole blocks, so the total rounds up: 1000 samples in blocks of 512 run 1024. n must not
  // be zero, or the loop never ends.
  for (uint64_t done = 0; done < samples; done += n) block(n, input);
}

} // namespace zel::test
