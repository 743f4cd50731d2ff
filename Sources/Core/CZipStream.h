#pragma once
// Shared part of the zlib streams: the z_stream, whose allocations go to the
// pools, and the zlib error messages. A zip stream belongs to one thread at a
// time and has no lock: all members run on [any thread] for a stream that
// thread owns.

#include <zlib.h>

#include <cstdint>

#include "Core/CString.h"
#include "Core/CZelMemAllocator.h"

namespace zel {

class CZipStream : public CZelMemAllocator {
public:
  // Size of the buffer each zip stream moves its data through.
  static constexpr int32_t kBufferSize = 32768;

  CZipStream(const CZipStream&) = delete;
  CZipStream& operator=(const CZipStream&) = delete;

protected:
  CZipStream();
  ~CZipStream() = default;

  // Clears the stream state and points zlib's allocations at the pools; for
  // use before deflateInit or inflateInit.
  void resetState();
  // zlib's message text of the stream (%2 of the zlib error messages);
  // empty when zlib gave none.
  CString zlibMessage() const;

  z_stream zip;
};

} // namespace zel
