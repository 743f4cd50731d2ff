#include "Audio/Processes/CAudioProcessTerminalBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLink.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CTALVOBufferPool.h"
#include "Audio/Processes/CAudioBlockSchedule.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CAudioProcessEnv.h"
#include "Audio/Processes/CAudioProcessLink.h"
#include "Core/CConsole.h"

namespace zel {

namespace {

// Change-flag tables are indexed by allocation index; a data set with a
// stray huge index must not make every module allocate a table that large.
constexpr int32_t kMaxFlagTable = 4096;

template <class T>
void removeAt(CArray<T>& array, int32_t i) {
  std::memmove(static_cast<void*>(&array[i]), &array[i + 1], sizeof(T) * size_t(array.count - i - 1));
  --array.count;
}

int32_t clampCount(int32_t n, int32_t most) { return n < 0 ? 0 : n > most ? most : n; }

int32_t outputCountOf(const CAudioModule* m) { return clampCount(m->m_outputCount, CAudioModule::kMaxOutputs); }

// One output per input, carrying the input's channel and tag.
void mirrorInputs(CAudioModule* m, uint32_t delay) {
  m->m_outputCount = m->m_inputCount;
  for (int32_t c = 0; c < m->m_inputCount; ++c) {
    const CAudioChannelEntry* in = m->inputEntry(c);
    CAudioChannelEntry& out = m->m_outputs[c];
    out = {};
    out.channel = in->channel;
    out.tag = in->tag;
    out.delay = delay;
  }
}

} // namespace

void CStateFadeChannel::start(int32_t length) {
  const double c = std::cos(std::numbers::pi / double(length < 1 ? 1 : length));
  y = 0.5;
  yPrevious = 0.5 * c;
  k = 2.0 * c;
}

CAudioProcessTerminalBase::~CAudioProcessTerminalBase() {
  for (int32_t i = m_spareModules.count - 1; i >= 0; --i) delete m_spareModules[i];
  for (int32_t i = m_instances.count - 1; i >= 0; --i) {
    CTerminalInstance* instance = m_instances[i];
    delete instance->previous;
    delete instance->module;
    delete instance;
  }
}

// --- building ----------------------------------------------------------------------

CError* CAudioProcessTerminalBase::init() {
  m_highestSlot = -1;
  m_slots.count = 0;
  if (m_definition) {
    const auto& allocations = m_definition->getAllocations();
    uint32_t n = 0;
    for (auto* node = allocations.first(); node; node = allocations.next(node)) ++n;
    // The parameter side keeps the address of every mask word: the slots
    // must never move.
    m_slots.setCapacity(n);
    for (auto* node = allocations.first(); node; node = allocations.next(node)) {
      const CAudioParamAllocDef* alloc = node->value;
      m_slots.add({alloc->getIndex(), 0, uint8_t(alloc->isSmoothUpdate()), uint8_t(alloc->usesAllGroups()), nullptr});
      if (alloc->getIndex() > m_highestSlot) m_highestSlot = alloc->getIndex();
      CTerminalParamSlot& slot = m_slots[m_slots.count - 1];
      if (m_env && m_env->collector) bindModuleParam(alloc, &slot.storage, &slot.maskWord);
    }
  }
  m_activeModuleCount = 0;
  m_activeModules[0] = nullptr;
  m_moduleListChanged = 0;
  const double seconds = m_definition ? m_definition->getAttrDouble("xfade-length") : 0.0;
  m_fadeSeconds = seconds >= kMinFadeSeconds ? seconds : kMinFadeSeconds;
  return nullptr;
}

// --- owner operations --------------------------------------------------------------

void CAudioProcessTerminalBase::regModuleParam(int32_t index, const CAudioParamStorage** out) {
  for (const CTerminalParamSlot& slot : m_slots)
    if (slot.index == index) {
      *out = slot.storage;
      return;
    }
  consoleWriteFormat(getFullName(), "regModuleParam error %i", index);
}

void CAudioProcessTerminalBase::findPortChannels(CAudioChannelEntry** out[], CAudioChannelEntry** const inputs[],
                                                 int32_t count, int32_t port) {
  if (count < 1) return;
  const CAudioProcessPort* p = port >= 0 ? findPort(uint32_t(port)) : nullptr;
  const int32_t slots = p ? clampCount(int32_t(p->slotCount), int32_t(CAudioProcessPort::kMaxChannels)) : 0;
  for (int32_t c = 0; c < count; ++c) {
    out[c] = nullptr;
    const CAudioChannelEntry* r = inputs[c] ? *inputs[c] : nullptr;
    if (!r) continue;
    int32_t sameTag = -1;
    for (int32_t k = 0; k < slots && !out[c]; ++k) {
      const CAudioChannelEntry& e = p->entries[k];
      if (e.tag != r->tag) continue;
      if (e.channel == r->channel)
        out[c] = const_cast<CAudioChannelEntry**>(&p->slots[k]);
      else
        sameTag = k;
    }
    // Only a single input may settle for a channel of the same tag.
    if (!out[c] && count == 1 && sameTag >= 0) out[c] = const_cast<CAudioChannelEntry**>(&p->slots[sameTag]);
  }
}

// --- update ------------------------------------------------------------------------

void CAudioProcessTerminalBase::update() {
  bool changed = false;
  if (!m_formatChanged) {
    markChangedParams();
    for (const CTerminalParamSlot& slot : m_slots) changed = changed || slot.maskWord != 0;
    if (changed) {
      bool smooth = m_definition && m_definition->isSmoothUpdate();
      for (const CTerminalParamSlot& slot : m_slots) smooth = smooth || (slot.maskWord != 0 && slot.smooth);
      for (CTerminalInstance* instance : m_instances) {
        CAudioModule* m = instance->module;
        if (!m->m_paramsChanged) continue;
        if (!smooth) {
          m->updateParams();
          m->m_firstUpdate = 0;
          m->m_paramsChanged = 0;
        } else if (!instance->fading) {
          if (startStateFade(instance)) m_fadingInstances.add(instance);
        } else {
          // The fade's end starts the next one from the values then current.
          instance->updatePending = 1;
          m->m_paramsChanged = 0;
        }
      }
    }
  } else {
    endAllFades();
    rebuildInstances();
    m_outputFormatChanged = 1;
    clearTimedFlags();
    int32_t length = 1;
    if (!CAudioModule::roundIndex(m_inputRate * m_fadeSeconds, &length) || length < 1) length = 1;
    m_fadeLength = length;
    for (CTerminalInstance* instance : m_instances) updateEverything(instance->module);
  }
  if (m_formatChanged) {
    for (CTerminalInstance* instance : m_instances) clearSlotFlags(instance->module);
  } else if (changed) {
    // Only the slots that changed raised flags in this update.
    for (const CTerminalParamSlot& slot : m_slots)
      if (slot.maskWord)
        for (CTerminalInstance* instance : m_instances) instance->module->clearChangeFlag(uint32_t(slot.index));
  }

  for (int32_t i = 0; i < m_fadingInstances.count;) {
    CTerminalInstance* instance = m_fadingInstances[i];
    if (!instance->fadeDone) {
      ++i;
    } else if (!instance->updatePending) {
      endFade(instance);
      removeAt(m_fadingInstances, i);
    } else if (startStateFade(instance)) {
      ++i;
    } else {
      removeAt(m_fadingInstances, i);
    }
  }

  if (m_outputFormatChanged) {
    m_outputFormatChanged = 0;
    m_moduleSetChanged = 0;
    publishOutputFormat();
  }
  if (m_moduleSetChanged) {
    m_moduleSetChanged = 0;
    rebuildOutputEntries(false);
  }
  if (m_moduleListChanged) {
    m_moduleListChanged = 0;
    rebuildModuleList();
  }
}

void CAudioProcessTerminalBase::markChangedParams() {
  for (const CTerminalParamSlot& slot : m_slots) {
    if (!slot.maskWord) continue;
    const CAudioParamStorage* s = slot.storage;
    const bool oneGroup = !s || !s->formatted || s->format.singleGroup;
    for (CTerminalInstance* instance : m_instances) {
      CAudioModule* m = instance->module;
      const uint32_t bit = oneGroup ? 0 : uint32_t(m->m_group) % 32;
      if (!slot.allGroups && !((slot.maskWord >> bit) & 1)) continue;
      m->raiseChangeFlag(uint32_t(slot.index));
      m->m_paramsChanged = 1;
    }
  }
}

void CAudioProcessTerminalBase::updateEverything(CAudioModule* module) {
  for (const CTerminalParamSlot& slot : m_slots) module->raiseChangeFlag(uint32_t(slot.index));
  module->m_firstUpdate = 1;
  module->m_paramsChanged = 1;
  module->updateParams();
  module->m_firstUpdate = 0;
  module->m_paramsChanged = 0;
}

void CAudioProcessTerminalBase::clearSlotFlags(CAudioModule* module) {
  for (const CTerminalParamSlot& slot : m_slots) module->clearChangeFlag(uint32_t(slot.index));
}

// --- instances ---------------------------------------------------------------------

void CAudioProcessTerminalBase::rebuildInstances() {
  CAudioModule* fresh[kMaxInstances];
  int32_t freshCount = 0;
  if (m_definition && m_definition->isTerminalWhole())
    rebuildWhole(fresh, freshCount);
  else
    rebuildPerChannel(fresh, freshCount);
  for (CTerminalInstance* instance : m_instances) {
    CAudioModule* m = instance->module;
    m->m_sampleRate = m_inputRate;
    m->m_inputLatency = m_inputLatency;
    mirrorInputs(m, m_inputLatency);
  }
  for (int32_t i = 0; i < freshCount; ++i) fresh[i]->init();
}

void CAudioProcessTerminalBase::rebuildPerChannel(CAudioModule** fresh, int32_t& freshCount) {
  constexpr int32_t kChannels = int32_t(CAudioProcessPort::kMaxChannels);
  CAudioProcessPort* port = m_port0;
  bool present[kChannels] = {};
  uint32_t tags[kChannels] = {};
  int32_t slotOf[kChannels] = {};
  const int32_t slots = clampCount(int32_t(port->slotCount), kChannels);
  for (int32_t k = 0; k < slots; ++k) {
    const uint32_t channel = port->entries[k].channel;
    if (channel >= uint32_t(kChannels)) continue;
    present[channel] = true;
    tags[channel] = port->entries[k].tag;
    slotOf[channel] = k;
  }
  for (int32_t i = 0; i < m_instances.count;) {
    CTerminalInstance* instance = m_instances[i];
    const int32_t channel = instance->module->m_channel;
    if (channel < 0 || channel >= kChannels || !present[channel]) {
      toSpare(instance->module);
      instance->module = nullptr;
      removeInstance(i);
      m_moduleListChanged = 1;
      continue;
    }
    instance->module->m_group = int32_t(tags[channel]);
    present[channel] = false;
    ++i;
  }
  for (int32_t c = 0; c < kChannels; ++c) {
    if (!present[c]) continue;
    auto* instance = new CTerminalInstance();
    acquireModule(&instance->module);
    instance->module->m_group = int32_t(tags[c]);
    instance->module->m_channel = c;
    m_instances.add(instance);
    m_moduleListChanged = 1;
    fresh[freshCount++] = instance->module;
  }
  for (CTerminalInstance* instance : m_instances) {
    CAudioModule* m = instance->module;
    m->m_inputs[0] = &port->slots[slotOf[m->m_channel]];
    m->m_inputCount = 1;
  }
}

void CAudioProcessTerminalBase::rebuildWhole(CAudioModule** fresh, int32_t& freshCount) {
  if (m_instances.count == 0) {
    auto* instance = new CTerminalInstance();
    acquireModule(&instance->module);
    instance->module->m_group = int32_t(m_group);
    instance->module->m_channel = -1;
    m_instances.add(instance);
    m_moduleListChanged = 1;
    fresh[freshCount++] = instance->module;
  }
  CAudioModule* m = m_instances[0]->module;
  m->m_inputCount = clampCount(int32_t(m_port0->slotCount), CAudioModule::kMaxInputs);
  for (int32_t c = 0; c < m->m_inputCount; ++c) m->m_inputs[c] = &m_port0->slots[c];
}

void CAudioProcessTerminalBase::acquireModule(CAudioModule** field) {
  CAudioModule* m;
  if (m_spareModules.count == 0) {
    m = createModule();
    m->m_owner = this;
    m->m_context = m_context;
    m->m_pool = m_pool;
    m->m_element = m_element;
    m->allocChangeFlags(uint32_t(m_highestSlot < kMaxFlagTable ? m_highestSlot + 1 : kMaxFlagTable));
    m->registerParams();
  } else {
    // A reused module keeps its table and bindings; init comes later.
    m = m_spareModules[--m_spareModules.count];
  }
  delete *field;
  *field = m;
}

void CAudioProcessTerminalBase::toSpare(CAudioModule* module) {
  if (module) m_spareModules.add(module);
}

void CAudioProcessTerminalBase::removeInstance(int32_t index) {
  CTerminalInstance* instance = m_instances[index];
  for (int32_t i = 0; i < m_fadingInstances.count; ++i)
    if (m_fadingInstances[i] == instance) removeAt(m_fadingInstances, i--);
  delete instance->previous;
  delete instance->module;
  delete instance;
  removeAt(m_instances, index);
}

// --- state fades -------------------------------------------------------------------

bool CAudioProcessTerminalBase::startStateFade(CTerminalInstance* instance) {
  toSpare(instance->previous);
  CAudioModule* old = instance->module;
  instance->previous = old;
  instance->module = nullptr;
  acquireModule(&instance->module);
  m_moduleSetChanged = 1;
  m_moduleListChanged = 1;

  CAudioModule* m = instance->module;
  m->m_group = old->m_group;
  m->m_channel = old->m_channel;
  m->m_sampleRate = old->m_sampleRate;
  m->m_inputLatency = old->m_inputLatency;
  m->m_inputCount = old->m_inputCount;
  for (int32_t c = 0; c < CAudioModule::kMaxInputs; ++c) m->m_inputs[c] = old->m_inputs[c];
  mirrorInputs(m, old->m_inputLatency);
  m->init();
  updateEverything(m);
  clearSlotFlags(m);

  const int32_t n = outputCountOf(m);
  bool same = n == outputCountOf(old);
  for (int32_t c = 0; c < n && same; ++c) {
    const CAudioChannelEntry& a = m->m_outputs[c];
    const CAudioChannelEntry& b = old->m_outputs[c];
    if (a.channel != b.channel || a.tag != b.tag)
      same = false;
    else if (a.delay != b.delay)
      m_outputFormatChanged = 1;
  }
  if (!same) {
    // The consumers must learn the new layout, not just the entry list.
    m_outputFormatChanged = 1;
    toSpare(old);
    instance->previous = nullptr;
    instance->fading = 0;
    instance->fadeStates.count = 0;
    return false;
  }

  const int32_t length = m_fadeLength > 0 ? m_fadeLength : 1;
  instance->fading = 1;
  instance->fadeDone = 0;
  instance->updatePending = 0;
  instance->fadeStates.count = 0;
  for (int32_t c = 0; c < n; ++c) {
    CStateFadeChannel s;
    s.start(length);
    instance->fadeStates.add(s);
  }
  uint32_t latest = 0;
  for (int32_t c = 0; c < n; ++c)
    if (m->m_outputs[c].delay > latest) latest = m->m_outputs[c].delay;
  instance->wait = latest > m_inputLatency ? int32_t(latest - m_inputLatency) : 0;
  instance->fadeLeft = length;
  addTimedFlag((double(instance->wait) + double(length)) / m_inputRate, &instance->fadeDone);
  return true;
}

void CAudioProcessTerminalBase::endFade(CTerminalInstance* instance) {
  instance->fading = 0;
  instance->fadeStates.count = 0;
  toSpare(instance->previous);
  instance->previous = nullptr;
  m_moduleListChanged = 1;
}

void CAudioProcessTerminalBase::endAllFades() {
  for (CTerminalInstance* instance : m_fadingInstances) endFade(instance);
  m_fadingInstances.count = 0;
}

void CAudioProcessTerminalBase::mixStateFade(CTerminalInstance* instance, CStateFadeWeights& shared) {
  CAudioModule* m = instance->module;
  CAudioModule* p = instance->previous;
  const uint32_t n = m_blockLength;
  // The block's schedule: the previous output alone, the fade, the new one.
  const uint32_t waitPart = instance->wait > 0 ? (uint32_t(instance->wait) < n ? uint32_t(instance->wait) : n) : 0;
  const uint32_t fadeLeft = instance->fadeLeft > 0 ? uint32_t(instance->fadeLeft) : 0;
  const uint32_t fadePart = fadeLeft < n - waitPart ? fadeLeft : n - waitPart;
  instance->wait -= int32_t(waitPart);
  instance->fadeLeft -= int32_t(fadePart);

  int32_t count = outputCountOf(m);
  const int32_t previousCount = outputCountOf(p);
  if (previousCount < count) count = previousCount;
  if (instance->fadeStates.count < count) count = instance->fadeStates.count;
  for (int32_t c = 0; c < count; ++c) {
    double* const a = p->m_outputs[c].buffer;
    double* const b = m->m_outputs[c].buffer;
    p->m_outputs[c].buffer = nullptr;
    if (!a || !b) {
      // A module that wrote nothing leaves the other state's output alone.
      if (!b) m->m_outputs[c].buffer = a;
      continue;
    }
    // Each channel runs its own oscillator: its k, not the sample count.
    CStateFadeChannel& s = instance->fadeStates[c];
    if (fadePart > 0) {
      if (!shared.made || shared.from != waitPart || shared.count != fadePart ||
          std::memcmp(&shared.start, &s, sizeof(s)) != 0) {
        if (!shared.weights) shared.weights = allocAudioBuffer(m_pool, int32_t((n > 0 ? n : 1) * sizeof(double)));
        shared.start = s;
        // In a local: the weights' stores could otherwise alias the state,
        // which would then go through memory at every step.
        CStateFadeChannel local = s;
        for (uint32_t i = waitPart; i < waitPart + fadePart; ++i) shared.weights[i] = local.next();
        s = local;
        shared.end = s;
        shared.from = waitPart;
        shared.count = fadePart;
        shared.made = true;
      } else {
        s = shared.end;
      }
    }
    // The new output is mixed in place where nothing else holds it.
    const uint32_t done = waitPart + fadePart;
    double* out = b;
    if (CTALVOBuffer::of(b)->refCount != 1) {
      out = allocAudioBuffer(m_pool, int32_t((n > 0 ? n : 1) * sizeof(double)));
      if (done < n) std::memcpy(out + done, b + done, (n - done) * sizeof(double));
    }
    if (waitPart > 0) std::memcpy(out, a, waitPart * sizeof(double));
    const double* y = shared.weights;
    for (uint32_t i = waitPart; i < done; ++i) out[i] = (0.5 + y[i]) * a[i] + (0.5 - y[i]) * b[i];
    if (out != b) releasePooledRef(b);
    releasePooledRef(a);
    m->m_outputs[c].buffer = out;
  }
  // Outputs the new state does not have go nowhere.
  for (int32_t c = count; c < previousCount; ++c) {
    releasePooledRef(p->m_outputs[c].buffer);
    p->m_outputs[c].buffer = nullptr;
  }
}

// --- blocks ------------------------------------------------------------------------

void CAudioProcessTerminalBase::process() {
  markLinksFollowPieces();
  CAudioBlockSchedule* schedule = m_env ? m_env->schedule : nullptr;
  if (!schedule || !schedule->active || m_inputLinks.count == 0) {
    gatherInputs();
    runModules();
    releaseInputs();
    return;
  }
  // A block the graph runs once: the first piece's update step as in the
  // block cut into pieces, then the whole block or piece by piece.
  const uint32_t n = m_inputLinks[0]->blockLength;
  reserveBlockBuffers();
  m_blockLength = uint32_t(schedule->pieceLength(0));
  runDueUpdate();
  m_blockLength = n;
  gatherBuffers();
  if (schedule->pieceCount > 1 && followsPieces(*schedule))
    processPieces(*schedule);
  else
    runModules();
  releaseInputs();
}

void CAudioProcessTerminalBase::reserveBlockBuffers() {
  // Per output: the block output, both states' outputs and the mixed copy
  // of a fade; per input a copy; and the fade weights. Reserved at the
  // longest run: a shorter run's class borrows from it, so runs of any
  // length find the pool ready after the first.
  int32_t inputs = 0;
  for (const CAudioProcessPort* port : m_ports) inputs += int32_t(port->slotCount);
  const int32_t wanted = 4 * int32_t(m_outputEntryCount) + inputs + 1;
  if (wanted <= m_reservedBuffers) return;
  if (uint32_t(inputs) > m_pieceInputs.capacity) m_pieceInputs.setCapacity(uint32_t(inputs));
  if (uint32_t(inputs) > m_blockInputs.capacity) m_blockInputs.setCapacity(uint32_t(inputs));
  reserveAudioBuffers(m_pool, int32_t(CAudioBlockSchedule::kMaxLength * sizeof(double)), wanted - m_reservedBuffers);
  m_reservedBuffers = wanted;
}

void CAudioProcessTerminalBase::runModules() {
  if (m_activeModuleCount <= 0) return;
  runModulesAndFades();
  deliverOutputs();
  if (m_outputOverflow) releaseOverflowOutputs();
}

void CAudioProcessTerminalBase::runModulesAndFades() {
  for (int32_t i = 0; i < m_activeModuleCount; ++i) m_activeModules[i]->m_blockLength = m_blockLength;
  m_activeModules[0]->processModules(m_activeModules, m_activeModuleCount);
  CStateFadeWeights shared;
  for (CTerminalInstance* instance : m_fadingInstances) mixStateFade(instance, shared);
  releasePooledRef(shared.weights);
}

bool CAudioProcessTerminalBase::followsPieces(const CAudioBlockSchedule& schedule) {
  bool follows = m_timedFlagHead != nullptr;
  m_scheduleSelection = 0;
  for (CAudioParamLink* link = m_paramLinks; link; link = link->processNext)
    for (int32_t p = 0; p < schedule.paramCount; ++p)
      if (link->param == schedule.params[p]) {
        link->tookPieces = 1;
        m_scheduleSelection |= 1u << p;
        follows = true;
      }
  for (int32_t i = 0; i < m_activeModuleCount && !follows; ++i) follows = m_activeModules[i]->drawsNoise();
  return follows;
}

void CAudioProcessTerminalBase::processPieces(CAudioBlockSchedule& schedule) {
  const uint32_t n = m_blockLength;
  const uint32_t selected = m_scheduleSelection;
  m_pieceInputs.count = 0;
  m_blockInputs.count = 0;
  for (CAudioProcessPort* port : m_ports)
    for (uint32_t i = 0; i < port->slotCount; ++i) {
      CAudioChannelEntry* e = port->slots[i];
      if (!e || !e->buffer) continue;
      m_pieceInputs.add(e);
      m_blockInputs.add(e->buffer);
    }
  // Noise is drawn by the piece: then every piece runs alone.
  bool noise = false;
  for (int32_t i = 0; i < m_activeModuleCount && !noise; ++i) noise = m_activeModules[i]->drawsNoise();
  double* outputs[kMaxOutputEntries] = {};
  uint32_t outputCount = 0;
  for (int32_t k = 0; k < schedule.pieceCount;) {
    // Pieces whose start changes nothing here run as one: the modules'
    // state carries over sample by sample, so only the update points count.
    // Changes that only queue are applied ahead of the run and their update
    // steps folded into one before it: queueing again is idempotent, and
    // nothing they touch is read before the run (which ends before a module
    // reads what waits, at its own start). Their timed flags count down
    // piece by piece as the steps would have counted them.
    int32_t end = k + 1;
    int32_t readAt = INT32_MAX;
    bool queued = false;
    // While the modules stand still, the span the last reached words queue
    // for holds for every later change that reaches the same words.
    const uint32_t* words[kMaxReachedWords];
    const uint32_t* spanWords[kMaxReachedWords];
    int32_t spanWordCount = -1;
    int32_t queueFor = 0;
    while (end < schedule.pieceCount && !noise) {
      const int32_t span = schedule.offsets[end + 1] - schedule.offsets[k];
      const int32_t wordCount = CAudioParamCollector::reachedMaskWords(schedule, end, selected, &m_updatePending,
                                                                       words, kMaxReachedWords);
      const bool reaches = wordCount != 0;
      if (reaches) {
        if (wordCount < 0) break;
        if (wordCount != spanWordCount || !std::equal(words, words + wordCount, spanWords)) {
          queueFor = queueSpan(words, wordCount, queued);
          spanWordCount = wordCount;
          std::copy_n(words, wordCount, spanWords);
        }
        if (span >= queueFor) break;
        if (!queued) readAt = firstWaitingRead();
      }
      if (span >= readAt) break;
      const uint32_t length = uint32_t(schedule.pieceLength(end));
      if (reaches) {
        if (!countDownTimedFlags(length)) break;
        CAudioParamCollector::applyScheduledChanges(schedule, end, selected, &m_updatePending);
        queued = true;
      } else {
        // Only the queued changes' own marks wait besides the flags.
        if (queued ? !countDownTimedFlags(length) : !countDownOnly(length)) break;
        CAudioParamCollector::applyScheduledChanges(schedule, end, selected, nullptr);
      }
      ++end;
    }
    if (queued) finishUpdateStep();
    const uint32_t offset = uint32_t(schedule.offsets[k]);
    const uint32_t length = uint32_t(schedule.offsets[end]) - offset;
    m_blockLength = length;
    // The first run reads the block's inputs where they are: what a module
    // may write in place there no later run reads.
    if (k > 0)
      for (int32_t c = 0; c < m_pieceInputs.count; ++c) {
        double* b = allocAudioBuffer(m_pool, int32_t(length * sizeof(double)));
        std::memcpy(b, m_blockInputs[c] + offset, length * sizeof(double));
        m_pieceInputs[c]->buffer = b;
      }
    if (m_activeModuleCount > 0) {
      runModulesAndFades();
      if (m_outputOverflow) releaseOverflowOutputs();
    }
    if (m_outputEntryCount > outputCount) outputCount = m_outputEntryCount;
    const bool whole = k == 0 && end == schedule.pieceCount;
    for (uint32_t i = 0; i < m_outputEntryCount; ++i) {
      CAudioChannelEntry* e = m_outputEntries[i];
      if (whole) {
        outputs[i] = e->buffer; // one run: its outputs are the block's
        e->buffer = nullptr;
        continue;
      }
      // An output written in no piece stays without a buffer, as it would
      // in every piece; the parts of pieces that wrote none are silent.
      if (e->buffer && !outputs[i]) {
        outputs[i] = allocAudioBuffer(m_pool, int32_t(n * sizeof(double)));
        std::memset(outputs[i], 0, offset * sizeof(double));
      }
      if (e->buffer)
        std::memcpy(outputs[i] + offset, e->buffer, length * sizeof(double));
      else if (outputs[i])
        std::memset(outputs[i] + offset, 0, length * sizeof(double));
      releasePooledRef(e->buffer);
      e->buffer = nullptr;
    }
    if (k > 0)
      for (CAudioChannelEntry* e : m_pieceInputs) {
        releasePooledRef(e->buffer);
        e->buffer = nullptr;
      }
    k = end;
    if (k < schedule.pieceCount) {
      m_blockLength = uint32_t(schedule.pieceLength(k));
      CAudioParamCollector::applyScheduledChanges(schedule, k, selected, &m_updatePending);
      if (m_updatePending) runUpdateStep();
    }
  }
  for (int32_t c = 0; c < m_pieceInputs.count; ++c) m_pieceInputs[c]->buffer = m_blockInputs[c];
  m_blockLength = n;
  for (uint32_t i = 0; i < m_outputEntryCount; ++i) m_outputEntries[i]->buffer = outputs[i];
  for (uint32_t i = m_outputEntryCount; i < outputCount; ++i) releasePooledRef(outputs[i]);
  deliverOutputs();
  CAudioParamCollector::rewindScheduledChanges(schedule, selected);
}

int32_t CAudioProcessTerminalBase::queueSpan(const uint32_t* const* words, int32_t wordCount, bool queued) const {
  if (m_retryUpdate || m_resetPending || m_formatChanged) return 0;
  if (!queued)
    for (const CAudioParamLink* link = m_paramLinks; link; link = link->processNext)
      if (*link->dirtyMask) return 0;
  for (const CAudioTimedFlag* r = m_timedFlagHead; r; r = r->next)
    if (r->secondsLeft <= 0.0) return 0;
  for (const CTerminalInstance* instance : m_fadingInstances)
    if (instance->fadeDone) return 0;
  const CTerminalParamSlot* reached[kMaxReachedWords];
  int32_t reachedCount = 0;
  bool smooth = m_definition && m_definition->isSmoothUpdate();
  for (int32_t w = 0; w < wordCount; ++w)
    for (const CTerminalParamSlot& slot : m_slots)
      if (&slot.maskWord == words[w]) {
        smooth = smooth || slot.smooth;
        reached[reachedCount++] = &slot;
      }
  // Every instance counts, reached or not: the group bits decide that.
  int32_t span = INT32_MAX;
  for (const CTerminalInstance* instance : m_instances) {
    if (smooth) {
      if (!instance->fading) return 0;
      continue;
    }
    for (int32_t r = 0; r < reachedCount; ++r)
      span = std::min(span, instance->module->queuesChangeFor(uint32_t(reached[r]->index)));
  }
  return span;
}

int32_t CAudioProcessTerminalBase::firstWaitingRead() const {
  int32_t first = INT32_MAX;
  for (const CTerminalInstance* instance : m_instances) {
    first = std::min(first, instance->module->waitingFor());
    if (instance->previous) first = std::min(first, instance->previous->waitingFor());
  }
  return first;
}

void CAudioProcessTerminalBase::deliverOutputs() {
  const uint32_t links = m_connectionCount;
  for (uint32_t i = 0; i < m_outputEntryCount; ++i) {
    CAudioChannelEntry* e = m_outputEntries[i];
    double* b = e->buffer;
    // The reference passes on; the module keeps no pointer to it.
    e->buffer = nullptr;
    if (b && links > 1) CTALVOBuffer::of(b)->refCount += links - 1;
    for (uint32_t k = 0; k < links; ++k) {
      CAudioChannelEntry* slot = e->channel < CAudioProcessLink::kMaxEntries ? m_outputLinks[k]->slots[e->channel] : nullptr;
      if (!slot) {
        releasePooledRef(b);
        continue;
      }
      // A consumer that skipped its last block still holds that block's buffer.
      releasePooledRef(slot->buffer);
      slot->buffer = b;
    }
    if (links == 0) releasePooledRef(b);
  }
  for (uint32_t k = 0; k < links; ++k) m_outputLinks[k]->blockLength = m_blockLength;
}

void CAudioProcessTerminalBase::releaseOverflowOutputs() {
  int32_t position = 0;
  for (CTerminalInstance* instance : m_instances) {
    CAudioModule* m = instance->module;
    const int32_t n = outputCountOf(m);
    for (int32_t c = 0; c < n; ++c, ++position) {
      if (position < kMaxOutputEntries) continue;
      releasePooledRef(m->m_outputs[c].buffer);
      m->m_outputs[c].buffer = nullptr;
    }
  }
}

void CAudioProcessTerminalBase::publishOutputFormat() {
  rebuildOutputEntries(true);
  updateOutputLinks();
}

void CAudioProcessTerminalBase::rebuildOutputEntries(bool format) {
  if (format) {
    m_output.rate = m_inputRate;
    m_output.channelCount = 0;
  }
  m_outputEntryCount = 0;
  m_outputOverflow = 0;
  for (CTerminalInstance* instance : m_instances) {
    CAudioModule* m = instance->module;
    const int32_t n = outputCountOf(m);
    for (int32_t c = 0; c < n; ++c) {
      // The format and the links hold 32 channels; what is beyond them is
      // produced but not delivered.
      if (m_outputEntryCount == uint32_t(kMaxOutputEntries)) {
        m_outputOverflow = 1;
        break;
      }
      CAudioChannelEntry& e = m->m_outputs[c];
      if (format) {
        CAudioChannelEntry& f = m_output.entries[m_output.channelCount++];
        f = {};
        f.channel = e.channel;
        f.tag = e.tag;
        f.delay = e.delay;
      }
      m_outputEntries[m_outputEntryCount++] = &e;
    }
  }
}

void CAudioProcessTerminalBase::rebuildModuleList() {
  constexpr int32_t kMost = 2 * kMaxInstances;
  int32_t n = 0;
  for (CTerminalInstance* instance : m_instances) {
    if (n < kMost) m_activeModules[n++] = instance->module;
    if (instance->fading && instance->previous && n < kMost) m_activeModules[n++] = instance->previous;
  }
  m_activeModules[n] = nullptr;
  m_activeModuleCount = n;
  ++m_moduleListVersion;
}

void CAudioProcessTerminalBase::reset() {
  CAudioProcessBase::reset();
  clearTimedFlags();
  // A change applied since the last block must still reach the modules.
  for (const CTerminalParamSlot& slot : m_slots)
    if (slot.maskWord) m_updatePending = 1;
  for (CTerminalInstance* instance : m_instances) instance->module->reset();
  endAllFades();
  if (m_moduleListChanged) {
    m_moduleListChanged = 0;
    rebuildModuleList();
  }
}

} // namespace zel
