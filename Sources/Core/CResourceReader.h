#pragma once
// A positioned input stream over a named resource: the embedded resource of
// that name when the resource map has one (read in place, never copied), or
// else the file of that name when the name is an absolute path its caller
// built; never a file relative to the working directory. One reader serves one load on the caller's
// stack; no lock: all members run on [any thread] for a reader that thread
// owns.

#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CFileReader.h"
#include "Core/CMemoryReader.h"
#include "Core/CPosStream.h"
#include "Core/CString.h"

namespace zel {

class CResourceReader : public CCheckedObject, public CPosInputStream {
public:
  CResourceReader() = default;
  CResourceReader(const CResourceReader&) = delete;
  CResourceReader& operator=(const CResourceReader&) = delete;
  // Closes a file that is open.
  ~CResourceReader() override = default;

  // Drops what was open, then opens the embedded resource of that name or,
  // when there is none and the name is an absolute path, the file; any
  // other name fails. After a failed open the closed file stays the inner
  // reader, whose operations then fail.
  [[nodiscard]] CError* open(const CString& name);

  // A path from the root ('/', or '\' read as '/').
  static bool isAbsolutePath(const CString& name);

  // For an embedded resource, its content at the current position (null at
  // the end); for a file, null.
  const uint8_t* getDirectBuffer() override;
  // The inner reader's operations; a reader that was never opened fails.
  [[nodiscard]] CError* skip(int32_t count) override;
  [[nodiscard]] CError* read(uint8_t* buffer, int32_t count) override;
  [[nodiscard]] CError* read(uint8_t* buffer, uint32_t& count) override;
  [[nodiscard]] CError* getPosition(int64_t& position) override;
  [[nodiscard]] CError* setPosition(int64_t position) override;
  [[nodiscard]] CError* getSize(int64_t& size) override;

private:
  [[nodiscard]] CError* notOpen() const;

  // The two kinds of inner reader live here; `inner` says which one is open.
  CMemoryReaderStatic memoryReader{nullptr, 0};
  CFileReader fileReader;
  CPosInputStream* inner = nullptr;
};

} // namespace zel
