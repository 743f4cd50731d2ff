#include "Core/CPosStream.h"

#include "Core/CError.h"

namespace zel {

namespace {

// Stores value in out when it fits 31 bits; the error of the query, or the
// 2 GB error with the given message, otherwise.
[[nodiscard]] CError* narrow(CError* queryError, int64_t value, uint32_t& out, const char* message) {
  if (queryError) return ZEL_PASS_ERROR(queryError, g_emptyString);
  if (value < 0 || value > INT32_MAX) return ZEL_ERROR(nullptr, g_emptyString, message);
  out = uint32_t(value);
  return nullptr;
}

} // namespace

CError* CPosStream::getPositionInt(uint32_t& position) {
  int64_t value = 0;
  CError* e = getPosition(value);
  return narrow(e, value, position, "@zelstr_CPosStream_getPositionInt_Greater2GB The size of the stream is above allowed 2 GB.");
}

CError* CPosStream::getSizeInt(uint32_t& size) {
  int64_t value = 0;
  CError* e = getSize(value);
  return narrow(e, value, size, "@zelstr_CPosStream_getSizeInt_Greater2GB The size of the stream is above allowed 2 GB.");
}

} // namespace zel
