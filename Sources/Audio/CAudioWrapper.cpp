#include "Audio/CAudioWrapper.h"

#include <algorithm>
#include <cstring>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CTALVOBufferPool.h"
#include "Audio/Processes/CAudioProcessLink.h"
#include "Audio/Processes/CAudioProcessPort.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CAudioInterfaceBase.h"
#include "Platform/CFloatModeGuard.h"

namespace zel {

// ===========================================================================
// Construction, initialisation and start-up
// ===========================================================================



// ===========================================================================
// Host-exposed parameters: the host-index map and edit gestures
// ===========================================================================



// ===========================================================================
// Block processing
// ===========================================================================

namespace {

// Host output channels the export keeps a written count for; the link and
// port formats carry at most 16 channels each.
constexpr int32_t kMaxHostChannels = 32;

} // namespace

void CAudioWrapper::applyHostEvent(const CAudioHostParamEvent&) {}

bool CAudioWrapper::applyHostParamEvent(const CAudioHostParamEvent& event) {
  if (!m_extParams) return true;
  const CArray<CAudioExtParam*>& params = m_extParams->getParams();
  if (event.hostIndex < 0 || event.hostIndex >= params.count) return true;
  return params[event.hostIndex]->trySetNormalizedValue(event.value);
}

void CAudioWrapper::onPieceProcessed(int32_t, int32_t, bool) {}

void CAudioWrapper::setChannelCounts(int32_t inputs, int32_t outputs, int32_t sideChain) {
  inputs = std::clamp(inputs, 0, int32_t(CAudioProcessLink::kMaxEntries));
  outputs = std::max(outputs, 0);
  sideChain = std::clamp(sideChain, 0, inputs);
  if (!m_audioEnv) return; // not initialised
  CUnfairLockGuard lock(m_audioEnv->getLock());
  if (inputs != m_inChannelCount || outputs != m_outChannelCount || sideChain != m_sideChainCount)
    m_channelChange = true;
  m_inChannelCount = inputs;
  m_outChannelCount = outputs;
  m_sideChainCount = sideChain;
  if (m_outputModule) m_outputModule->m_hostChannelCount = uint32_t(outputs);
}

void CAudioWrapper::setSampleFormat(const SampleFormat& format) {
  m_format = format;
  if (m_outputModule) {
    m_outputModule->m_sample64 = format.out64;
    m_outputModule->m_interleaved = format.outInterleaved;
  }
}

// Stable, so that events of one parameter at one offset keep the host's
// order, and in place: the audio thread allocates nothing. Hosts hand the
// events grouped by parameter and sorted within, so the pass is short.
void CAudioWrapper::beginBlockEvents() {
  CAudioHostParamEvent* e = m_events.data;
  const int32_t count = m_events.count;
  for (int32_t i = 0; i < count; ++i) {
    CAudioHostParamEvent event = e[i];
    event.sampleOffset = std::max(event.sampleOffset, 0);
    int32_t j = i;
    for (; j > 0 && e[j - 1].sampleOffset > event.sampleOffset; --j) e[j] = e[j - 1];
    e[j] = event;
  }
  m_eventCursor = 0;
  m_heldEvents = 0;
  m_blockPosition = 0;
}

// The held events first, then every event due at the block position, in
// order; true when at least one was applied. The held ones go to the front
// of the array, over events already consumed, so nothing grows.
bool CAudioWrapper::applyDueEvents() {
  bool applied = false;
  int32_t kept = 0;
  for (int32_t i = 0; i < m_heldEvents; ++i) {
    const CAudioHostParamEvent event = m_events[i];
    if (applyHostParamEvent(event))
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
      else if (applyHostParamEvent(event))
        applied = true;
      else
        m_events[m_heldEvents++] = event;
    } else if (event.type == CAudioHostParamEvent::kOther) {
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
  const uint32_t latency = m_audioEnv->getLatency();
  if (n <= 0) {
    // Nothing is processed and the block's events go; held ones still wait.
    m_events.count = std::min(m_events.count, m_carriedEvents);
    return;
  }
  beginBlockEvents();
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
  if (m_audioEnv->getLatency() != latency) reportLatencyChange();
  endBlockEvents();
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

void CAudioWrapper::importHostBuffers(const void* const* buffers, int32_t n, int32_t offset, bool interleaved,
                                      bool sample64, int32_t firstChannel, int32_t count) {
  const bool noise = m_useDenorm;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t slot = firstChannel + k;
    if (slot < 0 || slot >= int32_t(CAudioProcessLink::kMaxEntries) || !m_inputLink->slots[slot]) continue;
    double* b = allocAudioBuffer(m_pool, n * int32_t(sizeof(double)));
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
    CAudioChannelEntry* entry = m_inputLink->slots[slot];
    releasePooledRef(entry->buffer);
    entry->buffer = b;
  }
  m_inputLink->blockLength = uint32_t(n);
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
  applyChannelCounts();
  const uint32_t latency = m_audioEnv->getLatency();
  beginBlockEvents();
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



// ===========================================================================
// Host state, oversampling, latency and window size
// ===========================================================================



// ===========================================================================
// Instance state
// ===========================================================================

namespace {

// The header form's zero bytes, and the smallest compressed block after
// them (tag, raw size, head check).
constexpr int64_t kChunkHeaderBytes = 16;
constexpr int64_t kBlockHeadBytes = 12;

CError* notInitialised() {
  return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioWrapper_NotInitialised The instance is not initialised.");
}

} // namespace

CError* CAudioWrapper::writeCurrentState(CByteBuffer& out, bool program) {
  if (!m_registry) return notInitialised();
  CWriteSeqBuffer stream;
  CError* e = program ? m_registry->acquirePreset(false, -1, -1, stream) : m_registry->acquireBank(false, stream);
  if (e) return ZEL_PASS_ERROR(e, g_emptyString);
  stream.takeData(out);
  return nullptr;
}

CError* CAudioWrapper::readState(const CByteBuffer& content, bool program) {
  if (!m_registry) return notInitialised();
  CMemoryReader reader(content.getData(), int32_t(content.getSize()));
  CError* e = program ? m_registry->activatePreset(reader, true, -1) : m_registry->activateBank(reader, true);
  if (e) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CAudioWrapper::saveState(COutputStream& out) {
  CByteBuffer content;
  if (CError* e = writeCurrentState(content, true)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = out.writeCompressedData(content, CAudioPreset::kFileTag)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CAudioWrapper::loadState(CInputStream& in) {
  CByteBuffer content;
  if (CError* e = in.readCompressedData(content, CAudioPreset::kFileTag)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = readState(content, true)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CAudioWrapper::saveChunk(CByteBuffer& out, bool program, bool header) {
  CByteBuffer content;
  if (CError* e = writeCurrentState(content, program)) return ZEL_PASS_ERROR(e, g_emptyString);
  CWriteSeqBuffer stream;
  if (header) {
    const uint8_t zeros[kChunkHeaderBytes] = {};
    if (CError* e = stream.write(zeros, int32_t(kChunkHeaderBytes))) return ZEL_PASS_ERROR(e, g_emptyString);
  }
  if (CError* e = stream.writeCompressedData(content, program ? CAudioPreset::kFileTag : CAudioPresetBank::kFileTag))
    return ZEL_PASS_ERROR(e, g_emptyString);
  stream.takeData(out);
  return nullptr;
}

CError* CAudioWrapper::loadChunk(const void* data, int64_t size, bool program, bool header) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // A header-form chunk too short to hold a block is refused: reading it as
  // an empty success would tell the host that a damaged state was restored.
  if (!bytes) size = 0;
  if (header && size < kChunkHeaderBytes + kBlockHeadBytes)
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CAudioWrapper_loadChunk_TooShort State data of %1 bytes is too short to hold a state "
                     "block.",
                     CString::fromInt64(size));
  if (size - (header ? kChunkHeaderBytes : 0) > INT32_MAX)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioWrapper_loadChunk_TooLarge State data of %1 bytes is too large.",
                     CString::fromInt64(size));
  if (header) {
    bytes += kChunkHeaderBytes;
    size -= kChunkHeaderBytes;
  }
  CMemoryReader reader(bytes, int32_t(size));
  CByteBuffer content;
  if (CError* e = reader.readCompressedData(content, program ? CAudioPreset::kFileTag : CAudioPresetBank::kFileTag))
    return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = readState(content, program)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

} // namespace zel
