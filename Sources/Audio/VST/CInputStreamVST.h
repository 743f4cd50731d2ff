#pragma once
// The host's state stream (IBStream) read as one of the framework's input
// streams, for the length of one setState call. A short fixed-count read is
// an error, so that a truncated state is refused instead of read from bytes
// the host never delivered.
//
// [main thread] The host's state calls come on its main thread.

#include "Core/CInputStream.h"
#include "pluginterfaces/base/ibstream.h"

namespace zel {

class CInputStreamVST : public CInputStream {
public:
  // Not owned, not referenced: the adapter lives inside the host's call.
  explicit CInputStreamVST(Steinberg::IBStream* stream) : m_stream(stream) {}

  // Exactly count bytes; fewer, or a refused read, is an error.
  [[nodiscard]] CError* read(uint8_t* buffer, int32_t count) override;
  // Up to count bytes; count becomes what the host delivered (never more
  // than asked). Never an error.
  [[nodiscard]] CError* read(uint8_t* buffer, uint32_t& count) override;

private:
  Steinberg::IBStream* m_stream;
};

} // namespace zel
