#include "Core/COutputBufStream.h"

#include <cstring>

#include "Core/CError.h"

namespace zel {

COutputBufStream::~COutputBufStream() {
  if (CError* e = flush()) {
    printError(e);
    delete e;
  }
}

CError* COutputBufStream::open(COutputStream* target) {
  if (used >= 1) return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_COutputBufStream_open_NoPriorFlushCall A previously opened stream was not flushed.");
  sink = target;
  if (int32_t(buffer.getSize()) < kBufferSize) buffer.setSize(kBufferSize);
  return nullptr;
}

CError* COutputBufStream::write(const uint8_t* bytes, int32_t count) {
  if (count < 1) return nullptr;
  const int32_t capacity = int32_t(buffer.getSize());
  const int32_t free = capacity - used;
  if (count <= free) {
    std::memcpy(buffer.getData() + used, bytes, uint32_t(count));
    used += count;
    return nullptr;
  }
  std::memcpy(buffer.getData() + used, bytes, uint32_t(free));
  used = 0;
  if (CError* e = sink->write(buffer.getData(), capacity)) return ZEL_PASS_ERROR(e, g_emptyString);
  const int32_t rest = count - free;
  if (rest >= capacity) {
    if (CError* e = sink->write(bytes + free, rest)) return ZEL_PASS_ERROR(e, g_emptyString);
    return nullptr;
  }
  std::memcpy(buffer.getData(), bytes + free, uint32_t(rest));
  used = rest;
  return nullptr;
}

template <class Char>
CError* COutputBufStream::gatherText(const Char* text, bool terminate) {
  CError* e = stageText(*sink, buffer.getData(), int32_t(buffer.getSize()), used, text, terminate, true);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

CError* COutputBufStream::writeText(const char* text, bool terminate) { return gatherText(text, terminate); }

CError* COutputBufStream::writeText(const uint32_t* text, bool terminate) { return gatherText(text, terminate); }

CError* COutputBufStream::flush() {
  if (used <= 0) return nullptr;
  const int32_t n = used;
  used = 0;
  CError* e = sink->write(buffer.getData(), n);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

} // namespace zel
