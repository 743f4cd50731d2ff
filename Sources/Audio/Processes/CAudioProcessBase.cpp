#include "Audio/Processes/CAudioProcessBase.h"

#include <cstring>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamLink.h"
#include "Audio/CTALVOBufferPool.h"
#include "Audio/Filters/CAudioParamFilter.h"
#include "Audio/Filters/CAudioParamFilterDef.h"
#include "Audio/Processes/CAudioInputDelay.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CAudioProcessEnv.h"
#include "Audio/Processes/CAudioProcessLink.h"
#include "Core/CConsole.h"

namespace zel {

namespace {

template <class T>
void removeAt(CArray<T>& array, int32_t i) {
  std::memmove(static_cast<void*>(&array[i]), &array[i + 1], sizeof(T) * size_t(array.count - i - 1));
  --array.count;
}

template <class T>
int32_t indexOf(const CArray<T*>& array, const T* value) {
  for (int32_t i = 0; i < array.count; ++i)
    if (array[i] == value) return i;
  return -1;
}

} // namespace

CAudioProcessBase::CAudioProcessBase() {
  m_port0 = getPort(0);
  m_port0->counter = 1;
}

CAudioProcessBase::~CAudioProcessBase() {
  for (CAudioParamLink* link = m_paramLinks; link;) {
    CAudioParamLink* next = link->processNext;
    link->param->detachProcess(link);
    link = next;
  }
  m_paramLinks = nullptr;
  if (m_env && m_env->collector)
    for (const CString* name : m_remapNames) m_env->collector->releaseParamRemap(*name);
  for (CAudioTimedFlag* page : m_timedFlagPages) poolFree(page);
  for (int32_t i = m_filters.count - 1; i >= 0; --i) delete m_filters[i];
  for (int32_t i = m_ports.count - 1; i >= 0; --i) delete m_ports[i];
}

void CAudioProcessBase::setup(const CString* fullName, CAudioProcessDefBase* definition, CAudioProcessEnv* env,
                              uint32_t group, bool instance, int32_t element, CTALVOBufferPool* pool) {
  m_fullName = fullName;
  m_definition = definition;
  m_env = env;
  m_context = env ? env->context : nullptr;
  m_group = group;
  m_instance = instance ? 1 : 0;
  m_element = element;
  m_pool = pool;
}

const CString& CAudioProcessBase::getFullName() const { return m_fullName ? *m_fullName : g_emptyString; }

void CAudioProcessBase::reset() {
  for (CAudioInputDelay* d : m_inputDelays) d->line.restart();
}

// --- ports and connections ---------------------------------------------------------

CAudioProcessPort* CAudioProcessBase::findPort(uint32_t index) const {
  for (CAudioProcessPort* p : m_ports)
    if (p->index == index) return p;
  return nullptr;
}

CAudioProcessPort* CAudioProcessBase::getPort(uint32_t index) {
  if (CAudioProcessPort* p = findPort(index)) return p;
  auto* p = new CAudioProcessPort(index);
  m_ports.add(p);
  return p;
}

CAudioProcessLink* CAudioProcessBase::createInputLink(uint32_t port, uint32_t outputIndex) {
  auto* link = new CAudioProcessLink();
  link->outputIndex = outputIndex;
  link->counter = &m_changeCounter;
  getPort(port)->links.add(link);
  rebuildInputLinks();
  return link;
}

void CAudioProcessBase::rebuildConnectionCounts() {
  m_connectionCount = uint32_t(m_connections.count);
  m_lastConnection = m_connectionCount - 1;
}

void CAudioProcessBase::connectOutput(CAudioProcessBase* consumer, uint32_t port, uint32_t outputIndex) {
  if (m_leaf && m_connections.count >= int32_t(kMaxOutputLinks)) {
    // The output links are a fixed array: a further one would be written past it.
    consoleWriteFormat(getFullName(), "audio process output connection refused: %u in use", kMaxOutputLinks);
    return;
  }
  m_connections.add({consumer, port, outputIndex});
  rebuildConnectionCounts();
  if (m_leaf) {
    CAudioProcessLink* link = consumer->createInputLink(port, outputIndex);
    m_outputLinks[m_connections.count - 1] = link;
    link->copyFormat(m_output.rate, m_output.entries, m_output.channelCount);
  } else if (m_children.count == 0) {
    forwardPort(0, consumer, port);
  } else {
    for (CAudioProcessBase* child : m_children) child->connectOutput(consumer, port, outputIndex);
  }
}

void CAudioProcessBase::freeInputLink(CAudioProcessLink* link, uint32_t port) {
  CAudioProcessPort* p = getPort(port);
  const int32_t i = indexOf(p->links, link);
  if (i >= 0) removeAt(p->links, i);
  delete link;
  ++m_changeCounter;
  rebuildInputLinks();
}

void CAudioProcessBase::disconnectOutput(CAudioProcessBase* consumer, uint32_t port, uint32_t outputIndex) {
  int32_t i = 0;
  while (i < m_connections.count && !(m_connections[i].consumer == consumer && m_connections[i].port == port &&
                                      m_connections[i].outputIndex == outputIndex))
    ++i;
  if (i == m_connections.count) return;
  removeAt(m_connections, i);
  rebuildConnectionCounts();
  if (m_leaf) {
    consumer->freeInputLink(m_outputLinks[i], port);
    for (uint32_t k = uint32_t(i); k + 1 < kMaxOutputLinks; ++k) m_outputLinks[k] = m_outputLinks[k + 1];
    m_outputLinks[kMaxOutputLinks - 1] = nullptr;
  } else if (m_children.count == 0) {
    unforwardPort(0, consumer, port);
  } else {
    for (CAudioProcessBase* child : m_children) child->disconnectOutput(consumer, port, outputIndex);
  }
}

void CAudioProcessBase::copyPortFormat(const CAudioProcessPort* port, CAudioProcessLink* link) const {
  link->copyFormat(m_inputRate, port->entries, port->slotCount);
}

void CAudioProcessBase::updateOutputLinks() {
  for (uint32_t i = 0; i < m_connectionCount; ++i)
    m_outputLinks[i]->copyFormat(m_output.rate, m_output.entries, m_output.channelCount);
}

void CAudioProcessBase::forwardPort(uint32_t port, CAudioProcessBase* target, uint32_t targetPort) {
  CAudioProcessPort* p = getPort(port);
  CAudioProcessLink* link = target->createInputLink(targetPort, 0);
  p->forwards.add({target, targetPort, link});
  copyPortFormat(p, link);
  rebuildForwards();
}

void CAudioProcessBase::unforwardPort(uint32_t port, CAudioProcessBase* target, uint32_t targetPort) {
  CAudioProcessPort* p = findPort(port);
  if (!p) return;
  int32_t i = 0;
  while (i < p->forwards.count && !(p->forwards[i].target == target && p->forwards[i].targetPort == targetPort)) ++i;
  if (i == p->forwards.count) return;
  target->freeInputLink(p->forwards[i].link, targetPort);
  removeAt(p->forwards, i);
  if (p->index != 0 && p->links.count == 0 && p->forwards.count == 0) ++m_changeCounter;
  rebuildForwards();
}

void CAudioProcessBase::disconnectAll() {
  while (m_connections.count > 0) {
    const CAudioProcessConnection c = m_connections[0];
    const int32_t before = m_connections.count;
    disconnectOutput(c.consumer, c.port, c.outputIndex);
    if (m_connections.count == before) break; // cannot happen; never loop
  }
  m_children.count = 0;
  for (CAudioProcessPort* p : m_ports) {
    for (const CAudioProcessForward& f : p->forwards) f.target->freeInputLink(f.link, f.targetPort);
    p->forwards.count = 0;
  }
  m_forwardList.count = 0;
}

void CAudioProcessBase::addChild(CAudioProcessBase* child) {
  m_children.add(child);
  if (m_children.count == 1) {
    for (const CAudioProcessConnection& c : m_connections) {
      unforwardPort(0, c.consumer, c.port);
      child->connectOutput(c.consumer, c.port, c.outputIndex);
    }
  } else {
    for (const CAudioProcessConnection& c : m_connections) child->connectOutput(c.consumer, c.port, c.outputIndex);
  }
}

void CAudioProcessBase::removeChild(CAudioProcessBase* child) {
  const int32_t i = indexOf(m_children, child);
  if (i < 0) return;
  for (const CAudioProcessConnection& c : m_connections) child->disconnectOutput(c.consumer, c.port, c.outputIndex);
  removeAt(m_children, i);
  if (m_children.count == 0)
    for (const CAudioProcessConnection& c : m_connections) forwardPort(0, c.consumer, c.port);
}

void CAudioProcessBase::rebuildInputLinks() {
  m_inputLinks.count = 0;
  for (CAudioProcessPort* p : m_ports)
    for (CAudioProcessLink* link : p->links) m_inputLinks.add(link);
}

void CAudioProcessBase::rebuildForwards() {
  m_forwardList.count = 0;
  for (CAudioProcessPort* p : m_ports)
    for (const CAudioProcessForward& f : p->forwards) m_forwardList.add({f.link, p});
}

// --- parameters ------------------------------------------------------------------

void CAudioProcessBase::pushParamLink(CAudioParamLink* link) {
  link->processNext = m_paramLinks;
  m_paramLinks = link;
}

void CAudioProcessBase::bindModuleParam(const CAudioParamAllocDef* alloc, const CAudioParamStorage** out,
                                        uint32_t* maskWord) {
  static const CAudioParamStorage kNoValues{};
  CAudioParamCollector* collector = m_env->collector;
  const CString name = getFullName() + "." + alloc->getParamName();
  const CAudioParamDef* declared = nullptr;
  if (m_definition)
    for (CObject* child : m_definition->getChildren()) {
      auto* def = dynamic_cast<CAudioParamDef*>(child);
      if (def && def->getShortName().compare(alloc->getParamName()) == 0) {
        declared = def;
        break;
      }
    }
  if (collector->isParamRemapped(name) || (declared && CAudioProcessDefBaseInit::registersParam(declared))) {
    CAudioParam* param = collector->getRemappedParam(name);
    pushParamLink(param->attachProcess(&m_updatePending, maskWord, alloc->usesAllGroups() ? -1 : int32_t(m_group),
                                       alloc->usesAllElements() ? -1 : m_element, out));
    return;
  }
  m_unboundMasks.add(maskWord);
  *out = declared ? &declared->getInfo().getDefaults() : &kNoValues;
}

void CAudioProcessBase::bindParamByName(const CString& fullName, const CAudioParamStorage** out, uint32_t* maskWord,
                                        bool allGroups, bool allElements) {
  CAudioParam* param = m_env->collector->getRemappedParam(fullName);
  pushParamLink(param->attachProcess(&m_updatePending, maskWord, allGroups ? -1 : int32_t(m_group),
                                     allElements ? -1 : m_element, out));
}

CError* CAudioProcessBase::createParamFilter(CAudioParamFilterDef* filterDef, const CString& suffix,
                                             const CAudioProcessDefBase*) {
  CAudioParamFilter* filter = filterDef->createFilter();
  CString base = getFullName();
  if (!suffix.isEmpty()) base.append(suffix);
  CStringArray srcNames, dstNames;
  for (const CString* name : filterDef->getSrcNames()) srcNames.add(resolveRelativeName(*name, base));
  for (const CString* name : filterDef->getDstNames()) dstNames.add(resolveRelativeName(*name, base));
  if (CError* e = filter->init(filterDef, m_env->collector, srcNames, dstNames)) {
    delete filter;
    return ZEL_PASS_ERROR(e, getFullName());
  }
  filter->update();
  m_filters.add(filter);
  return nullptr;
}

void CAudioProcessBase::addTimedFlag(double seconds, uint8_t* flag) {
  if (!m_freeTimedFlags) {
    auto* page = static_cast<CAudioTimedFlag*>(poolAlloc(sizeof(CAudioTimedFlag) * kTimedFlagPage));
    m_timedFlagPages.add(page);
    for (int32_t i = 0; i < kTimedFlagPage; ++i) {
      page[i].next = m_freeTimedFlags;
      m_freeTimedFlags = &page[i];
    }
  }
  CAudioTimedFlag* r = m_freeTimedFlags;
  m_freeTimedFlags = r->next;
  r->secondsLeft = seconds;
  r->flag = flag;
  r->next = nullptr;
  if (m_timedFlagTail)
    m_timedFlagTail->next = r;
  else
    m_timedFlagHead = r;
  m_timedFlagTail = r;
  m_updatePending = 1;
}

void CAudioProcessBase::clearTimedFlags() {
  while (CAudioTimedFlag* r = m_timedFlagHead) {
    m_timedFlagHead = r->next;
    r->next = m_freeTimedFlags;
    m_freeTimedFlags = r;
  }
  m_timedFlagTail = nullptr;
  m_updatePending = 0;
}

// --- input gathering ---------------------------------------------------------------

void CAudioProcessBase::gatherInputs() {
  // A process without inputs has nothing to read; the graph runs none.
  if (m_inputLinks.count == 0) return;
  m_blockLength = m_inputLinks[0]->blockLength;
  runDueUpdate();
  gatherBuffers();
}

void CAudioProcessBase::runDueUpdate() {
  if (m_changeCounter > 0 && examineInputs()) {
    m_formatChanged = 1;
    m_resetPending = 1;
    runUpdateStep();
  } else if (m_updatePending) {
    runUpdateStep();
  }
}

bool CAudioProcessBase::countDownOnly(uint32_t length) {
  if (!m_updatePending) return true;
  if (m_retryUpdate || m_resetPending || m_formatChanged) return false;
  for (CAudioParamLink* link = m_paramLinks; link; link = link->processNext)
    if (*link->dirtyMask) return false;
  return countDownTimedFlags(length);
}

bool CAudioProcessBase::countDownTimedFlags(uint32_t length) {
  for (const CAudioTimedFlag* r = m_timedFlagHead; r; r = r->next)
    if (r->secondsLeft <= 0.0) return false;
  const double blockSeconds = double(length) / m_inputRate;
  for (CAudioTimedFlag* r = m_timedFlagHead; r; r = r->next) r->secondsLeft -= blockSeconds;
  return true;
}

void CAudioProcessBase::gatherBuffers() {
  for (CAudioInputDelay* d : m_inputDelays) runInputDelay(d);
  CAudioChannelEntry* const* sources = m_sources.begin();
  for (CAudioChannelEntry* e = m_multiSources; e; e = e->next) {
    e->buffer = combineSources(sources, e->index);
    sources += e->index;
  }
  for (const CForwardRef& f : m_forwardList) {
    for (uint32_t i = 0; i < f.port->slotCount; ++i) {
      const CAudioChannelEntry* slot = f.port->slots[i];
      CAudioChannelEntry* target = f.link->slots[f.port->entries[i].channel & 15];
      if (target && slot->buffer) passBuffer(slot->buffer, target);
    }
    f.link->blockLength = m_blockLength;
  }
}

void CAudioProcessBase::passBuffer(double* buffer, CAudioChannelEntry* target) {
  addPooledRef(buffer);
  // A target that skipped its last block still holds that block's buffer.
  releasePooledRef(target->buffer);
  target->buffer = buffer;
}

void CAudioProcessBase::processFed(const CArray<CAudioProcessBase*>& list) {
  for (CAudioProcessBase* p : list)
    if (p->m_inputLinks.count > 0) p->process();
}

bool CAudioProcessBase::beginGraphChange() {
  CAudioParamCollector* collector = m_env ? m_env->collector : nullptr;
  m_retryUpdate = collector && !collector->tryLockForRebuild() ? 1 : 0;
  return !m_retryUpdate;
}

void CAudioProcessBase::markLinksFollowPieces() {
  for (CAudioParamLink* link = m_paramLinks; link; link = link->processNext) link->followsPieces = 1;
}

void CAudioProcessBase::endGraphChange() {
  if (m_env && m_env->collector) m_env->collector->unlockAfterRebuild();
}

void CAudioProcessBase::releaseInputs() {
  for (CAudioChannelEntry* e = m_multiSources; e; e = e->next) {
    releasePooledRef(e->buffer);
    e->buffer = nullptr;
  }
  for (CAudioProcessLink* link : m_inputLinks)
    for (uint32_t k = 0; k < link->channelCount; ++k) {
      releasePooledRef(link->entries[k].buffer);
      link->entries[k].buffer = nullptr;
    }
}

double* CAudioProcessBase::combineSources(CAudioChannelEntry* const* sources, uint32_t n) {
  const uint8_t mode = m_definition ? m_definition->getInputComboMode() : uint8_t(CAudioProcessDefBase::kComboSum);
  const uint32_t length = m_blockLength;
  // Combines k operands into a new buffer.
  auto combine = [&](const double* const* ops, uint32_t k) {
    double* out = allocAudioBuffer(m_pool, int32_t(length * sizeof(double)));
    if (k == 0) {
      std::memset(out, 0, length * sizeof(double));
      return out;
    }
    if (mode == CAudioProcessDefBase::kComboMax) {
      for (uint32_t s = 0; s < length; ++s) {
        double v = ops[0][s];
        for (uint32_t j = 1; j < k; ++j) v = ops[j][s] > v ? ops[j][s] : v;
        out[s] = v;
      }
    } else {
      for (uint32_t s = 0; s < length; ++s) {
        double v = ops[0][s];
        for (uint32_t j = 1; j < k; ++j) v += ops[j][s];
        out[s] = v;
      }
    }
    return out;
  };
  const double* ops[4];
  uint32_t k = 0;
  double* partial = nullptr; // owned, always ops[0] while it exists
  for (uint32_t i = 0; i < n; ++i) {
    // A producer that skipped its block delivered nothing: it adds nothing.
    if (!sources[i]->buffer) continue;
    ops[k++] = sources[i]->buffer;
    if (k == 4) {
      double* out = combine(ops, 4);
      releasePooledRef(partial);
      partial = out;
      ops[0] = out;
      k = 1;
    }
  }
  if (k == 1 && partial && mode != CAudioProcessDefBase::kComboAvg) return partial;
  double* out = combine(ops, k);
  releasePooledRef(partial);
  if (mode == CAudioProcessDefBase::kComboAvg) {
    const double scale = 1.0 / double(n);
    for (uint32_t s = 0; s < length; ++s) out[s] *= scale;
  }
  return out;
}

bool CAudioProcessBase::examineInputs() {
  m_changeCounter = 0;
  const double oldRate = m_inputRate;
  const uint32_t oldLatency = m_inputLatency;
  m_inputLatency = 0;
  m_multiSources = nullptr;
  CAudioChannelEntry* multiTail = nullptr;
  m_sources.count = 0;
  bool layoutChanged = false;
  bool rateTaken = false;

  for (int32_t pi = 0; pi < m_ports.count; ++pi) {
    CAudioProcessPort* p = m_ports[pi];
    if (p->index != 0 && p->links.count == 0 && p->forwards.count == 0) {
      delete p;
      removeAt(m_ports, pi--);
      layoutChanged = true;
      continue;
    }
    for (CAudioProcessLink* link : p->links) {
      if (!rateTaken) {
        m_inputRate = link->rate;
        rateTaken = true;
      }
      for (uint32_t k = 0; k < link->channelCount; ++k) {
        const CAudioChannelEntry& e = link->entries[k];
        if (e.index == link->outputIndex && e.delay > m_inputLatency) m_inputLatency = e.delay;
      }
    }
    uint32_t slot = 0;
    for (uint32_t channel = 0; channel < CAudioProcessPort::kMaxChannels; ++channel) {
      CAudioChannelEntry* first = nullptr;
      uint32_t n = 0;
      for (CAudioProcessLink* link : p->links)
        for (uint32_t k = 0; k < link->channelCount; ++k) {
          CAudioChannelEntry& e = link->entries[k];
          if (e.index != link->outputIndex || e.channel != channel) continue;
          if (!first) first = &e;
          ++n;
        }
      if (n == 0) continue;
      CAudioChannelEntry& pe = p->entries[slot];
      if (pe.channel != channel || pe.tag != first->tag) {
        ++p->counter;
        layoutChanged = true;
      }
      pe.channel = channel;
      pe.tag = first->tag;
      pe.index = n;
      if (n == 1) {
        p->slots[slot] = first;
      } else {
        pe.next = nullptr;
        if (multiTail)
          multiTail->next = &pe;
        else
          m_multiSources = &pe;
        multiTail = &pe;
        for (CAudioProcessLink* link : p->links)
          for (uint32_t k = 0; k < link->channelCount; ++k) {
            CAudioChannelEntry& e = link->entries[k];
            if (e.index == link->outputIndex && e.channel == channel) m_sources.add(&e);
          }
        p->slots[slot] = &pe;
      }
      ++slot;
    }
    if (slot != p->slotCount) {
      for (uint32_t j = slot; j < p->slotCount; ++j) p->entries[j].channel = CAudioChannelEntry::kNoChannel;
      ++p->counter;
      layoutChanged = true;
      p->slotCount = slot;
    }
  }

  const bool rateChanged = m_inputRate != oldRate;
  const bool latencyChanged = m_inputLatency != oldLatency;
  bool copied = false;
  for (CAudioProcessPort* p : m_ports) {
    for (uint32_t i = 0; i < p->slotCount; ++i) p->entries[i].delay = m_inputLatency;
    if (!rateChanged && !latencyChanged && p->counter == 0) continue;
    p->counter = 0;
    for (const CAudioProcessForward& f : p->forwards) copyPortFormat(p, f.link);
    copied = true;
  }
  if (copied) rebuildForwards();
  alignInputDelays(rateChanged);
  return rateChanged || layoutChanged || latencyChanged;
}

void CAudioProcessBase::runUpdateStep() {
  if (m_resetPending) {
    for (CAudioParamLink* link = m_paramLinks; link; link = link->processNext) *link->dirtyMask = ~0u;
    for (uint32_t* word : m_unboundMasks) *word = ~0u;
  }
  const double blockSeconds = double(m_blockLength) / m_inputRate;
  CAudioTimedFlag* previous = nullptr;
  for (CAudioTimedFlag* r = m_timedFlagHead; r;) {
    CAudioTimedFlag* next = r->next;
    if (r->secondsLeft <= 0.0) {
      *r->flag = 1;
      if (previous)
        previous->next = next;
      else
        m_timedFlagHead = next;
      if (m_timedFlagTail == r) m_timedFlagTail = previous;
      r->next = m_freeTimedFlags;
      m_freeTimedFlags = r;
    } else {
      r->secondsLeft -= blockSeconds;
      previous = r;
    }
    r = next;
  }
  finishUpdateStep();
}

void CAudioProcessBase::finishUpdateStep() {
  update();
  if (m_resetPending) {
    m_resetPending = 0;
    for (uint32_t* word : m_unboundMasks) *word = 0;
  }
  for (CAudioParamLink* link = m_paramLinks; link; link = link->processNext) *link->dirtyMask = 0;
  m_formatChanged = 0;
  m_updatePending = m_timedFlagHead || m_retryUpdate ? 1 : 0;
}

void CAudioProcessBase::alignInputDelays(bool force) {
  m_inputDelays.count = 0;
  const bool compInput = m_definition && m_definition->isCompInput();
  for (CAudioProcessPort* p : m_ports)
    for (CAudioProcessLink* link : p->links) {
      int32_t j = 0;
      for (uint32_t k = 0; k < link->channelCount; ++k) {
        CAudioChannelEntry& e = link->entries[k];
        if (e.index != link->outputIndex || e.delay >= m_inputLatency) continue;
        const uint32_t need = m_inputLatency - e.delay;
        if (j == link->delays.count) link->delays.add(nullptr);
        CAudioInputDelay*& d = link->delays[j];
        if (!d || force) {
          delete d;
          d = new CAudioInputDelay(m_pool, m_inputRate, compInput);
        } else if (d->channel != e.channel || d->tag != e.tag) {
          d->line.restart();
        }
        d->channel = e.channel;
        d->tag = e.tag;
        d->entry = &e;
        d->line.retarget(d->line.outputTap(), need, 0.5);
        m_inputDelays.add(d);
        ++j;
      }
      for (int32_t i = j; i < link->delays.count; ++i) delete link->delays[i];
      link->delays.count = j;
    }
}

void CAudioProcessBase::runInputDelay(CAudioInputDelay* delay) {
  double* in = delay->entry->buffer;
  if (!in) return;
  double* out = CTALVOBuffer::of(in)->refCount > 1 ? allocAudioBuffer(m_pool, int32_t(m_blockLength * sizeof(double))) : in;
  CDSPModDelay& line = delay->line;
  if (line.isFresh()) {
    if (line.fillsFromInput()) line.setFillValue(in[0]);
    line.setFresh(false);
  }
  line.process(in, out, m_blockLength);
  if (out != in) {
    releasePooledRef(in);
    delay->entry->buffer = out;
  }
}

} // namespace zel
