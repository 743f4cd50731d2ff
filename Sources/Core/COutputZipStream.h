#pragma once
// Deflating output stream: bytes written to it go to a target stream as one
// zlib stream, in pieces of exactly 32,768 bytes while data comes in and one
// final (possibly empty) piece at close. The target is not owned and must
// outlive the open stream. No lock: all members run on [any thread] for a
// stream that thread owns.

#include <cstdint>

#include "Core/CByteBuffer.h"
#include "Core/COutputStream.h"
#include "Core/CZipStream.h"

namespace zel {

class COutputZipStream : public COutputStream, public CZipStream {
public:
  COutputZipStream();
  // Closes an open stream; an error from that close is printed and dropped.
  ~COutputZipStream() override;

  // Closes a stream opened before (its error is passed on), then starts a
  // zlib stream at level (0 to 9, or -1 for zlib's default) with the default
  // window and memory level into target.
  [[nodiscard]] CError* open(COutputStream& target, int32_t level);
  // Compresses count bytes (nothing below 1); fails without a target.
  [[nodiscard]] CError* write(const uint8_t* buffer, int32_t count) override;
  // Ends the zlib stream and writes what is left to the target. The stream
  // is closed afterwards whether or not this succeeds; closing a closed
  // stream does nothing.
  [[nodiscard]] CError* close();

  bool isOpen() const { return target != nullptr; }

private:
  // Hands the first count bytes of the output window to out and starts a
  // new window.
  [[nodiscard]] CError* writeWindow(COutputStream& out, int32_t count);

  CByteBuffer buffer;
  COutputStream* target = nullptr;
};

} // namespace zel
