#pragma once
// The host's state stream (IBStream) written as one of the framework's
// output streams, for the length of one getState call. A write the host
// refuses or takes only in part is an error, so that getState does not
// report a state the host did not keep.
//
// [main thread] The host's state calls come on its main thread.

#include "Core/COutputStream.h"
#include "pluginterfaces/base/ibstream.h"

namespace zel {

class COutputStreamVST : public COutputStream {
public:
  // Not owned, not referenced: the adapter lives inside the host's call.
  explicit COutputStreamVST(Steinberg::IBStream* stream) : m_stream(stream) {}

  [[nodiscard]] CError* write(const uint8_t* buffer, int32_t count) override;

private:
  Steinberg::IBStream* m_stream;
};

} // namespace zel
