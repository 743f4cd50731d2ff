#pragma once
// Positioned output stream over a file, unbuffered: every write is one system
// call (repeated only for short counts and interrupted calls); put a
// COutputBufStream in front for many small pieces. The path "*" is the
// process's standard output, "*e" its standard error. No lock: all members
// run on [any thread] for a writer that thread owns.

#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CFileBase.h"
#include "Core/CPosStream.h"

namespace zel {

class CFileWriter : public CCheckedObject, public CPosOutputStream, public CFileBase {
public:
  // Closes the current file (an error is passed on and nothing else
  // happens), then opens path ('\' read as '/') for writing, creating it;
  // append writes after its end, else it is emptied.
  [[nodiscard]] CError* open(const CString& path, bool append);

  // All count bytes, or an error: a write that stops making progress is one.
  [[nodiscard]] CError* write(const uint8_t* buffer, int32_t count) override;
  // Forces the written data to the storage device.
  [[nodiscard]] CError* flush();
};

} // namespace zel
