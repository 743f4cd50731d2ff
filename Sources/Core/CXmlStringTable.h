#pragma once
// The strings of one loaded compiled data set, indexed by string id, shared by
// reference count between the loader and every run-time template holder made
// from the data set. The header (N, E), the offset table and the pool are
// untrusted: every offset and terminator is checked against the bytes that
// are there, and an id is checked against N on every lookup.
//
// Used on the thread that loads or instantiates from the data set.

#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"

namespace zel {

class CError;
class CPosInputStream;

class CXmlStringTable : public CCheckedObject {
public:
  // The u16 ids reach no further.
  static constexpr uint32_t kMaxStrings = 65536;

  // Reference count 1, held by the creator. inPlace: the data set's bytes
  // outlive every holder (an embedded resource), so template bodies are read
  // where they lie instead of copied.
  explicit CXmlStringTable(uint8_t inPlace) : inPlace(inPlace) {}
  CXmlStringTable(const CXmlStringTable&) = delete;
  CXmlStringTable& operator=(const CXmlStringTable&) = delete;

  void retain() { ++references; }
  // Drops one reference; the last one deletes the table.
  void release();

  // Reads the header and strings of a data set of size bytes in memory
  // (starting with N); elementOffset receives where its element data starts.
  [[nodiscard]] CError* readFromMemory(const uint8_t* data, uint32_t size, uint32_t& elementOffset);
  // Reads the header and strings from the stream's position on; the stream is
  // left at the element data.
  [[nodiscard]] CError* readFromStream(CPosInputStream& stream);

  // The string of an id; an id that is not below the count is an error.
  [[nodiscard]] CError* getString(uint32_t id, const CString*& out) const;
  uint32_t getCount() const { return uint32_t(strings.count); }
  uint8_t isInPlace() const { return inPlace; }

private:
  ~CXmlStringTable() = default;
  // Checks N and E against each other and against the bytes available.
  [[nodiscard]] static CError* checkHeader(uint32_t n, uint32_t e, uint64_t available);
  // Decodes the n strings of the offset table and pool (e bytes).
  [[nodiscard]] CError* decode(const uint8_t* table, uint32_t n, uint32_t e);

  uint32_t references = 1;
  uint8_t inPlace;
  CStringArray strings;
};

} // namespace zel
