#include "Audio/CAudioWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamDataItem.h"
#include "Audio/CAudioParamLockGuard.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/CAudioParamWriteBatch.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CTALVOBufferPool.h"
#include "Audio/CTALVOContext.h"
#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CAudioProcessLink.h"
#include "Audio/Processes/CAudioProcessPort.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Platform/CProcessHold.h"
#include "Core/CByteBuffer.h"
#include "Core/CConsole.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/COutputStream.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/ProcessStart.h"
#include "Core/RoundSaturated.h"
#include "Core/TypedLookup.h"
#include "Other/CAudioInterfaceBase.h"
#include "Platform/CFloatModeGuard.h"
#include "Platform/CUnfairLock.h"
#include "Platform/MonotonicClock.h"

namespace zel {

// ===========================================================================
// Construction, initialisation and start-up
// ===========================================================================

namespace {

// The process-wide instance counter that seeds each instance's noise.
CUnfairLock g_instanceCounterLock;
uint64_t g_instanceCounter = 0; // guarded by g_instanceCounterLock

uint64_t nextInstanceNumber() {
  CUnfairLockGuard guard(g_instanceCounterLock);
  return ++g_instanceCounter;
}

// The key of a parameter element in the host-index map.
int32_t elementKey(int32_t group, int32_t element) { return int32_t(uint32_t(element) << 8 | uint32_t(group)); }

} // namespace

CAudioWrapper::CAudioWrapper() : m_instanceNumber(nextInstanceNumber()) {
  CProcessHold::hold();
  m_noise.seed(m_instanceNumber);
}

CAudioWrapper::~CAudioWrapper() {
  // Nothing may reach the face (already gone) or this object while it goes.
  m_started = false;
  m_programListener.attach(nullptr, 0);
  m_uiScaleListener.attach(nullptr, CString());
  if (m_extParams) {
    for (CAudioExtParam* p : m_extParams->getParams()) p->setHostBridge(nullptr);
    if (m_collector) m_collector->cancelNotifications(this);
  }
  if (m_winSizeListener) m_winSizeListener->attach(nullptr, 0);
  delete m_winSizeListener;
  m_winSizeListener = nullptr;
  if (m_main) m_main->disconnectAll();
  delete m_main;
  m_main = nullptr;
  delete m_output;
  m_output = nullptr;
  if (m_root) m_root->release();
  m_root = nullptr;
  // Only idle workers end: another instance's busy workers keep running.
  CWorkerThreadPool::releaseIdleWorkers();
  delete m_context;
  CProcessHold::release();
}

CError* CAudioWrapper::init() {
  const uint64_t startNs = monotonicRawNs();
  if (!g_application)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioWrapper_init_NoApp No application object created.");
  if (CError* e = CApplication::initRootObject(&m_root, g_emptyString)) return ZEL_PASS_ERROR(e, g_emptyString);

  CObject* audio = nullptr;
  if (CError* e = m_root->findObjectChecked(&audio, CString("shared::audio"))) return ZEL_PASS_ERROR(e, g_emptyString);
  const CString pluginTag = audio->getAttrString("plugin-tag");
  CObject* created = nullptr;
  if (CError* e = m_root->createChild(&created, pluginTag, CString("plugin"), true, nullptr))
    return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = m_root->findObjectChecked(&m_plugin, CString("plugin"))) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = m_root->findObjectChecked(&m_project, CString("shared::project")))
    return ZEL_PASS_ERROR(e, g_emptyString);

  m_pluginName = m_project->getAttrString("app-name");
  m_vendorName = m_project->getAttrString("app-vendor");
  if (m_pluginName.isEmpty())
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioWrapper_init_PluginNameEmpty Plug-in name is empty.");
  if (m_vendorName.isEmpty())
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioWrapper_init_VendorNameEmpty Vendor name is empty.");

  m_intChannelCount = m_project->getAttrInt("plugin-intchannel-count");
  if (m_intChannelCount < 1 || m_intChannelCount > 16)
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CAudioWrapper_init_InvalidIntChannelCount Invalid 'plugin-intchannel-count' attribute "
                     "value.");
  m_groupCount = m_project->getAttrInt("plugin-group-count");
  if (m_groupCount < 1 || m_groupCount > 8)
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CAudioWrapper_init_InvalidGroupCount Invalid 'plugin-group-count' attribute value.");

  if (CError* e = acquirePluginCode()) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = parseVersion()) return ZEL_PASS_ERROR(e, g_emptyString);

  const CString& tail = m_project->getAttrString("plugin-tail");
  m_hasTail = !tail.isEmpty();
  m_tailSeconds = 0.0;
  if (m_hasTail) {
    bool ok = false;
    m_tailSeconds = tail.toDouble(&ok);
    if (!ok) m_tailSeconds = 0.4;
  }

  if (CError* e = m_root->findObjectChecked(&m_audioEnv, CString("plugin.audio-env")))
    return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = m_root->findObjectChecked(&m_collector, CString("plugin.param-collector")))
    return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = m_root->findObjectChecked(&m_vizCollector, CString("plugin.viz-collector")))
    return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = m_root->findObjectChecked(&m_interfaceBase, CString("plugin.interface-base")))
    return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = m_root->findObjectChecked(&m_extParams, CString("plugin.ext-param-list")))
    return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = m_root->findObjectChecked(&m_ccTable, CString("plugin.cctable")))
    return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = m_root->findObjectChecked(&m_registry, CString("plugin.param-registry")))
    return ZEL_PASS_ERROR(e, g_emptyString);

  delete m_context;
  m_context = new CTALVOContext();
  m_pool = m_context->getBufferPool(0);
  m_processEnv.audioEnv = m_audioEnv;
  m_processEnv.context = m_context;
  m_processEnv.collector = m_collector;
  m_processEnv.vizCollector = m_vizCollector;
  m_processEnv.pool = m_pool;
  m_processEnv.schedule = &m_schedule;

  m_hostOversamplingParam = m_collector->getParam(CString("plugin.modMain.host-oversampling-mode"));
  m_hostOfflineParam = m_collector->getParam(CString("plugin.modMain.host-offline"));
  m_hostLatencyParam = m_collector->getParam(CString("plugin.modMain.host-latency-change"));
  m_hostTrackNameParam = m_collector->getParam(CString("plugin.modMain.host-track-name"));
  m_bypassParam = m_collector->getParam(CString("plugin.modMain.bypass-enable"));

  m_rtOversampling = m_project->getAttrInt("auto-oversampling-rtmode");
  m_vizAlwaysActive = m_project->getAttrBool("is-viz-always-active");
  m_symmetricIO = m_project->getAttrBool("is-symmetric-io");
  m_useHostTempo = m_project->getAttrBool("use-host-bpm");
  if (m_useHostTempo) {
    m_hostTempo = -1.0;
    m_hostBpmParam = m_collector->getParam(CString("plugin.modMain.host-bpm"));
  }
  m_useHostRecording = m_project->getAttrBool("use-host-recording");
  if (m_useHostRecording) {
    m_hostRecording = false;
    m_hostRecParam = m_collector->getParam(CString("plugin.modMain.host-rec"));
  }

  CAudioProcessDefBase* mainDef = nullptr;
  if (CError* e = m_root->findObjectChecked(&mainDef, CString("shared::audio.modMain")))
    return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = mainDef->createProcess(&m_main, m_mainName, &m_processEnv, 0, 0, m_pool, false, false))
    return ZEL_PASS_ERROR(e, g_emptyString);
  CAudioProcessDefBase* outputDef = nullptr;
  if (CError* e = m_root->findObjectChecked(&outputDef, CString("shared::audio.modOutput")))
    return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = outputDef->createProcess(&m_output, m_outputName, &m_processEnv, 0, 0, m_pool, false, false))
    return ZEL_PASS_ERROR(e, g_emptyString);
  m_outputModule = dynamic_cast<CModOutput*>(m_output);
  if (!m_outputModule)
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CAudioWrapper_init_InvalidOutProcessType Output process object "
                     "'shared::audio.modOutput' is not of required 'CModOutput' type.");

  m_winSizeParam = m_collector->getParam(CString("plugin.modMain.main-window-size"));
  updateEditorSize();
  m_uiScaleListener.attach(g_appDataLocal, CString("ui-scale"));
  m_useWindowResizing = m_project->getAttrBool("use-window-resizing");
  if (m_useWindowResizing) {
    onWinSizeParamChanged();
    if (m_winSizeListener) m_winSizeListener->attach(nullptr, 0);
    delete m_winSizeListener;
    m_winSizeListener = new CWinSizeParamListener(this);
    m_winSizeListener->attach(m_collector, int64_t(reinterpret_cast<intptr_t>(m_winSizeParam)));
  }

  m_useSideChain = m_project->getAttrBool("use-sidechain");
  if (m_useSideChain) {
    m_sideChainParam = m_collector->getParam(CString("plugin.modMain.io-params.sidechain"));
    m_sideChainMuteParam = m_collector->getParam(CString("plugin.modMain.io-params.sidechain-mute"));
  }
  m_useRouting = m_project->getAttrBool("use-routing");
  m_useMidSide = false;
  if (m_useRouting) {
    m_useMidSide = m_project->getAttrBool("use-mid-side");
    m_inChannelNamesParam = m_collector->getParam(CString("plugin.modMain.io-params.in-channel-names"));
    m_groupNamesParam = m_collector->getParam(CString("plugin.modMain.io-params.group-names"));
    m_inRoutingParam = m_collector->getParam(CString("plugin.modMain.io-params.in-routing"));
    m_groupingParam = m_collector->getParam(CString("plugin.modMain.io-params.grouping"));
    m_outRoutingParam = m_collector->getParam(CString("plugin.modMain.io-params.out-routing"));
    if (m_useMidSide) m_msPairsParam = m_collector->getParam(CString("plugin.modMain.io-params.ms-pairs"));
  }
  m_useDenorm = m_project->getAttrBool("use-denorm");

  m_registry->setRoutingProvider(this);

  m_inputLink = m_main->createInputLink(0, 0);
  m_main->connectOutput(m_output, 0, 0);

  // A later binding of the same element replaces an earlier one.
  m_hostIndexMap.clear();
  const CArray<CAudioExtParam*>& params = m_extParams->getParams();
  for (int32_t i = 0; i < params.count; ++i) {
    CAudioExtParam* p = params[i];
    p->setHostBridge(this);
    p->setHostIndex(i);
    m_hostIndexMap.findOrInsert(p->getParam())->value.findOrInsert(elementKey(p->getGroup(), p->getElementIndex()))
        ->value = i;
  }
  // The reports the audio thread posts fit storage made now.
  m_collector->reserveNotifications(uint32_t(params.count));

  {
    CUnfairLockGuard guard(m_audioEnv->getLock());
    m_inChannelCount = 1;
    m_outChannelCount = 1;
    m_sideChainCount = 0;
    m_channelChange = true;
  }
  updateOversampling(false);

  const uint64_t nowNs = monotonicRawNs();
  consoleWriteFormat(g_emptyString, "CAudioWrapper init time: %.4f s @ %.4f s", double(nowNs - startNs) * 1e-9,
                     double(nowNs - g_processStartNs) * 1e-9);
  return nullptr;
}

CError* CAudioWrapper::acquirePluginCode() {
  const CString& code = m_project->getAttrString("plugin-code");
  if (code.getLength() != 4)
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CAudioWrapper_acquirePluginCode_PluginCodeError Invalid plug-in code in string '%1'.",
                     code);
  m_pluginCode = code.charAt(0) << 24 | code.charAt(1) << 16 | code.charAt(2) << 8 | code.charAt(3);
  return nullptr;
}

CError* CAudioWrapper::parseVersion() {
  const CString& text = m_project->getAttrString("app-version");
  CStringArray parts;
  text.split(parts, '.', false, true);
  int32_t numbers[3] = {0, 0, 0};
  bool valid = parts.count == 2 || parts.count == 3;
  for (int32_t i = 0; valid && i < parts.count; ++i) {
    numbers[i] = parts[i]->toInt(-1);
    valid = numbers[i] >= 0;
  }
  if (!valid)
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CAudioWrapper_parseVersion_InvalidVersion Invalid version in string '%1'.",
                     text);
  for (int32_t i = 0; i < 3; ++i) m_version[i] = numbers[i];
  return nullptr;
}

void CAudioWrapper::getVersion(int32_t& major, int32_t& minor, int32_t& build) const {
  major = m_version[0];
  minor = m_version[1];
  build = m_version[2];
}

void CAudioWrapper::completeStartup() {
  m_interfaceBase->setDataProvider(this);
  m_programListener.attach(m_registry, 0);
  m_collector->bindParams();
  startProcessing();
  stopProcessing();
  m_started = true;
}

uint32_t CAudioWrapper::getIntChannelCount() { return uint32_t(m_intChannelCount); }

uint32_t CAudioWrapper::getGroupCount() { return uint32_t(m_groupCount); }

uint32_t CAudioWrapper::getInChannelCount() {
  if (!m_audioEnv) return uint32_t(m_inChannelCount);
  CUnfairLockGuard guard(m_audioEnv->getLock());
  if (!m_countsFromBlock && m_layoutInCount > 0) return uint32_t(m_layoutInCount);
  return uint32_t(m_inChannelCount);
}

uint32_t CAudioWrapper::getOutChannelCount() {
  if (!m_audioEnv) return uint32_t(m_outChannelCount);
  CUnfairLockGuard guard(m_audioEnv->getLock());
  if (!m_countsFromBlock && m_layoutOutCount > 0) return uint32_t(m_layoutOutCount);
  return uint32_t(m_outChannelCount);
}

void CAudioWrapper::setLayoutChannelCounts(int32_t inputs, int32_t outputs) {
  bool told = false;
  {
    CUnfairLockGuard guard(m_audioEnv->getLock());
    told = !m_countsFromBlock && (inputs != m_layoutInCount || outputs != m_layoutOutCount);
    m_layoutInCount = std::max(inputs, 0);
    m_layoutOutCount = std::max(outputs, 0);
  }
  if (told && m_interfaceBase) m_interfaceBase->sendUpdateIOChannelCounts(CAudioInterfaceBase::kAll);
}

uint32_t CAudioWrapper::getSideChainChannelCount() {
  if (!m_audioEnv) return uint32_t(m_sideChainCount);
  CUnfairLockGuard guard(m_audioEnv->getLock());
  return uint32_t(m_sideChainCount);
}

double CAudioWrapper::getSampleRate() { return m_audioEnv ? m_audioEnv->getSampleRate() : CAudioEnv::kDefaultSampleRate; }

void CAudioWrapper::setChannelCounts(int32_t inputs, int32_t outputs, int32_t sideChain) {
  inputs = std::max(inputs, 0);
  outputs = std::max(outputs, 0);
  sideChain = std::max(sideChain, 0);
  CUnfairLockGuard guard(m_audioEnv->getLock());
  if (inputs + sideChain != m_inChannelCount || outputs != m_outChannelCount || sideChain != m_sideChainCount)
    m_channelChange = true;
  // From now on the clients hear the block's counts; a difference from the
  // layout's they were told reaches them with the change.
  if (!m_countsFromBlock && (inputs + sideChain != m_layoutInCount || outputs != m_layoutOutCount))
    m_channelChange = true;
  m_countsFromBlock = true;
  m_inChannelCount = inputs + sideChain;
  m_outChannelCount = outputs;
  m_sideChainCount = sideChain;
  if (m_outputModule) m_outputModule->m_hostChannelCount = uint32_t(outputs);
}

void CAudioWrapper::setSampleFormat(const SampleFormat& format) {
  CUnfairLockGuard guard(m_audioEnv->getLock());
  m_format = format;
  if (m_outputModule) {
    m_outputModule->m_sample64 = format.out64;
    m_outputModule->m_interleaved = format.outInterleaved;
    m_outputModule->m_hostChannelCount = uint32_t(m_outChannelCount);
  }
}

void CAudioWrapper::CProgramChangeListener::onUpdate(const CUpdate* update) {
  CAudioWrapper* wrapper = getOwner();
  if (update && update->sender != static_cast<const void*>(wrapper) && wrapper->m_started)
    wrapper->hostProgramChanged(update);
}

void CAudioWrapper::CWinSizeParamListener::onUpdate(const CUpdate*) { getOwner()->onWinSizeParamChanged(); }

void CAudioWrapper::CUIScaleListener::onUpdate(const CUpdate*) { getOwner()->onUIScaleStored(); }

// ===========================================================================
// Host-exposed parameters: the host-index map and edit gestures
// ===========================================================================

int32_t CAudioWrapper::findHostIndex(const CAudioParam* param, int32_t group, int32_t element) const {
  const auto* byParam = m_hostIndexMap.find(param);
  if (!byParam) return -1;
  const auto* byElement = byParam->value.find(elementKey(group, element));
  return byElement ? byElement->value : -1;
}

void CAudioWrapper::beginParamEdit(CAudioParam* param, int32_t group, int32_t element) {
  const int32_t index = findHostIndex(param, group, element);
  if (index >= 0 && m_started) hostBeginEdit(index);
}

void CAudioWrapper::endParamEdit(CAudioParam* param, int32_t group, int32_t element) {
  const int32_t index = findHostIndex(param, group, element);
  if (index >= 0 && m_started) hostEndEdit(index);
}

void CAudioWrapper::applyHostEvent(const CAudioHostParamEvent&) {}

bool CAudioWrapper::applyHostParamEvent(const CAudioHostParamEvent& event, CAudioParamWriteBatch* batch) {
  if (!m_extParams) return true;
  const CArray<CAudioExtParam*>& params = m_extParams->getParams();
  if (event.hostIndex < 0 || event.hostIndex >= params.count) return true;
  CAudioExtParam* param = params[event.hostIndex];
  return batch ? param->trySetNormalizedValue(event.value, *batch) : param->trySetNormalizedValue(event.value);
}

// ===========================================================================
// Block processing
// ===========================================================================

namespace {

// Host output channels the export keeps a written count for; the link and
// port formats carry at most 16 channels each.
constexpr int32_t kMaxHostChannels = 32;

} // namespace

void CAudioWrapper::onPieceProcessed(int32_t, int32_t, bool) {}

// The block's events in offset order, stable (a later value of a parameter
// at the same offset stays later), and without allocating. A host appends
// one sorted queue a parameter, so an already sorted array is common and
// costs one pass; otherwise, in a block of up to kMaxCountedOffsets
// samples, the events are counted by offset and placed through the scratch
// array in one pass (those at or beyond the block's end, which are never
// due, together at the end in the order they came); in longer blocks the
// sorted runs as they stand are merged in pairs through the scratch array,
// pass after pass: one queue a parameter takes log2(parameters) passes.
// The scratch grows in the block the event array grew in, never in a later
// one.
void CAudioWrapper::beginBlockEvents(int32_t n) {
  if (m_eventScratch.capacity < m_events.capacity) m_eventScratch.setCapacity(m_events.capacity);
  CAudioHostParamEvent* e = m_events.data;
  const int32_t count = m_events.count;
  bool sorted = true;
  for (int32_t i = 0; i < count; ++i) {
    e[i].sampleOffset = std::max(e[i].sampleOffset, 0);
    sorted = sorted && (i == 0 || e[i - 1].sampleOffset <= e[i].sampleOffset);
  }
  if (!sorted && n >= 0 && n <= kMaxCountedOffsets) {
    int32_t* at = m_offsetStarts;
    std::fill(at, at + n + 2, 0);
    for (int32_t i = 0; i < count; ++i) ++at[std::min(e[i].sampleOffset, n) + 1];
    for (int32_t k = 1; k <= n + 1; ++k) at[k] += at[k - 1];
    CAudioHostParamEvent* to = m_eventScratch.data;
    for (int32_t i = 0; i < count; ++i) to[at[std::min(e[i].sampleOffset, n)]++] = e[i];
    std::copy(to, to + count, e);
  } else if (!sorted) {
    CAudioHostParamEvent* from = e;
    CAudioHostParamEvent* to = m_eventScratch.data;
    // The end of the sorted run that starts at i.
    auto runEnd = [&from, count](int32_t i) {
      while (++i < count && from[i - 1].sampleOffset <= from[i].sampleOffset) {}
      return i;
    };
    while (runEnd(0) < count) {
      for (int32_t left = 0; left < count;) {
        const int32_t middle = runEnd(left);
        const int32_t right = middle < count ? runEnd(middle) : count;
        int32_t a = left, b = middle, k = left;
        while (a < middle && b < right) to[k++] = from[b].sampleOffset < from[a].sampleOffset ? from[b++] : from[a++];
        while (a < middle) to[k++] = from[a++];
        while (b < right) to[k++] = from[b++];
        left = right;
      }
      std::swap(from, to);
    }
    if (from != e) std::copy(from, from + count, e);
  }
  m_eventCursor = 0;
  m_heldEvents = 0;
  m_blockPosition = 0;
}

// The held events first, then every event due at the block position, in
// order; true when at least one was applied. The held ones go to the front
// of the array, over events already consumed, so nothing grows.
bool CAudioWrapper::eventsDue() const {
  return m_heldEvents > 0 || (m_eventCursor < m_events.count && m_events[m_eventCursor].sampleOffset <= m_blockPosition);
}

bool CAudioWrapper::applyDueEvents() {
  if (!eventsDue()) return false;
  // One notification scope, one lock a parameter and one queue append for
  // all of them; its end hands over what they changed.
  CAudioParamWriteBatch batch(m_collector);
  return applyDueEvents(batch);
}

bool CAudioWrapper::applyDueEvents(CAudioParamWriteBatch& batch) {
  bool applied = false;
  int32_t kept = 0;
  for (int32_t i = 0; i < m_heldEvents; ++i) {
    const CAudioHostParamEvent event = m_events[i];
    if (applyHostParamEvent(event, &batch))
      applied = true;
    else
      m_events[kept++] = event;
  }
  m_heldEvents = kept;
  while (m_eventCursor < m_events.count && m_events[m_eventCursor].sampleOffset <= m_blockPosition) {
    const CAudioHostParamEvent event = m_events[m_eventCursor++];
    if (event.type == CAudioHostParamEvent::kParamChange) {
      // A later value of a held parameter must not overtake it; both are
      // due now, so the held event carries the later value.
      int32_t h = 0;
      while (h < m_heldEvents && m_events[h].hostIndex != event.hostIndex) ++h;
      if (h < m_heldEvents)
        m_events[h].value = event.value;
      else if (applyHostParamEvent(event, &batch))
        applied = true;
      else
        m_events[m_heldEvents++] = event;
    } else if (event.type == CAudioHostParamEvent::kOther) {
      // Whatever it writes queues after the writes before it.
      batch.flush();
      applyHostEvent(event);
      applied = true;
    }
  }
  return applied;
}

// Events never reached are dropped; the held ones wait at offset 0 of the
// next block, ahead of its own events.
void CAudioWrapper::endBlockEvents() {
  for (int32_t i = 0; i < m_heldEvents; ++i) m_events[i].sampleOffset = 0;
  m_events.count = m_heldEvents;
  m_carriedEvents = m_heldEvents;
  m_heldEvents = 0;
  m_eventCursor = 0;
}

void CAudioWrapper::advanceClock(int32_t samples) {
  CUnfairLockGuard lock(m_audioEnv->getLock());
  m_audioEnv->setClockLocked(m_audioEnv->getClockLocked() + samples / m_audioEnv->getSampleRateLocked());
}

void CAudioWrapper::processBlock(const void* const* inputs, void* const* outputs, int32_t n) {
  if (!m_main || !m_outputModule || !m_inputLink) {
    m_events.count = 0;
    return;
  }
  CFloatModeGuard guard;
  retryPendingWrites();
  const uint32_t latency = m_audioEnv->getLatency();
  if (n <= 0) {
    // Nothing is processed and the block's events go; held ones still wait.
    m_events.count = std::min(m_events.count, m_carriedEvents);
    m_collector->deliverDeferredUpdates();
    return;
  }
  beginBlockEvents(n);
  if (recordPieces(n)) {
    processRecordedPieces(inputs, outputs, n);
  } else {
    processPieceLoop(inputs, outputs, n);
  }
  if (m_audioEnv->getLatency() != latency) reportLatencyChange();
  endBlockEvents();
  m_collector->deliverDeferredUpdates();
}

void CAudioWrapper::processPieceLoop(const void* const* inputs, void* const* outputs, int32_t n) {
  for (int32_t remaining = n; remaining > 0;) {
    int32_t piece = std::min(remaining, kMaxPiece);
    const bool first = m_blockPosition == 0;
    const bool applied = applyDueEvents();
    if (m_eventCursor < m_events.count)
      piece = std::min(piece, m_events[m_eventCursor].sampleOffset - m_blockPosition);
    const bool exchanged = first || applied;
    if (exchanged) exchangeParams(first, piece);
    importPiece(inputs, piece, m_blockPosition);
    m_main->process();
    exportHostBuffers(m_outputModule, outputs, piece, m_blockPosition);
    onPieceProcessed(m_blockPosition, piece, exchanged);
    m_blockPosition += piece;
    remaining -= piece;
    advanceClock(piece);
  }
}

bool CAudioWrapper::recordPieces(int32_t n) {
  // The events are in offset order: each new offset inside the block cuts it.
  int32_t cuts = 0;
  for (int32_t i = 0; i < m_events.count; ++i) {
    const CAudioHostParamEvent& e = m_events[i];
    if (e.sampleOffset <= 0 || e.sampleOffset >= n) continue;
    // Whatever it runs runs between the pieces.
    if (e.type == CAudioHostParamEvent::kOther) return false;
    if (i == 0 || m_events[i - 1].sampleOffset != e.sampleOffset) ++cuts;
  }
  if (cuts == 0 || n > CAudioBlockSchedule::kMaxLength ||
      cuts + (n + kMaxPiece - 1) / kMaxPiece > CAudioBlockSchedule::kMaxPieces)
    return false;
  CAudioBlockSchedule& s = m_schedule;
  s.paramCount = 0;
  s.savedCount = 0;
  s.entryCount = 0;
  s.leftAtEnd = 0;
  bool fits = true;
  int32_t k = 0;
  // Nothing runs between the pieces here: their writes hold each
  // parameter's lock once.
  CAudioParamWriteBatch batch(m_collector);
  for (int32_t remaining = n; remaining > 0; ++k) {
    int32_t piece = std::min(remaining, kMaxPiece);
    const bool first = k == 0;
    const bool applied = eventsDue() && applyDueEvents(batch);
    batch.handOverChanges();
    if (m_eventCursor < m_events.count)
      piece = std::min(piece, m_events[m_eventCursor].sampleOffset - m_blockPosition);
    s.offsets[k] = m_blockPosition;
    s.changes[k] = nullptr;
    s.firstEntry[k] = s.entryCount;
    m_pieceExchanged[k] = first || applied;
    if (first) {
      exchangeParams(true, piece);
    } else if (applied) {
      {
        CUnfairLockGuard lock(m_audioEnv->getLock());
        s.changes[k] = m_collector->takeAudioQueueLocked();
      }
      if (fits && s.changes[k]) fits = CAudioParamCollector::scheduleChanges(*s.changes[k], s);
    }
    m_blockPosition += piece;
    remaining -= piece;
  }
  s.offsets[k] = n;
  s.firstEntry[k] = s.entryCount;
  s.pieceCount = k;
  m_scheduleFits = fits;
  return true;
}

void CAudioWrapper::processRecordedPieces(const void* const* inputs, void* const* outputs, int32_t n) {
  CAudioBlockSchedule& s = m_schedule;
  if (m_scheduleFits) {
    importBlock(inputs, n);
    s.active = true;
    m_main->process();
    s.active = false;
    exportHostBuffers(m_outputModule, outputs, n, 0);
    CAudioParamCollector::finishScheduledChanges(s);
  }
  for (int32_t k = 0; k < s.pieceCount; ++k) {
    const int32_t offset = s.offsets[k];
    const int32_t piece = s.pieceLength(k);
    if (!m_scheduleFits) {
      CAudioParamCollector::applyAndFreeAudioQueue(s.changes[k]);
      s.changes[k] = nullptr;
      importPiece(inputs, piece, offset);
      m_main->process();
      exportHostBuffers(m_outputModule, outputs, piece, offset);
    }
    onPieceProcessed(offset, piece, m_pieceExchanged[k]);
    advanceClock(piece);
  }
  s.pieceCount = 0;
}

void CAudioWrapper::exchangeParams(bool first, int32_t pieceLength) {
  CAudioVizSourceChanges* listens = nullptr;
  bool reassign = false;
  CAudioParamChangeList* changes;
  {
    CUnfairLockGuard lock(m_audioEnv->getLock());
    if (first) {
      m_audioEnv->setPieceEndTimeLocked(pieceLength / m_audioEnv->getSampleRateLocked() +
                                        m_audioEnv->getClockLocked());
      m_audioEnv->setVizRateLocked(m_audioEnv->getPendingVizRateLocked());
      if (m_vizCollector) m_vizCollector->takeBlockChangesLocked(listens, reassign);
    }
    changes = m_collector->takeAudioQueueLocked();
  }
  if (first && m_vizCollector) m_vizCollector->processBlock(listens, reassign);
  CAudioParamCollector::applyAndFreeAudioQueue(changes);
}

void CAudioWrapper::importPiece(const void* const* inputs, int32_t n, int32_t offset) {
  int32_t inCount, sideChain;
  {
    CUnfairLockGuard lock(m_audioEnv->getLock());
    inCount = m_inChannelCount;
    sideChain = m_sideChainCount;
  }
  const int32_t mainCount = inCount - sideChain;
  importHostBuffers(inputs, n, offset, m_format.inInterleaved, m_format.in64, 0, mainCount);
  if (sideChain > 0)
    importHostBuffers(m_sideChainBuffers, n, offset, m_format.scInterleaved, m_format.sc64, mainCount, sideChain);
}

void CAudioWrapper::importBlock(const void* const* inputs, int32_t n) {
  int32_t inCount, sideChain;
  {
    CUnfairLockGuard lock(m_audioEnv->getLock());
    inCount = m_inChannelCount;
    sideChain = m_sideChainCount;
  }
  const int32_t mainCount = inCount - sideChain;
  double* blocks[CAudioProcessLink::kMaxEntries] = {};
  for (int32_t slot = 0; slot < inCount && slot < int32_t(CAudioProcessLink::kMaxEntries); ++slot) {
    if (slot < 0 || !m_inputLink->slots[slot]) continue;
    blocks[slot] = allocAudioBuffer(m_pool, n * int32_t(sizeof(double)));
    CAudioChannelEntry* entry = m_inputLink->slots[slot];
    releasePooledRef(entry->buffer);
    entry->buffer = blocks[slot];
  }
  // The noise is drawn piece by piece, channel after channel; without it
  // each channel is read whole.
  const int32_t parts = m_useDenorm ? m_schedule.pieceCount : 1;
  for (int32_t k = 0; k < parts; ++k) {
    const int32_t offset = m_schedule.offsets[k];
    const int32_t piece = m_useDenorm ? m_schedule.pieceLength(k) : n;
    for (int32_t c = 0; c < mainCount; ++c)
      if (c < int32_t(CAudioProcessLink::kMaxEntries) && blocks[c])
        readHostChannel(inputs, c, mainCount, m_format.inInterleaved, m_format.in64, blocks[c] + offset, piece, offset);
    for (int32_t c = 0; c < sideChain; ++c) {
      const int32_t slot = mainCount + c;
      if (slot >= 0 && slot < int32_t(CAudioProcessLink::kMaxEntries) && blocks[slot])
        readHostChannel(m_sideChainBuffers, c, sideChain, m_format.scInterleaved, m_format.sc64, blocks[slot] + offset,
                        piece, offset);
    }
  }
  m_inputLink->blockLength = uint32_t(n);
}

void CAudioWrapper::importHostBuffers(const void* const* buffers, int32_t n, int32_t offset, bool interleaved,
                                      bool sample64, int32_t firstChannel, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    const int32_t slot = firstChannel + k;
    if (slot < 0 || slot >= int32_t(CAudioProcessLink::kMaxEntries) || !m_inputLink->slots[slot]) continue;
    double* b = allocAudioBuffer(m_pool, n * int32_t(sizeof(double)));
    readHostChannel(buffers, k, count, interleaved, sample64, b, n, offset);
    CAudioChannelEntry* entry = m_inputLink->slots[slot];
    releasePooledRef(entry->buffer);
    entry->buffer = b;
  }
  m_inputLink->blockLength = uint32_t(n);
}

void CAudioWrapper::readHostChannel(const void* const* buffers, int32_t k, int32_t count, bool interleaved,
                                    bool sample64, double* b, int32_t n, int32_t offset) {
  const bool noise = m_useDenorm;
  const void* source = buffers ? buffers[interleaved ? 0 : k] : nullptr;
  if (!source) {
    if (noise)
      fillAntiDenormalNoise(m_noise, b, n);
    else
      std::memset(b, 0, size_t(n) * sizeof(double));
  } else if (!interleaved || count == 1) {
    if (sample64) {
      const double* s = static_cast<const double*>(source) + offset;
      if (noise)
        addAntiDenormalNoise(m_noise, s, b, n);
      else
        std::memcpy(b, s, size_t(n) * sizeof(double));
    } else {
      const float* s = static_cast<const float*>(source) + offset;
      if (noise)
        convertAddAntiDenormalNoise(m_noise, s, b, n);
      else
        for (int32_t i = 0; i < n; ++i) b[i] = s[i];
    }
  } else {
    const size_t stride = size_t(count);
    const size_t at = size_t(offset) * stride + size_t(k);
    if (sample64) {
      const double* s = static_cast<const double*>(source) + at;
      for (int32_t i = 0; i < n; ++i) b[i] = s[size_t(i) * stride];
    } else {
      const float* s = static_cast<const float*>(source) + at;
      for (int32_t i = 0; i < n; ++i) b[i] = s[size_t(i) * stride];
    }
    if (noise) addAntiDenormalNoise(m_noise, b, b, n);
  }
}

void CAudioWrapper::exportHostBuffers(CModOutput* output, void* const* buffers, int32_t n, int32_t offset) {
  const int32_t outCount = int32_t(output->m_hostChannelCount);
  const bool sample64 = output->m_sample64;
  const bool interleaved = output->m_interleaved;
  // Where channel c goes: per channel its own pointer from sample 0, interleaved
  // the one pointer from element c, every outCount-th element.
  auto target = [&](int32_t c, size_t& stride) -> void* {
    if (!buffers) return nullptr;
    if (!interleaved) {
      stride = 1;
      return buffers[c];
    }
    stride = size_t(outCount);
    void* all = buffers[0];
    if (!all) return nullptr;
    return sample64 ? static_cast<void*>(static_cast<double*>(all) + c) : static_cast<void*>(static_cast<float*>(all) + c);
  };
  int32_t written[kMaxHostChannels] = {};
  output->gatherInputs();
  if (const CAudioProcessPort* port = output->findPort(0)) {
    const int32_t length = int32_t(output->getBlockLength());
    for (uint32_t i = 0; i < port->slotCount; ++i) {
      const int32_t c = int32_t(port->entries[i].channel & 15);
      const double* b = port->slots[i] ? port->slots[i]->buffer : nullptr;
      if (c >= outCount || c >= kMaxHostChannels || !b) continue;
      const int32_t k = std::min(length, n - written[c]);
      size_t stride = 1;
      void* to = target(c, stride);
      if (k <= 0 || !to) continue;
      const size_t start = size_t(offset + written[c]) * stride;
      if (sample64) {
        double* d = static_cast<double*>(to) + start;
        if (stride == 1)
          std::memcpy(d, b, size_t(k) * sizeof(double));
        else
          for (int32_t s = 0; s < k; ++s) d[size_t(s) * stride] = b[s];
      } else {
        float* d = static_cast<float*>(to) + start;
        for (int32_t s = 0; s < k; ++s) d[size_t(s) * stride] = float(b[s]);
      }
      written[c] += k;
    }
  }
  output->releaseInputs();
  for (int32_t c = 0; c < outCount; ++c) {
    const int32_t from = c < kMaxHostChannels ? written[c] : 0;
    size_t stride = 1;
    void* to = target(c, stride);
    if (!to || from >= n) continue;
    for (size_t s = size_t(offset + from); s < size_t(offset + n); ++s) {
      if (sample64)
        static_cast<double*>(to)[s * stride] = 0.0;
      else
        static_cast<float*>(to)[s * stride] = 0.0f;
    }
  }
}

void CAudioWrapper::applyChannelCounts() {
  double rate;
  int32_t inCount;
  {
    CUnfairLockGuard lock(m_audioEnv->getLock());
    if (!m_channelChange) return;
    m_channelChange = false;
    rate = m_audioEnv->getSampleRateLocked();
    inCount = m_inChannelCount;
  }
  if (m_interfaceBase) m_interfaceBase->sendUpdateIOChannelCounts(CAudioInterfaceBase::kAll);
  if (!m_inputLink) return;
  CAudioChannelEntry format[CAudioProcessLink::kMaxEntries] = {};
  const uint32_t count = uint32_t(std::clamp(inCount, 0, int32_t(CAudioProcessLink::kMaxEntries)));
  for (uint32_t c = 0; c < count; ++c) format[c].channel = c;
  m_inputLink->copyFormat(rate, format, count);
}

void CAudioWrapper::settleGraph() {
  if (!m_main || !m_outputModule || !m_inputLink) return;
  retryPendingWrites();
  applyChannelCounts();
  const uint32_t latency = m_audioEnv->getLatency();
  beginBlockEvents(1);
  applyDueEvents();
  exchangeParams(true, 1);
  int32_t inCount;
  {
    CUnfairLockGuard lock(m_audioEnv->getLock());
    inCount = m_inChannelCount;
  }
  for (int32_t c = 0; c < inCount && c < int32_t(CAudioProcessLink::kMaxEntries); ++c) {
    CAudioChannelEntry* entry = m_inputLink->slots[c];
    if (!entry) continue;
    double* b = allocAudioBuffer(m_pool, CTALVOBuffer::kClassBytes);
    b[0] = 0.0;
    releasePooledRef(entry->buffer);
    entry->buffer = b;
  }
  m_inputLink->blockLength = 1;
  m_main->process();
  m_outputModule->gatherInputs();
  m_outputModule->releaseInputs();
  advanceClock(1);
  if (m_audioEnv->getLatency() != latency) reportLatencyChange();
  endBlockEvents();
  m_collector->deliverDeferredUpdates();
}

void CAudioWrapper::startProcessing() {
  if (!m_audioEnv) return;
  CFloatModeGuard guard;
  {
    CUnfairLockGuard lock(m_audioEnv->getLock());
    if (m_audioEnv->isProcessingLocked()) return;
    m_audioEnv->setProcessingLocked(true);
  }
  if (m_interfaceBase) {
    m_interfaceBase->sendStartViz(CAudioInterfaceBase::kAll);
    if (!m_vizAlwaysActive) m_interfaceBase->sendClearClient();
  }
  settleGraph();
}

void CAudioWrapper::stopProcessing() {
  if (!m_audioEnv) return;
  CFloatModeGuard guard;
  {
    CUnfairLockGuard lock(m_audioEnv->getLock());
    if (!m_audioEnv->isProcessingLocked()) return;
    m_audioEnv->setProcessingLocked(false);
  }
  settleGraph();
  if (m_main) m_main->reset();
  if (m_output) m_output->reset();
  if (m_interfaceBase && !m_vizAlwaysActive) m_interfaceBase->sendStopViz(CAudioInterfaceBase::kAll);
  if (m_vizCollector) m_vizCollector->clearVizData();
  if (m_interfaceBase && m_vizAlwaysActive) m_interfaceBase->sendClearClient();
}

// ===========================================================================
// Channel configuration and routing
// ===========================================================================

namespace {

constexpr int32_t kRoutingGroups = 8;

// A routing value: the stored element of group 0, else its default, rounded
// half away from zero. Under the parameter's guard.
int32_t routingValue(CAudioParam* param, int32_t element) {
  return roundSaturated<int32_t>(param->getValues().getValue(0, element, 0));
}

// The text of element `element` of group 0 of a string parameter, by the
// same read rule. Under the parameter's guard.
const CString& routingText(CAudioParam* param, int32_t element) {
  const CAudioParamStorage& values = param->getValues();
  return values.data.getString(roundSaturated<int32_t>(values.getValue(0, element, 0)));
}

bool sameText(const CString& a, const CString& b) { return a.getLength() == b.getLength() && a.compare(b) == 0; }

bool isDefaultGroupName(const CString& name, int32_t group) {
  if (group == 0) {
    for (const char* text : {"1", "G1", "G-1", "MONO", "STEREO", "ALL CH", "MULTI"})
      if (name.equals(text)) return true;
    return false;
  }
  const CString number = CString::fromInt(group + 1);
  return sameText(name, number) || sameText(name, CString("G") + number) || sameText(name, CString("G-") + number);
}

// Writes n values (or, with texts, n string items) to group 0 from element 0.
void writeRoutingBlock(CAudioParam* param, CAudioParamLockGuard* guard, const double* values, const CString* const* texts,
                       int32_t n, const void* originator, const CAudioParamChangeContext& context) {
  if (n <= 0) return;
  CAudioParamData data;
  CArray<double> ids;
  if (texts) {
    ids.setCapacity(uint32_t(n));
    for (int32_t i = 0; i < n; ++i) ids.add(double(data.addString(*texts[i])));
    values = ids.begin();
  }
  CAudioParamValueBlock block;
  block.group = 0;
  block.first = 0;
  block.count = n;
  block.format = param->getValues().format;
  block.values = values;
  block.data = texts ? &data : nullptr;
  block.originator = originator;
  param->setValues(block, guard, context);
}

} // namespace

bool CAudioWrapper::updateChannelConfig(bool force, CAudioParamUndoData* undo, CAudioParamChangeList* changes,
                                        bool tryOnly) {
  if (force)
    m_routingConfigured.store(true, std::memory_order_release);
  else if (!m_routingConfigured.load(std::memory_order_acquire))
    return true;
  if (!m_useRouting) return true;

  // The audio thread waits on nothing: a busy mutex or parameter lock leaves
  // the whole update pending, with nothing written.
  std::unique_lock<std::recursive_mutex> config(m_configMutex, std::defer_lock);
  if (tryOnly) {
    if (!config.try_lock()) {
      m_pendingChannelConfig.store(true, std::memory_order_release);
      return false;
    }
  } else {
    config.lock();
  }

  CAudioParam* params[8] = {m_inChannelNamesParam, m_groupNamesParam, m_inRoutingParam, m_groupingParam,
                            m_outRoutingParam};
  int32_t count = 5;
  if (m_useMidSide) params[count++] = m_msPairsParam;
  CAudioParam* const* sideChain = params + count;
  if (m_useSideChain) {
    params[count++] = m_sideChainParam;
    params[count++] = m_sideChainMuteParam;
  }
  std::optional<CAudioParamLockGuard> guards[8];
  for (int32_t i = 0; i < count; ++i) {
    if (!params[i]) return true;
    if (tryOnly) {
      guards[i].emplace(params[i], std::try_to_lock);
      if (!guards[i]->isHeld()) {
        m_pendingChannelConfig.store(true, std::memory_order_release);
        return false;
      }
    } else {
      guards[i].emplace(params[i], nullptr);
    }
  }
  m_pendingChannelConfig.store(false, std::memory_order_relaxed);

  for (int32_t i = 0; i < count; ++i) {
    const CAudioParamStorage& values = params[i]->getValues();
    const uint32_t kind = i < 2 ? CAudioParamDataItem::kTypeString : CAudioParamDataItem::kTypeFloat;
    if (!values.formatted || values.format.dataType != kind || values.format.elementSize != 1) return true;
  }

  const int32_t n = m_intChannelCount;
  CAudioParam* scParam = m_useSideChain ? sideChain[0] : nullptr;
  CAudioParam* muteParam = m_useSideChain ? sideChain[1] : nullptr;

  // The routing must still hold a pattern this wrapper writes.
  if (m_useMidSide)
    for (int32_t i = 0; i < n; ++i)
      if (routingValue(m_msPairsParam, i) != 0) return true;
  for (int32_t g = 0; g < kRoutingGroups; ++g)
    if (!isDefaultGroupName(routingText(m_groupNamesParam, g), g)) return true;
  int32_t runLength = 0, runFirst = -1, runLast = -1;
  if (m_useSideChain) {
    for (int32_t i = 0; i < n; ++i) {
      if (routingValue(muteParam, i) == 0) continue;
      ++runLength;
      if (runFirst < 0) runFirst = i;
      runLast = i;
    }
    if (runLength > 0) {
      if (runLast - runFirst + 1 != runLength || !m_hostLayoutKnown) return true;
    } else {
      for (int32_t i = 0; i < n; ++i)
        if (routingValue(scParam, i) != i) return true;
    }
  }
  int32_t routed = n, expected = 1;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t in = routingValue(m_inRoutingParam, i);
    if (in == expected && expected != 0) {
      ++expected;
    } else if (in == 0) {
      if (expected != 0) routed = i;
      expected = 0;
    } else {
      return true;
    }
    const int32_t out = routingValue(m_outRoutingParam, i);
    const bool inRun = runLength > 0 && i >= runFirst && i <= runLast;
    if (out != in && !(inRun && out == 0)) return true;
  }
  for (int32_t i = 0; i < n; ++i)
    if (routingValue(m_groupingParam, i) != (i < routed ? 0 : i / 2)) return true;
  if (runLength > 0) {
    if (runFirst != routed - runLength) return true;
    for (int32_t i = 0; i <= runLast; ++i) {
      int32_t want = i;
      if (i < runFirst) want = runLength == 1 ? runFirst : (i < runLength ? runFirst + i : i);
      if (routingValue(scParam, i) != want) return true;
    }
  }

  const int32_t nIn = m_inputLabels.count;
  const int32_t nSc = m_sideChainLabels.count;
  if (nIn == 0) return true;
  // The audio thread's writes leave the listeners' updates pending.
  writeChannelConfig(nIn, nSc, {undo, changes, 0, uint8_t(tryOnly ? 1 : 0)}, guards);
  return true;
}

void CAudioWrapper::writeChannelConfig(int32_t nIn, int32_t nSc, const CAudioParamChangeContext& context,
                                       std::optional<CAudioParamLockGuard>* guards) {
  const int32_t n = m_intChannelCount;
  const int32_t total = nIn + nSc;
  const int32_t scIndex = m_useMidSide ? 6 : 5;

  CArray<const CString*> texts;
  collectLabels(texts);
  writeRoutingBlock(m_inChannelNamesParam, &*guards[0], nullptr, texts.begin(), total, this, context);

  CString names[kRoutingGroups];
  names[0] = nIn == 2 ? "STEREO" : nIn == 1 ? "MONO" : "MULTI";
  for (int32_t g = 1; g < kRoutingGroups; ++g) names[g] = CString("G-") + CString::fromInt(g + 1);
  const CString* nameTexts[kRoutingGroups];
  for (int32_t g = 0; g < kRoutingGroups; ++g) nameTexts[g] = &names[g];
  writeRoutingBlock(m_groupNamesParam, &*guards[1], nullptr, nameTexts, kRoutingGroups, this, context);

  double values[16];
  for (int32_t i = 0; i < n; ++i) values[i] = i < total ? i + 1 : 0;
  writeRoutingBlock(m_inRoutingParam, &*guards[2], values, nullptr, n, this, context);

  int32_t runFirst = -1, runLast = -1;
  if (m_useSideChain) {
    double mutes[16];
    if (!m_hostLayoutKnown || nSc == 0 || nIn >= n) {
      for (int32_t i = 0; i < n; ++i) {
        values[i] = i;
        mutes[i] = 0;
      }
    } else {
      const int32_t t = std::min(total, n);
      const int32_t m = t - nIn;
      for (int32_t i = 0; i < n; ++i) {
        if (i < nIn)
          values[i] = m == 1 ? nIn : (i < m ? nIn + i : i);
        else
          values[i] = i < t ? i : 0;
        mutes[i] = i >= nIn && i < t ? 1 : 0;
      }
      runFirst = nIn;
      runLast = t - 1;
    }
    writeRoutingBlock(m_sideChainParam, &*guards[scIndex], values, nullptr, n, this, context);
    writeRoutingBlock(m_sideChainMuteParam, &*guards[scIndex + 1], mutes, nullptr, n, this, context);
  }

  for (int32_t i = 0; i < n; ++i) values[i] = i >= total || (i >= runFirst && i <= runLast) ? 0 : i + 1;
  writeRoutingBlock(m_outRoutingParam, &*guards[4], values, nullptr, n, this, context);
  for (int32_t i = 0; i < n; ++i) values[i] = i < total ? 0 : i / 2;
  writeRoutingBlock(m_groupingParam, &*guards[3], values, nullptr, n, this, context);
}

void CAudioWrapper::collectLabels(CArray<const CString*>& out) const {
  out.setCapacity(uint32_t(m_inputLabels.count + m_sideChainLabels.count));
  for (const CString* label : m_inputLabels) out.add(label ? label : &g_emptyString);
  for (const CString* label : m_sideChainLabels) out.add(label ? label : &g_emptyString);
}

void CAudioWrapper::resetRouting(CAudioParamUndoData* undo, CAudioParamChangeList* changes) {
  std::lock_guard<std::recursive_mutex> config(m_configMutex);
  updateChannelConfig(false, undo, changes);
}

void CAudioWrapper::importChannelLabels() {
  CAudioParam* param = m_inChannelNamesParam;
  if (!param || !m_interfaceBase) return;
  // The configuration mutex before the parameter lock, the order every
  // configuration path takes them in.
  std::lock_guard<std::recursive_mutex> config(m_configMutex);
  CAudioParamUndoData* undo = nullptr;
  {
    CAudioParamLockGuard guard(param, nullptr);
    const CAudioParamStorage& values = param->getValues();
    if (!values.formatted || values.format.dataType != CAudioParamDataItem::kTypeString ||
        values.format.elementSize != 1)
      return;
    CArray<const CString*> texts;
    collectLabels(texts);
    bool same = true;
    for (int32_t i = 0; same && i < texts.count; ++i) same = sameText(routingText(param, i), *texts[i]);
    if (texts.count == 0 || same) return;
    undo = new CAudioParamUndoData();
    undo->name = "Channel label import";
    writeRoutingBlock(param, &guard, nullptr, texts.begin(), texts.count, this, {undo, nullptr, 0});
  }
  // Submitted outside the parameter lock: the undo lock comes first.
  m_interfaceBase->submitUndoData(undo);
}

// ===========================================================================
// Host state, oversampling, latency and window size
// ===========================================================================

CAudioParam* CAudioWrapper::slotParam(HostSlot slot) const {
  switch (slot) {
  case kSlotOversampling: return m_hostOversamplingParam;
  case kSlotOffline: return m_hostOfflineParam;
  case kSlotLatency: return m_hostLatencyParam;
  case kSlotBpm: return m_hostBpmParam;
  case kSlotRec: return m_hostRecParam;
  default: return nullptr;
  }
}

void CAudioWrapper::writeHostValue(HostSlot slot, double value, bool tryOnly) {
  CAudioParam* param = slotParam(slot);
  if (!param) return;
  PendingWrite& pending = m_pendingWrites[slot];
  if (tryOnly) {
    CAudioParamLockGuard guard(param, std::try_to_lock);
    if (!guard.isHeld()) {
      pending.value.store(value, std::memory_order_relaxed);
      pending.pending.store(true, std::memory_order_release);
      return;
    }
    pending.pending.store(false, std::memory_order_relaxed);
    CAudioParamChangeContext context;
    context.deferred = 1;
    param->setValue(0, nullptr, &guard, value, context);
    return;
  }
  // A waiting write supersedes whatever the audio thread left pending.
  pending.pending.store(false, std::memory_order_relaxed);
  CAudioParamLockGuard guard(param, nullptr);
  param->setValue(0, nullptr, &guard, value);
}

void CAudioWrapper::retryPendingWrites() {
  for (int32_t s = 0; s < kSlotCount; ++s) {
    PendingWrite& pending = m_pendingWrites[s];
    if (pending.pending.load(std::memory_order_acquire))
      writeHostValue(HostSlot(s), pending.value.load(std::memory_order_relaxed), true);
  }
  if (m_pendingChannelConfig.load(std::memory_order_acquire)) updateChannelConfig(true, nullptr, nullptr, true);
}

bool CAudioWrapper::setSampleRate(double rate) {
  if (!std::isfinite(rate) || rate <= 0.0) return false;
  bool changed = false;
  {
    CUnfairLockGuard guard(m_audioEnv->getLock());
    if (m_audioEnv->getSampleRateLocked() != rate) {
      m_audioEnv->setSampleRateLocked(rate);
      m_channelChange = true;
      changed = true;
    }
  }
  if (changed && m_interfaceBase) m_interfaceBase->sendUpdateSampleRate(CAudioInterfaceBase::kAll);
  return true;
}

void CAudioWrapper::setOfflineMode(bool offline) { applyOfflineMode(offline, false); }

void CAudioWrapper::trySetOfflineMode(bool offline) { applyOfflineMode(offline, true); }

void CAudioWrapper::applyOfflineMode(bool offline, bool tryOnly) {
  if (offline == m_offline) return;
  m_offline = offline;
  writeHostValue(kSlotOffline, offline ? 1.0 : 0.0, tryOnly);
  applyOversampling(offline, !tryOnly, tryOnly);
}

void CAudioWrapper::setHostTempo(double tempo) { applyHostTempo(tempo, false); }

void CAudioWrapper::trySetHostTempo(double tempo) { applyHostTempo(tempo, true); }

void CAudioWrapper::applyHostTempo(double tempo, bool tryOnly) {
  // A tempo that is not a number never reaches the parameter.
  if (!m_useHostTempo || !std::isfinite(tempo) || tempo == m_hostTempo) return;
  m_hostTempo = tempo;
  writeHostValue(kSlotBpm, tempo, tryOnly);
}

void CAudioWrapper::setHostRecording(bool recording) {
  if (!m_useHostRecording || recording == m_hostRecording) return;
  m_hostRecording = recording;
  writeHostValue(kSlotRec, recording ? 1.0 : 0.0, false);
}

void CAudioWrapper::setHostTrackName(const CString& name) {
  if (!m_hostTrackNameParam) return;
  CAudioParamLockGuard guard(m_hostTrackNameParam, nullptr);
  const CString current = m_hostTrackNameParam->getString(0, 0);
  if (current.getLength() == name.getLength() && current.compare(name) == 0) return;
  if (CError* e = m_hostTrackNameParam->setString(0, 0, name, this, &guard, {})) {
    printError(e);
    delete e;
  }
}

void CAudioWrapper::reportLatencyChange() {
  // Called from the block processing: the write never waits.
  m_latencyAcknowledged.store(false, std::memory_order_relaxed);
  writeHostValue(kSlotLatency, 1.0, true);
}

void CAudioWrapper::acknowledgeLatency() {
  if (m_latencyAcknowledged.exchange(true, std::memory_order_relaxed)) return;
  writeHostValue(kSlotLatency, 0.0, false);
}

void CAudioWrapper::updateOversampling(bool offline) { applyOversampling(offline, true, false); }

void CAudioWrapper::applyOversampling(bool offline, bool readSettings, bool tryOnly) {
  int32_t mode = m_rtOversampling - 1;
  if (offline) {
    // The stores are read on the waiting path only: the audio thread does no
    // file work and takes the values the last read kept.
    if (readSettings) {
      const CString level =
          g_appDataGroup ? g_appDataGroup->readString(CString("oversampling-level"), CString("1")) : CString("1");
      const CString force = g_appDataLocal
                                ? g_appDataLocal->readString(CString("force-auto-oversampling"), CString("0"))
                                : CString("0");
      m_oversamplingLevelSetting.store(level.toInt(1), std::memory_order_relaxed);
      m_forceAutoOversamplingSetting.store(force.toBool(false), std::memory_order_relaxed);
    }
    int32_t level = m_oversamplingLevelSetting.load(std::memory_order_relaxed);
    const double rate = getSampleRate();
    if (rate < 72000.0)
      level = level < INT32_MAX ? level + 1 : level;
    else if (rate >= 144000.0)
      level = level > INT32_MIN ? level - 1 : level;
    level = std::clamp(level, 0, 3);
    mode = m_forceAutoOversamplingSetting.load(std::memory_order_relaxed) ? -level : level;
  }
  if (mode == m_oversamplingMode) return;
  m_oversamplingMode = mode;
  writeHostValue(kSlotOversampling, double(mode), tryOnly);
}

double CAudioWrapper::readUIScale() {
  const CString text = g_appDataLocal ? g_appDataLocal->readString(CString("ui-scale"), CString("1.0")) : CString("1.0");
  bool ok = false;
  const double scale = text.toDouble(&ok);
  if (!ok || std::isnan(scale)) {
    consoleWriteFormat(g_emptyString, "ui-scale '%s' is no number: 1.0 is used", text.narrowCopy().getText());
    return 1.0;
  }
  // Beyond these a window divides by zero or outgrows every screen.
  const double bounded = std::clamp(scale, kMinUIScale, kMaxUIScale);
  if (bounded != scale)
    consoleWriteFormat(g_emptyString, "ui-scale %g is out of range: %g is used", scale, bounded);
  return bounded;
}

bool CAudioWrapper::computeEditorSize(double scale, int32_t& width, int32_t& height, bool withoutValues) {
  double w = 400.0, h = 300.0;
  bool hasValues = false;
  if (m_winSizeParam) {
    CAudioParamLockGuard guard(m_winSizeParam, nullptr);
    hasValues = m_winSizeParam->getValues().formatted != 0;
    if (hasValues) {
      w = m_winSizeParam->getValue(0, 0);
      h = m_winSizeParam->getValue(0, 1);
    }
  }
  if (!hasValues && !withoutValues) return false;
  width = roundSaturated<int32_t>(w * scale);
  height = roundSaturated<int32_t>(h * scale);
  int32_t minWidth = 0, minHeight = 0;
  if (getMinWindowSizeAt(scale, minWidth, minHeight)) {
    width = std::max(width, minWidth);
    height = std::max(height, minHeight);
  }
  return true;
}

bool CAudioWrapper::getMinWindowSizeAt(double scale, int32_t& width, int32_t& height) const {
  if (!m_project) return false;
  const int32_t minWidth = m_project->getAttrInt("min-window-width");
  const int32_t minHeight = m_project->getAttrInt("min-window-height");
  if (minWidth < 1 || minHeight < 1) return false;
  width = roundSaturated<int32_t>(minWidth * scale);
  height = roundSaturated<int32_t>(minHeight * scale);
  return true;
}

void CAudioWrapper::updateEditorSize() {
  m_uiScale = readUIScale();
  int32_t width = 0, height = 0;
  computeEditorSize(m_uiScale, width, height, true);
  m_editorWidth = width;
  m_editorHeight = height;
}

void CAudioWrapper::onUIScaleStored() {
  const int32_t width = m_editorWidth, height = m_editorHeight;
  updateEditorSize();
  if (m_started && (width != m_editorWidth || height != m_editorHeight)) requestHostResize();
}

void CAudioWrapper::onWinSizeParamChanged() {
  if (!m_useWindowResizing) return;
  int32_t width = 0, height = 0;
  if (!computeEditorSize(m_uiScale, width, height, false)) return;
  if (width == m_editorWidth && height == m_editorHeight) return;
  m_editorWidth = width;
  m_editorHeight = height;
  if (m_started) requestHostResize();
}

void CAudioWrapper::setWindowSizeFromHost(int32_t width, int32_t height) {
  if (!m_useWindowResizing || !m_winSizeParam) return;
  CAudioParamLockGuard guard(m_winSizeParam, nullptr);
  const CAudioParamStorage& stored = m_winSizeParam->getValues();
  if (!stored.formatted || stored.format.dataType != CAudioParamDataItem::kTypeFloat || stored.format.elementSize != 1)
    return;
  const double values[2] = {double(roundSaturated<int32_t>(width / m_uiScale)),
                            double(roundSaturated<int32_t>(height / m_uiScale))};
  CAudioParamValueBlock block;
  block.group = 0;
  block.first = 0;
  block.count = 2;
  block.format = stored.format;
  block.values = values;
  block.originator = this;
  m_winSizeParam->setValues(block, &guard, {});
}

bool CAudioWrapper::getMinWindowSize(int32_t& width, int32_t& height) const {
  return getMinWindowSizeAt(m_uiScale, width, height);
}

void CAudioWrapper::getEditorSize(int32_t& width, int32_t& height) const {
  width = m_editorWidth;
  height = m_editorHeight;
}

bool CAudioWrapper::requestHostResize() { return false; }

// ===========================================================================
// Instance state
// ===========================================================================

namespace {

// A host's state is one preset, a bank chunk the session bank: anything
// claiming more than those can hold is refused before it takes memory.
constexpr uint32_t kMaxStateRawSize = CAudioPreset::kMaxRawSize;
// A bank chunk holds what a bank file does.
constexpr uint32_t kMaxBankChunkRawSize = CAudioPresetBank::kMaxRawSize;
// The header form's zero bytes in front of the block.
constexpr int64_t kChunkHeaderSize = 16;

// The current program's preset stream, or the session bank's stream.
[[nodiscard]] CError* writeStateContent(CAudioParamRegistry* registry, CByteBuffer& content, bool program) {
  CWriteSeqBuffer memory;
  CError* e = program ? registry->acquirePreset(false, -1, -1, memory) : registry->acquireBank(false, memory);
  if (!e) memory.takeData(content);
  return e;
}

// The stream read back: the preset as the current program's values (one
// undo entry), or the bank as the session bank. Nothing changes on error.
[[nodiscard]] CError* activateStateContent(CAudioParamRegistry* registry, const CByteBuffer& content, bool program) {
  CMemoryReader in(content.getData(), int32_t(content.getSize()));
  return program ? registry->activatePreset(in, true, -1) : registry->activateBank(in, true);
}

// State calls before init have no registry to answer them.
[[nodiscard]] CError* notInitialised() {
  return ZEL_ERROR(nullptr, g_emptyString,
                   "@zelstr_CAudioWrapper_State_NotInitialised The instance is not initialised.");
}

} // namespace

CError* CAudioWrapper::saveState(COutputStream& out) {
  if (!m_registry) return notInitialised();
  CByteBuffer content;
  CError* e = writeStateContent(m_registry, content, true);
  if (!e) e = out.writeCompressedData(content, CAudioPreset::kFileTag);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

CError* CAudioWrapper::loadState(CInputStream& in) {
  if (!m_registry) return notInitialised();
  CByteBuffer content;
  CError* e = in.readCompressedData(content, CAudioPreset::kFileTag, kMaxStateRawSize);
  if (!e) e = activateStateContent(m_registry, content, true);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

CError* CAudioWrapper::saveChunk(CByteBuffer& out, bool program, bool header) {
  if (!m_registry) return notInitialised();
  CByteBuffer content;
  CError* e = writeStateContent(m_registry, content, program);
  CWriteSeqBuffer memory;
  static const uint8_t zeros[kChunkHeaderSize] = {};
  if (!e && header) e = memory.write(zeros, int32_t(kChunkHeaderSize));
  if (!e) e = memory.writeCompressedData(content, program ? CAudioPreset::kFileTag : CAudioPresetBank::kFileTag);
  if (e) return ZEL_PASS_ERROR(e, g_emptyString);
  memory.takeData(out);
  return nullptr;
}

CError* CAudioWrapper::loadChunk(const void* data, int64_t size, bool program, bool header) {
  if (!m_registry) return notInitialised();
  if (size < 0 || (size > 0 && !data) || size > INT32_MAX)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioWrapper_loadChunk_BadSize Invalid state data (%1 bytes).",
                     CString::fromInt64(size));
  // A header-form chunk too short to hold a block is read like any other
  // cut state and refused, not taken as an empty success.
  const int64_t skip = header ? std::min(size, kChunkHeaderSize) : 0;
  CMemoryReader in(static_cast<const uint8_t*>(data) + skip, int32_t(size - skip));
  CByteBuffer content;
  CError* e = in.readCompressedData(content, program ? CAudioPreset::kFileTag : CAudioPresetBank::kFileTag,
                                    program ? kMaxStateRawSize : kMaxBankChunkRawSize);
  if (!e) e = activateStateContent(m_registry, content, program);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

} // namespace zel
