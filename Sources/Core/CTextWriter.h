#pragma once
// Writes a UTF-8 text file line by line: a file writer with a 32,768-byte
// buffered stream in front of it. It opens a file of its own for rewriting,
// or takes over a file another object holds open, writable and perhaps
// locked; closing can cut the file at the end of what was written, so that a
// shorter new text leaves nothing of the old one.
//
// Order of use: open or openInherited, writeText any number of times, close
// (with truncate after openInherited). No lock: all members run on
// [any thread] for a writer that thread owns.

#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Core/COutputBufStream.h"
#include "Core/CString.h"

namespace zel {

class CFileBase;

class CTextWriter {
public:
  CTextWriter();
  // Flushes (an error is printed and dropped), then closes the file.
  ~CTextWriter();
  CTextWriter(const CTextWriter&) = delete;
  CTextWriter& operator=(const CTextWriter&) = delete;

  // Creates or empties the file at path.
  [[nodiscard]] CError* open(const CString& path);
  // Takes over source's writable descriptor, its path and its lock; writing
  // starts at offset 0. source is left closed.
  [[nodiscard]] CError* openInherited(CFileBase& source);
  // The text as UTF-8 (8-bit strings as Latin-1), without a terminating
  // zero; with withLineBreak a line feed follows.
  [[nodiscard]] CError* writeText(const CString& text, bool withLineBreak);
  // Hands the gathered text to the file.
  [[nodiscard]] CError* flush();
  // Flushes and forces the file's content to the storage device.
  [[nodiscard]] CError* sync();
  // Flushes; with truncate the file then ends just after the text written;
  // closes the file (releasing an inherited lock).
  [[nodiscard]] CError* close(bool truncate);

private:
  CString lineBreak;
  CFileWriter file;
  COutputBufStream buffer;
};

} // namespace zel
