#include "Support/AudioProcessStubs.h"

#include <set>

#include "Audio/Processes/CAudioProcessLink.h"

namespace zel::test {

StubLeaf::StubLeaf(const char* n) : name(n) { m_fullName = &name; }

void StubLeaf::setFormat(double rate, const std::vector<StubChannel>& channels) {
  m_output.rate = rate;
  m_output.channelCount = 0;
  for (const StubChannel& c : channels) {
    CAudioChannelEntry& e = m_output.entries[m_output.channelCount++];
    e = {};
    e.channel = c.packed;
    e.tag = c.tag;
    e.delay = c.delay;
  }
  updateOutputLinks();
}

void StubLeaf::deliver(CTALVOBufferPool* pool, uint32_t length,
                       const std::function<double(uint32_t, uint32_t)>& fill) {
  for (uint32_t k = 0; k < m_output.channelCount; ++k) {
    double* b = allocAudioBuffer(pool, int32_t(length * sizeof(double)));
    for (uint32_t i = 0; i < length; ++i) b[i] = fill(k, i);
    bool first = true;
    for (uint32_t c = 0; c < m_connectionCount; ++c) {
      CAudioProcessLink* link = m_outputLinks[c];
      CAudioChannelEntry* slot = link->slots[m_output.entries[k].channel];
      if (!slot) continue;
      if (!first) addPooledRef(b);
      first = false;
      slot->buffer = b;
      link->blockLength = length;
    }
    if (first) releasePooledRef(b);
  }
}

void StubLeaf::update() {
  ++updates;
  if (isFormatChanged()) ++formatChanges;
  if (onUpdate) onUpdate(*this);
}

void StubLeaf::process() {
  gatherInputs();
  if (onProcess) onProcess(*this);
  releaseInputs();
}

StubContainer::StubContainer(const char* n) : name(n) {
  m_leaf = 0;
  m_fullName = &name;
}

namespace {
int32_t classOf(int32_t size) { return (size - 1) >> 9; }
} // namespace

StockedPool::StockedPool(std::initializer_list<int32_t> sizes, int32_t stock)
    : m_pool(m_context.getBufferPool(0)), m_stock(stock) {
  for (int32_t size : sizes) {
    m_classes.push_back(classOf(size));
    std::vector<double*> taken;
    for (int32_t i = 0; i < stock; ++i) taken.push_back(allocAudioBuffer(m_pool, size));
    for (double* b : taken) releasePooledRef(b);
  }
}

int32_t StockedPool::idle(int32_t size) const {
  int32_t n = 0;
  for (double* b = m_pool->heads[classOf(size)]; b && n <= 4 * m_stock; b = *reinterpret_cast<double**>(b)) ++n;
  return n;
}

::testing::AssertionResult StockedPool::allIdle() const {
  for (int32_t list = 0; list < CTALVOBufferPool::kListCount; ++list) {
    std::set<double*> seen;
    for (double* b = m_pool->heads[list]; b; b = *reinterpret_cast<double**>(b)) {
      if (!seen.insert(b).second) return ::testing::AssertionFailure() << "a buffer of class " << list << " is idle twice";
      if (CTALVOBuffer::of(b)->refCount != 1)
        return ::testing::AssertionFailure() << "an idle buffer of class " << list << " has count "
                                             << CTALVOBuffer::of(b)->refCount;
    }
    bool stocked = false;
    for (int32_t c : m_classes) stocked = stocked || c == list;
    const size_t expected = stocked ? size_t(m_stock) : 0;
    if (seen.size() != expected)
      return ::testing::AssertionFailure() << "class " << list << " has " << seen.size() << " idle buffers, not "
                                           << expected;
  }
  return ::testing::AssertionSuccess();
}

} // namespace zel::test

#include "AudioCreatorTable.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Support/ObjectTree.h"

namespace zel::test {

std::vector<std::string>* graphLog = nullptr;

namespace {

void logGraph(const char* what, const CString& name) {
  if (graphLog) graphLog->push_back(std::string(what) + " " + text(name));
}

class GraphLeafDef : public CAudioProcessDefBase {
public:
  CAudioProcessBase* newProcess() override { return new GraphLeaf(getAttrBool("fail-init")); }

protected:
  ~GraphLeafDef() override = default;
};

class GraphNodeDef : public CAudioProcessDefBase {
public:
  [[nodiscard]] CError* init() override {
    tag = CString("audio:modNode");
    return CAudioProcessDefBase::init();
  }
  CAudioProcessBase* newProcess() override { return new GraphLeaf(false); }

protected:
  ~GraphNodeDef() override = default;
};

const CCreatorRecord kGraphTestTags[] = {
    {"test:leaf", &createObject<GraphLeafDef>, &CObject::registerHandlers},
    {"test:node", &createObject<GraphNodeDef>, &CObject::registerHandlers},
    {"", nullptr, nullptr},
};

} // namespace

void registerGraphTestTags() {
  registerOnce(g_audioCreatorTable);
  registerOnce(kGraphTestTags);
}

GraphLeaf::GraphLeaf(bool fail) : failInit(fail) {}

GraphLeaf::~GraphLeaf() { logGraph("delete", getFullName()); }

CError* GraphLeaf::init() {
  // The factory has set the name by now.
  logGraph("init", getFullName());
  if (failInit) return ZEL_ERROR(nullptr, getFullName(), "@zelstr_GraphLeaf_init_Fails Init fails on purpose.");
  return nullptr;
}

void GraphLeaf::update() {
  StubLeaf::update();
  if (!isFormatChanged()) return;
  const CAudioProcessPort* port = getPort(0);
  m_output.rate = getInputRate();
  m_output.channelCount = port->slotCount;
  for (uint32_t i = 0; i < port->slotCount; ++i) {
    m_output.entries[i] = {};
    m_output.entries[i].channel = port->entries[i].channel;
    m_output.entries[i].tag = port->entries[i].tag;
    m_output.entries[i].delay = port->entries[i].delay;
  }
  updateOutputLinks();
}

void GraphLeaf::process() {
  gatherInputs();
  ++blocks;
  lastInputs.clear();
  double sum = 1.0;
  for (const CAudioProcessPort* port : getPorts())
    for (uint32_t i = 0; i < port->slotCount; ++i) {
      const double* b = port->slots[i]->buffer;
      const double v = b ? b[0] : -1000.0;
      lastInputs.emplace_back(port->index, v);
      sum += v;
    }
  deliver(getPool(), getBlockLength(), [&](uint32_t, uint32_t) { return sum; });
  releaseInputs();
}

} // namespace zel::test
