#pragma once
// A read position in the element data of a compiled data set, with the end of
// the bytes it may read (the data set's end, or a template body's) and the
// nesting depth reached. Every read checks the bytes that are left, so a
// malformed data set gives an error instead of a read past the end. All
// numbers are little-endian and unaligned. Runs on [any thread] for a cursor
// that thread owns.

#include <cstdint>

#include "Core/CString.h"

namespace zel {

class CError;
class CXmlStringTable;

class CXmlCursor {
public:
  // Deepest nesting of records below the root that a load accepts: far beyond
  // any data set we write, and shallow enough for the recursion.
  static constexpr uint32_t kMaxDepth = 256;

  CXmlCursor(const uint8_t* start, const uint8_t* limit) : position(start), end(limit) {}

  uint32_t remaining() const { return uint32_t(end - position); }

  // Each names what it reads (`what`, for the error) and advances past it.
  [[nodiscard]] CError* readU8(uint8_t& out, const char* what);
  [[nodiscard]] CError* readU16(uint16_t& out, const char* what);
  [[nodiscard]] CError* readU32(uint32_t& out, const char* what);
  // Moves past count bytes; start receives where they begin.
  [[nodiscard]] CError* take(uint32_t count, const uint8_t*& start, const char* what);
  // A u16 or u32 string id, checked against the table; out receives the string.
  [[nodiscard]] CError* readString16(const CXmlStringTable& table, const CString*& out, const char* what);
  [[nodiscard]] CError* readString32(const CXmlStringTable& table, const CString*& out, const char* what);

  const uint8_t* position;
  const uint8_t* end;
  uint32_t depth = 0;

private:
  [[nodiscard]] CError* need(uint32_t count, const char* what) const;
};

} // namespace zel
