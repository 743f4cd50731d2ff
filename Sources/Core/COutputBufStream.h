#pragma once
// Gathers bytes in a 32,768-byte buffer and hands them to another output
// stream in large writes; it sits in front of a file writer when many small
// records or text pieces are written. Order of use: open(sink), writes,
// flush(), then destroy or open again. open() must come before any write. No
// lock: all members run on [any thread] for a stream that thread owns.

#include <cstdint>

#include "Core/CByteBuffer.h"
#include "Core/COutputStream.h"

namespace zel {

class COutputBufStream : public COutputStream {
public:
  static constexpr int32_t kBufferSize = 32768;

  COutputBufStream() = default;
  COutputBufStream(const COutputBufStream&) = delete;
  COutputBufStream& operator=(const COutputBufStream&) = delete;
  // Flushes; an error is printed and dropped. The sink is not closed.
  ~COutputBufStream() override;

  // Attaches the sink (not owned) and gives the buffer its 32,768 bytes.
  // Fails while bytes of an earlier opening are still gathered.
  [[nodiscard]] CError* open(COutputStream* sink);
  // Gathers the bytes, handing a full buffer to the sink; a rest of a whole
  // buffer or more goes to the sink straight from the caller's memory. After
  // an error nothing stays gathered.
  [[nodiscard]] CError* write(const uint8_t* buffer, int32_t count) override;
  // Encode straight into the buffer; the bytes are those of
  // COutputStream::writeText. After an error nothing stays gathered.
  [[nodiscard]] CError* writeText(const char* text, bool terminate) override;
  [[nodiscard]] CError* writeText(const uint32_t* text, bool terminate) override;
  // Hands the gathered bytes to the sink; they count as handed on even when
  // the sink fails.
  [[nodiscard]] CError* flush();

private:
  template <class Char>
  [[nodiscard]] CError* gatherText(const Char* text, bool terminate);

  COutputStream* sink = nullptr;
  CByteBuffer buffer; // its size is the capacity
  int32_t used = 0;
};

} // namespace zel
