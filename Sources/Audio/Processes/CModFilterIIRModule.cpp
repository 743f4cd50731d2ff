#include "Audio/Processes/CModFilterIIRModule.h"

#include <atomic>
#include <climits>
#include <cstring>

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CTALVOBufferPool.h"
#include "Audio/CTALVOContext.h"
#include "Audio/TALVOKernels.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CAudioProcessTerminalBase.h"
#include "Core/CConsole.h"
#include "Core/TypedLookup.h"

namespace zel {

namespace {

// Allocations that are the module's own, not the generator's.
bool isGeneratorParam(const CString& name) {
  return !name.equals("count") && !name.equals("index") && !name.equals("points");
}

// -1 until a test or benchmark chooses: the start-up choice.
std::atomic<int32_t> s_laneWidth{-1};

} // namespace

CModFilterIIRModule::~CModFilterIIRModule() { dropStages(); }

void CModFilterIIRModule::registerParams() {
  setChangeFlag(0, &m_indexChanged);
  m_owner->regModuleParam(0, &m_indexBinding);
}

void CModFilterIIRModule::init() {
  if (m_firstInit) {
    m_firstInit = false;
    resolveGenArray();
    bindGenParams();
  }
  dropStages();
  m_regenerate = true;
  m_readAll = true;
}

void CModFilterIIRModule::resolveGenArray() {
  CAudioProcessDefBase* definition = m_owner->getDefinition();
  if (!definition) return;
  CAudioFilterGenArray* array = nullptr;
  if (CError* e = definition->findObjectByAttr<CAudioFilterGenArray>(&array, CString("gen-array"), false)) {
    printError(e);
    delete e;
    array = nullptr;
  }
  m_genArray = array;
  if (array) return;
  const CString& attribute = definition->getAttrString("gen-array");
  const CString narrowed = attribute.isWide() ? attribute.narrowCopy() : CString();
  consoleWriteFormat(m_owner->getFullName(), "The 'gen-array' '%s' not found.",
                     attribute.isWide() ? narrowed.getText() : attribute.getText());
}

void CModFilterIIRModule::bindGenParams() {
  CAudioProcessDefBase* definition = m_owner->getDefinition();
  if (!definition) return;
  const auto& allocations = definition->getAllocations();
  auto isGenerator = [](const auto* node) { return node->value && isGeneratorParam(node->value->getParamName()); };
  // The table keeps the flags' addresses: they must not move.
  uint32_t count = 0;
  for (auto* node = allocations.first(); node; node = allocations.next(node)) count += isGenerator(node) ? 1 : 0;
  m_paramChanged.setCapacity(count);
  for (auto* node = allocations.first(); node; node = allocations.next(node)) {
    if (!isGenerator(node)) continue;
    const int32_t slot = m_paramBindings.count;
    m_paramMap.findOrInsert(node->value->getParamName())->value = slot;
    m_paramChanged.add(0);
    setChangeFlag(uint32_t(node->key), &m_paramChanged[slot]);
    m_paramBindings.add(nullptr);
    m_owner->regModuleParam(node->key, &m_paramBindings[slot]);
  }
}

void CModFilterIIRModule::dropEntries(int32_t first) {
  ++m_stateEpoch;
  for (int32_t i = first; i < m_entries.count; ++i) releasePooledRef(m_entries[i].state);
  if (first < m_entries.count) m_entries.count = first;
}

void CModFilterIIRModule::dropStages() {
  freeFilterStages(m_stages);
  dropEntries(0);
  m_valuesWaiting = false;
}

void CModFilterIIRModule::updateParams() {
  if (m_firstUpdate) {
    dropStages();
    m_regenerate = true;
  }
  // Values waiting behind a fade are read once, when the fade ends: dense
  // automation would otherwise read every module's values every piece only
  // for a later change to replace them. An index change is still seen now.
  if (m_valuesWaiting && !m_regenerate && !m_readAll && !m_indexChanged) {
    m_readWhenPushed = true;
    return;
  }
  for (const CAudioParamStorage* storage : m_paramBindings)
    if (!storage || !storage->formatted) {
      m_readAll = true; // changes flagged meanwhile are read when this one is
      return;           // the previous stages stay in use
    }
  if (!m_genArray) return;

  // Only what the terminal flagged changed since the last complete read.
  const bool readAll = m_readAll || m_regenerate || m_readWhenPushed;
  m_readAll = false;
  m_readWhenPushed = false;
  int32_t index = m_currentIndex;
  if (readAll || m_indexChanged) {
    index = 0; // an unformatted index (or NaN) reads as 0
    readIndex(m_indexBinding, m_group, m_element, &index);
  }
  bool changed = false;
  if (m_regenerate) {
    m_regenerate = false;
    m_currentIndex = index;
    m_currentGen = m_genArray->getGen(index);
    if (m_values.capacity < uint32_t(m_paramBindings.count)) m_values.setCapacity(uint32_t(m_paramBindings.count));
    m_values.count = m_paramBindings.count;
    for (int32_t i = 0; i < m_paramBindings.count; ++i) {
      double v = 0.0;
      readParam(m_paramBindings[i], m_group, m_element, &v);
      m_values[i] = v;
    }
    changed = true;
  } else {
    if (index != m_currentIndex) {
      m_currentIndex = index;
      m_currentGen = m_genArray->getGen(index);
      dropStages();
      changed = true;
    }
    for (int32_t i = 0; i < m_paramBindings.count && i < m_values.count; ++i) {
      if (!readAll && !m_paramChanged[i]) continue;
      double v = 0.0;
      readParam(m_paramBindings[i], m_group, m_element, &v);
      if (v != m_values[i]) {
        m_values[i] = v;
        changed = true;
      }
    }
  }
  if (!m_currentGen) {
    dropStages(); // pass-through until the index names a generator again
    return;
  }
  if (!changed || m_valuesWaiting) return; // waiting: behind the same fades still
  // Same stages, all fading: the update kernels would only queue the
  // coefficients behind the fades, where a later change replaces them.
  if (m_entries.count > 0 && m_entries.count == m_stages.count) {
    const int32_t left = firstFadeEnd();
    if (left > 0) {
      m_valuesWaiting = true;
      m_waitLeft = left;
      return;
    }
  }
  regenerate();
}

int32_t CModFilterIIRModule::firstFadeEnd() const {
  int32_t first = INT32_MAX;
  for (const CStageEntry& entry : m_entries) {
    const int32_t left = TALVO_fadeRemaining(entry.process, entry.state);
    if (left <= 0) return 0;
    if (left < first) first = left;
  }
  return first;
}

void CModFilterIIRModule::readWaitingValues() {
  if (!m_readWhenPushed) return;
  m_readWhenPushed = false;
  for (const CAudioParamStorage* storage : m_paramBindings)
    if (!storage || !storage->formatted) {
      m_readAll = true; // as an update would: the values stay as they were
      return;
    }
  for (int32_t i = 0; i < m_paramBindings.count && i < m_values.count; ++i)
    readParam(m_paramBindings[i], m_group, m_element, &m_values[i]);
}

void CModFilterIIRModule::pushWaitingValues() {
  if (!m_valuesWaiting || m_inputCount < 1 || m_outputCount < 1) return;
  if (m_waitLeft <= int32_t(m_blockLength)) {
    readWaitingValues();
    regenerate(); // still fading: the update queues them, as when they changed
  } else {
    m_waitLeft -= int32_t(m_blockLength);
  }
}

double* CModFilterIIRModule::coefficientsOf(const CTALVOFilterStage& stage, int32_t* count) const {
  const int32_t n = stage.numerator.count + stage.denominator.count;
  double* c = allocAudioBuffer(m_pool, int32_t((n > 0 ? n : 1) * sizeof(double)));
  int32_t k = 0;
  for (double b : stage.numerator) c[k++] = b;
  for (double a : stage.denominator) c[k++] = a;
  *count = n;
  return c;
}

void CModFilterIIRModule::initEntry(CStageEntry& entry, double** coefficients, int32_t count) {
  ++m_stateEpoch;
  if (entry.state && CTALVOBuffer::of(entry.state)->capacity < entry.stateSize) {
    releasePooledRef(entry.state);
    entry.state = nullptr;
  }
  if (!entry.state) entry.state = allocAudioBuffer(m_pool, int32_t(entry.stateSize > 0 ? entry.stateSize : 1));
  m_context->callKernel2P(*entry.init, count, &entry.state, coefficients, m_sampleRate);
}

bool CModFilterIIRModule::copySiblingStages() {
  if (!m_owner) return false;
  const CModFilterIIRModule* source = nullptr;
  // A module's stages are always what its generator, values, rate and
  // context give (or none), so equal inputs mean equal stages.
  auto matches = [this](const CAudioModule* m) {
    auto* o = static_cast<const CModFilterIIRModule*>(m);
    return o && o != this && o->m_stages.count > 0 && !o->m_valuesWaiting && o->m_currentGen == m_currentGen &&
           o->m_context == m_context && o->m_sampleRate == m_sampleRate && o->m_values.count == m_values.count &&
           std::memcmp(o->m_values.data, m_values.data, sizeof(double) * size_t(m_values.count)) == 0;
  };
  for (const CTerminalInstance* instance : m_owner->getInstances()) {
    if (matches(instance->module)) source = static_cast<const CModFilterIIRModule*>(instance->module);
    else if (matches(instance->previous)) source = static_cast<const CModFilterIIRModule*>(instance->previous);
    if (source) break;
  }
  if (!source) return false;
  for (const CTALVOFilterStage* stage : source->m_stages) {
    auto* copy = new CTALVOFilterStage();
    copy->kernels = stage->kernels;
    for (double b : stage->numerator) copy->numerator.add(b);
    for (double a : stage->denominator) copy->denominator.add(a);
    m_stages.add(copy);
  }
  return true;
}

void CModFilterIIRModule::regenerate() {
  ++m_stateEpoch;
  m_valuesWaiting = false;
  freeFilterStages(m_stages);
  const CTALVOFilterParams params{&m_paramMap, uint32_t(m_values.count), m_values.data};
  if (!copySiblingStages()) m_currentGen->generate(m_stages, params, m_context, m_sampleRate);
  for (const CTALVOFilterStage* stage : m_stages) {
    if (!stage->kernels) {
      dropStages(); // no kernel context: nothing can run the stages
      return;
    }
  }
  for (int32_t i = 0; i < m_stages.count; ++i) {
    const CTALVOFilterKernelSet& set = *m_stages[i]->kernels;
    int32_t count = 0;
    double* coefficients = coefficientsOf(*m_stages[i], &count);
    if (i < m_entries.count && m_entries[i].update == set.update && m_entries[i].process == set.process) {
      // Fades into the new coefficients.
      m_context->callKernel2(*set.update, count, &m_entries[i].state, &coefficients);
    } else {
      // A new stage, or one whose kind changed and whose state therefore
      // means nothing to its new kernels: from a zero state.
      if (i == m_entries.count) m_entries.add(CStageEntry{nullptr, nullptr, nullptr, nullptr, 0});
      CStageEntry& entry = m_entries[i];
      entry.init = set.init;
      entry.update = set.update;
      entry.process = set.process;
      entry.stateSize = set.stateSize;
      initEntry(entry, &coefficients, count);
    }
    releasePooledRef(coefficients);
  }
  // Stages the generator no longer makes stop running.
  dropEntries(m_stages.count);
}

void CModFilterIIRModule::reset() {
  if (m_valuesWaiting) {
    readWaitingValues();
    regenerate();
  }
  for (int32_t i = 0; i < m_stages.count && i < m_entries.count; ++i) {
    int32_t count = 0;
    double* coefficients = coefficientsOf(*m_stages[i], &count);
    initEntry(m_entries[i], &coefficients, count);
    releasePooledRef(coefficients);
  }
}

void CModFilterIIRModule::process() {
  pushWaitingValues();
  processStages();
}

void CModFilterIIRModule::processStages() {
  ++m_stateEpoch;
  if (m_inputCount < 1 || m_outputCount < 1) return;
  double* in = inputEntry(0)->buffer;
  if (!m_entries.count) {
    addPooledRef(in);
    m_outputs[0].buffer = in;
    return;
  }
  const int32_t length = int32_t(m_blockLength);
  double* stageInput = in;
  for (int32_t i = 0; i < m_entries.count; ++i) {
    CStageEntry& entry = m_entries[i];
    double* out = newBlockBuffer();
    m_context->callKernel3(*entry.process, length, &out, &entry.state, &stageInput);
    if (i > 0) releasePooledRef(stageInput);
    stageInput = out;
  }
  m_outputs[0].buffer = stageInput;
}

void CModFilterIIRModule::setLaneWidth(int32_t width) {
  if (width == 0 || TALVO_laneWidthSupported(width)) s_laneWidth.store(width, std::memory_order_relaxed);
}

int32_t CModFilterIIRModule::laneWidth() {
  const int32_t width = s_laneWidth.load(std::memory_order_relaxed);
  return width < 0 ? TALVO_laneWidth() : width;
}

bool CModFilterIIRModule::runsInLanes(int32_t width) const {
  if (width == 0 || m_entries.count == 0 || m_entries.count > kMaxLaneStages || m_inputCount < 1 || m_outputCount < 1 || !inputEntry(0)->buffer)
    return false;
  for (const CStageEntry& entry : m_entries)
    if (!TALVO_laneKernelOf(entry.process, width)) return false;
  return true;
}

bool CModFilterIIRModule::inStepWith(const CModFilterIIRModule& other) const {
  if (other.m_entries.count != m_entries.count || other.m_blockLength != m_blockLength ||
      other.m_inputCount < 1 || other.m_outputCount < 1 || !other.inputEntry(0)->buffer)
    return false;
  for (int32_t i = 0; i < m_entries.count; ++i) {
    const CStageEntry& a = m_entries[i];
    const CStageEntry& b = other.m_entries[i];
    if (a.process != b.process || !TALVO_statesInStep(a.process, a.state, b.state)) return false;
  }
  return true;
}

bool CModFilterIIRModule::laneGroupsHold(CAudioModule* const* modules, int32_t count, int32_t width) const {
  const CLaneGroups& g = m_laneGroups;
  if (!g.valid || !m_owner || g.width != width || g.count != count || g.listVersion != m_owner->getModuleListVersion())
    return false;
  for (int32_t a = 0; a < count; ++a) {
    auto* m = static_cast<const CModFilterIIRModule*>(modules[a]);
    if (g.modules[a] != m || g.epochs[a] != m->m_stateEpoch || m->m_blockLength != m_blockLength ||
        !m->inputEntry(0)->buffer)
      return false;
  }
  return true;
}

void CModFilterIIRModule::processModules(CAudioModule* const* modules, int32_t count) {
  const int32_t width = laneWidth();
  for (int32_t a = 0; a < count; ++a) static_cast<CModFilterIIRModule*>(modules[a])->pushWaitingValues();
  auto* first = static_cast<CModFilterIIRModule*>(modules[0]);
  CLaneGroups& cache = first->m_laneGroups;
  if (count > kMaxModules) {
    // Beyond what the groups are kept for: every module runs alone.
    cache.valid = false;
    for (int32_t a = 0; a < count; ++a) static_cast<CModFilterIIRModule*>(modules[a])->processStages();
    return;
  }
  // Only lane calls ran last time (a module alone changes its epoch), so
  // each group is still in step and runs again as it stands.
  const bool hold = first->laneGroupsHold(modules, count, width);
  cache.valid = false;
  bool done[kMaxModules] = {};
  bool allLanes = true;
  for (int32_t a = 0; a < count; ++a) {
    if (done[a]) continue;
    auto* lead = static_cast<CModFilterIIRModule*>(modules[a]);
    CModFilterIIRModule* group[CTALVOLaneFrame::kMaxLanes] = {lead};
    int32_t lanes = 1;
    cache.leadOf[a] = uint8_t(a);
    if (hold) {
      for (int32_t b = a + 1; b < count; ++b)
        if (cache.leadOf[b] == a) {
          group[lanes++] = static_cast<CModFilterIIRModule*>(modules[b]);
          done[b] = true;
        }
    } else if (lead->runsInLanes(width)) {
      for (int32_t b = a + 1; b < count && lanes < CTALVOLaneFrame::kMaxLanes; ++b) {
        auto* other = static_cast<CModFilterIIRModule*>(modules[b]);
        if (done[b] || !lead->inStepWith(*other)) continue;
        group[lanes++] = other;
        cache.leadOf[b] = uint8_t(a);
        done[b] = true;
      }
    }
    if (lanes == 1) {
      lead->processStages();
      allLanes = false;
    } else {
      processLanes(group, lanes, width);
    }
  }
  if (!allLanes || !first->m_owner) return;
  for (int32_t a = 0; a < count; ++a) {
    auto* m = static_cast<const CModFilterIIRModule*>(modules[a]);
    cache.modules[a] = m;
    cache.epochs[a] = m->m_stateEpoch;
  }
  cache.width = width;
  cache.count = count;
  cache.listVersion = first->m_owner->getModuleListVersion();
  cache.valid = true;
}

void CModFilterIIRModule::processLanes(CModFilterIIRModule* const* group, int32_t lanes, int32_t width) {
  CModFilterIIRModule& lead = *group[0];
  const int32_t n = int32_t(lead.m_blockLength);
  const int32_t stride = TALVO_laneStride(lanes, width);
  const int32_t stages = lead.m_entries.count;
  if (lead.m_laneKernelWidth != width || lead.m_laneKernelEpoch != lead.m_stateEpoch) {
    for (int32_t s = 0; s < stages; ++s) {
      const CTALVOKernelRecord* process = lead.m_entries[s].process;
      lead.m_laneKernels[s] = TALVO_laneKernelOf(process, width);
      const bool paired = s + 1 < stages && lead.m_entries[s + 1].process == process;
      lead.m_lanePairKernels[s] = paired ? TALVO_lanePairKernelOf(process, width) : nullptr;
    }
    lead.m_laneInterleave = TALVO_laneInterleaveOf(width);
    lead.m_laneDeinterleave = TALVO_laneDeinterleaveOf(width);
    lead.m_laneKernelWidth = width;
    lead.m_laneKernelEpoch = lead.m_stateEpoch;
  }
  const CTALVOLaneKernel* const kernels = lead.m_laneKernels;
  const CTALVOLanePairKernel* const pairs = lead.m_lanePairKernels;
  const CTALVOLaneInterleave interleave = lead.m_laneInterleave;
  const CTALVOLaneDeinterleave deinterleave = lead.m_laneDeinterleave;
  // Where the next chunk comes from and goes to.
  const double* from[CTALVOLaneFrame::kMaxLanes];
  double* to[CTALVOLaneFrame::kMaxLanes];
  for (int32_t l = 0; l < lanes; ++l) {
    from[l] = group[l]->inputEntry(0)->buffer;
    to[l] = group[l]->newBlockBuffer();
    group[l]->m_outputs[0].buffer = to[l];
  }
  double* scratch = allocAudioBuffer(lead.m_pool, int32_t(kLaneChunk * stride * sizeof(double)));
  CTALVOLaneFrame frame{};
  frame.lanes = lanes;
  frame.data = scratch;
  for (int32_t done = 0; done < n; done += kLaneChunk) {
    const int32_t k = n - done < kLaneChunk ? n - done : kLaneChunk;
    interleave(scratch, from, lanes, k);
    frame.count = k;
    for (int32_t s = 0; s < stages;) {
      for (int32_t l = 0; l < lanes; ++l) frame.states[l] = group[l]->m_entries[s].state;
      if (pairs[s]) {
        CTALVOLaneFrame next = frame;
        for (int32_t l = 0; l < lanes; ++l) next.states[l] = group[l]->m_entries[s + 1].state;
        if (pairs[s](&frame, &next)) {
          s += 2;
          continue;
        }
      }
      kernels[s](&frame);
      ++s;
    }
    deinterleave(to, scratch, lanes, k);
    for (int32_t l = 0; l < lanes; ++l) {
      from[l] += k;
      to[l] += k;
    }
  }
  releasePooledRef(scratch);
}

} // namespace zel
