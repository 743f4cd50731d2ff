#include "Support/ProductWrapper.h"

#include <algorithm>

#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CTALVOBufferPool.h"
#include "Audio/Processes/CAudioProcessLink.h"
#include "Core/CError.h"

namespace zel::test {

std::string ProductWrapper::start(int32_t channels, double rate, int32_t outputs) {
  if (CError* e = init()) {
    CString out;
    takeErrorText(e, out, true);
    CByteBuffer utf8 = out.toUTF8();
    return reinterpret_cast<const char*>(utf8.getData());
  }
  // Until the routing defines it, the group solo's least description, as
  // the render harness gives it.
  m_collector->getParam(CString("plugin.modMain.io-params.channel-group-solo"))
      ->setInfo(&m_soloInfo, nullptr, {nullptr, nullptr, 1});
  completeStartup();
  if (!setSampleRate(rate)) return "the sample rate was refused";
  setChannelCounts(channels, outputs < 0 ? channels : outputs, 0);
  SampleFormat format;
  format.in64 = format.out64 = true;
  setSampleFormat(format);
  startProcessing();
  return "";
}

void ProductWrapper::addEvent(int32_t offset, int32_t hostIndex, double value, int32_t type) {
  m_events.add(CAudioHostParamEvent{offset, type, hostIndex, value});
}

void ProductWrapper::addAutomation(int32_t n, int32_t points, uint64_t k, const int32_t* only, int32_t count) {
  if (!only) count = m_extParams ? m_extParams->getParams().count : 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t p = only ? only[i] : i;
    for (int32_t j = 0; j < points; ++j) {
      const uint64_t step = (k * uint64_t(points) + uint64_t(j) + uint64_t(p)) % 8;
      addEvent(int32_t(int64_t(j) * n / points), p, double(step) / 7.0);
    }
  }
}

int32_t ProductWrapper::takePieces(Piece* out) {
  const int32_t n = std::min(m_pieceCount, kMaxRecordedPieces);
  std::copy(m_pieces, m_pieces + n, out);
  m_pieceCount = 0;
  return n;
}

const double* ProductWrapper::linkBuffer(int32_t c) const {
  const CAudioChannelEntry* entry = m_inputLink ? m_inputLink->slots[c] : nullptr;
  return entry ? entry->buffer : nullptr;
}

void ProductWrapper::dropLinkBuffers() {
  for (CAudioChannelEntry* entry : m_inputLink->slots)
    if (entry) {
      releasePooledRef(entry->buffer);
      entry->buffer = nullptr;
    }
}

CAudioParam* ProductWrapper::param(const char* name) const {
  return m_collector->getParam(CString("plugin.modMain.") + name);
}

void ProductWrapper::onPieceProcessed(int32_t offset, int32_t length, bool exchanged) {
  if (m_pieceCount < kMaxRecordedPieces) m_pieces[m_pieceCount] = {offset, length, exchanged};
  ++m_pieceCount;
}

} // namespace zel::test
