#pragma once
// Whether two byte buffers hold the same bytes. Header-only, so that the
// fuzz targets, which link none of the test support, can use it too.

#include <cstring>

#include "Core/CByteBuffer.h"

namespace zel::test {

inline bool sameBytes(const CByteBuffer& a, const CByteBuffer& b) {
  return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp(a.getData(), b.getData(), a.getSize()) == 0);
}

} // namespace zel::test
