#pragma once
// Positioned input stream over a file, unbuffered: every read is one system
// call (repeated only for short counts and interrupted calls). The path "*"
// is the process's standard input. No lock: all members run on [any thread]
// for a reader that thread owns.

#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CFileBase.h"
#include "Core/CPosStream.h"

namespace zel {

class CFileReader : public CCheckedObject, public CPosInputStream, public CFileBase {
public:
  // Closes the current file (an error is passed on and nothing else
  // happens), then opens path ('\' read as '/') for reading, or for reading
  // and writing when writable is set, creating a missing file.
  [[nodiscard]] CError* open(const CString& path, bool writable);

  // Moves by count bytes from the current offset (back for a negative count).
  [[nodiscard]] CError* skip(int32_t count) override;
  // Exactly count bytes; the end of the file first is an error, with the bytes
  // that came in the buffer and the offset after them.
  [[nodiscard]] CError* read(uint8_t* buffer, int32_t count) override;
  // Up to count bytes; count becomes the number read, fewer only at the end
  // of the file (0 there).
  [[nodiscard]] CError* read(uint8_t* buffer, uint32_t& count) override;

private:
  // Reads until count bytes came or the file ended; errno on failure, else 0.
  int readFully(uint8_t* buffer, uint32_t count, uint32_t& got);
};

} // namespace zel
