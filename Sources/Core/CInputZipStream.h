#pragma once
// Inflating input stream: reads one zlib stream from a source stream and
// serves its content. The source is read in pieces of up to 32,768 bytes,
// and bytes read beyond the end of the zlib stream are not given back, so
// the zlib stream must be the last thing read from its source. The source is
// not owned and must outlive the open stream. No lock: all members run on
// [any thread] for a stream that thread owns.

#include <cstdint>

#include "Core/CByteBuffer.h"
#include "Core/CInputStream.h"
#include "Core/CZipStream.h"

namespace zel {

class CInputZipStream : public CInputStream, public CZipStream {
public:
  using CInputStream::read;

  CInputZipStream();
  // Closes an open stream; an error from that close is printed and dropped.
  ~CInputZipStream() override;

  // Closes a stream opened before (its error is passed on), reads the first
  // piece of source and starts inflating any zlib stream.
  [[nodiscard]] CError* open(CInputStream& source);
  // Exactly count content bytes (nothing below 1). Fails without a source,
  // when the source ends first or the zlib stream ends first ("Premature end
  // of file.") and on damaged data.
  [[nodiscard]] CError* read(uint8_t* buffer, int32_t count) override;
  // Reads on to the end of the zlib stream, which checks its trailer; fails
  // when content bytes are left that no read took, or as read() does.
  [[nodiscard]] CError* readEnd();
  // Ends inflating and forgets the source; the stream is closed afterwards
  // whether or not this succeeds. Closing a closed stream does nothing.
  [[nodiscard]] CError* close();

  bool isOpen() const { return source != nullptr; }

private:
  // Fills the input buffer with the next piece of the source.
  [[nodiscard]] CError* fillInput();
  // Inflates into out until count bytes came or the zlib stream ended;
  // produced gets the number of bytes placed.
  [[nodiscard]] CError* inflateInto(uint8_t* out, uint32_t count, uint32_t& produced);

  CByteBuffer buffer;
  CInputStream* source = nullptr;
  // zlib reported the end of the stream: its trailer was read and checked.
  bool ended = false;
};

} // namespace zel
