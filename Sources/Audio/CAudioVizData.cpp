#include "Audio/CAudioVizData.h"

#include <algorithm>
#include <cstring>

#include "Audio/CAudioVizDataInfo.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Audio/CAudioVizDataSpectrum.h"
#include "Audio/CAudioVizDataVScope.h"
#include "Audio/StreamFields.h"
#include "Core/CPosStream.h"
#include "Core/CWriteSeqBuffer.h"

namespace zel {

namespace {

// A frame's body as a positioned stream: reads stop at the body's end, so a
// kind's counts are checked against the body, not against the whole reply.
class CVizBodyReader : public CPosInputStream {
public:
  CVizBodyReader(CInputStream& in, uint32_t size) : m_in(in), m_size(size) {}

  [[nodiscard]] CError* read(uint8_t* buffer, int32_t count) override {
    if (count < 1) return nullptr;
    if (uint64_t(count) > m_size - m_used)
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioVizData_read_BodyEnd Visualisation record reads %1 bytes past the end of its %2-byte frame.",
                       CString::fromInt64(int64_t(uint64_t(count) - (m_size - m_used))), CString::fromInt64(m_size));
    if (CError* e = m_in.read(buffer, count)) return e;
    m_used += uint32_t(count);
    return nullptr;
  }
  [[nodiscard]] CError* getPosition(int64_t& position) override {
    position = m_used;
    return nullptr;
  }
  [[nodiscard]] CError* setPosition(int64_t) override {
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioVizData_read_NoSeek A visualisation record body cannot be repositioned.");
  }
  [[nodiscard]] CError* getSize(int64_t& size) override {
    size = m_size;
    return nullptr;
  }
  uint32_t left() const { return m_size - m_used; }

private:
  CInputStream& m_in;
  uint32_t m_size;
  uint32_t m_used = 0;
};

CAudioVizData* newKind(uint32_t kind) {
  switch (kind) {
  case CAudioVizData::kMeter: return new CAudioVizDataMeter();
  case CAudioVizData::kInfo: return new CAudioVizDataInfo();
  case CAudioVizData::kSpectrum: return new CAudioVizDataSpectrum();
  case CAudioVizData::kVScope: return new CAudioVizDataVScope();
  default: return nullptr;
  }
}

[[nodiscard]] CError* skipBytes(CInputStream& in, uint32_t count) {
  for (uint32_t left = count; left > 0;) {
    const uint32_t n = std::min<uint32_t>(left, uint32_t(INT32_MAX));
    if (CError* e = in.skip(int32_t(n))) return e;
    left -= n;
  }
  return nullptr;
}

} // namespace

CError* checkVizBytes(CInputStream& in, uint64_t bytes, const char* message) {
  bool fits = bytes <= uint64_t(INT32_MAX);
  int64_t left = 0;
  if (fits && in.bytesLeft(left)) fits = int64_t(bytes) <= left;
  return fits ? nullptr : ZEL_ERROR(nullptr, g_emptyString, message, CString::fromInt64(int64_t(bytes)));
}

CError* CAudioVizData::write(COutputStream& out) const {
  uint8_t b[kCommonBodySize];
  storeU32LE(b, item);
  storeU32LE(b + 4, group);
  storeU32LE(b + 8, aux);
  std::memcpy(b + 12, &time, 8);
  storeU32LE(b + 20, uint32_t(slot));
  if (CError* e = out.write(b, kCommonBodySize)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CAudioVizData::read(CInputStream& in) {
  uint8_t b[kCommonBodySize];
  if (CError* e = in.read(b, kCommonBodySize)) return ZEL_PASS_ERROR(e, g_emptyString);
  item = loadU32LE(b);
  group = loadU32LE(b + 4);
  aux = loadU32LE(b + 8);
  std::memcpy(&time, b + 12, 8);
  slot = int32_t(loadU32LE(b + 20));
  return nullptr;
}

CError* CAudioVizData::writeFrame(COutputStream& out) const {
  CWriteSeqBuffer body;
  if (CError* e = write(body)) return ZEL_PASS_ERROR(e, g_emptyString);
  uint8_t head[8];
  storeU32LE(head, typeId);
  storeU32LE(head + 4, body.getSize());
  if (CError* e = out.write(head, 8)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = body.writeTo(out)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CAudioVizData::readVizData(CInputStream& in, CAudioVizData*& record) {
  uint32_t kind = 0, size = 0;
  if (CError* e = readU32(in, kind)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = readU32(in, size)) return ZEL_PASS_ERROR(e, g_emptyString);
  // The frame bounds the counts inside the body: it must be there first.
  if (CError* e = checkVizBytes(in, size, "@zelstr_CAudioVizData_readVizData_BodyTooLong Visualisation record body of %1 bytes is longer than the data."))
    return e;
  CAudioVizData* made = newKind(kind);
  if (!made) {
    // A kind without a class: skipped whole.
    if (CError* e = skipBytes(in, size)) return ZEL_PASS_ERROR(e, g_emptyString);
    delete record;
    record = nullptr;
    return nullptr;
  }
  CVizBodyReader body(in, size);
  CError* error = made->read(body);
  if (!error && body.left() != 0)
    error = ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioVizData_readVizData_BodySize Visualisation record of kind %1 leaves %2 bytes of its %3-byte frame unread.",
                      CString::fromInt64(kind), CString::fromInt64(body.left()), CString::fromInt64(size));
  if (error) {
    delete made;
    return ZEL_PASS_ERROR(error, g_emptyString);
  }
  delete record;
  record = made;
  return nullptr;
}

CAudioVizData* CAudioVizData::copyKind() const { return new CAudioVizData(kPlain); }

void CAudioVizData::copyCommon(const CAudioVizData& from) {
  item = from.item;
  group = from.group;
  aux = from.aux;
  time = from.time;
  slot = from.slot;
}

CAudioVizData* CAudioVizData::clone(const CAudioVizData& record) {
  CAudioVizData* copy = record.copyKind();
  copy->copyCommon(record);
  return copy;
}

} // namespace zel
