#pragma once
// The position interface of streams that have a position and a size, and the
// positioned input and output streams. CPosStream is a virtual base, so that
// a class that is both a positioned stream and a file handle has one position
// interface. No lock: all members run on [any thread] for a stream that
// thread owns.

#include <cstdint>

#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace zel {

class CError;

class CPosStream {
public:
  virtual ~CPosStream() = default;

  // Byte offset of the next read or write.
  [[nodiscard]] virtual CError* getPosition(int64_t& position) = 0;
  // Moves to an absolute byte offset.
  [[nodiscard]] virtual CError* setPosition(int64_t position) = 0;
  // Total size in bytes.
  [[nodiscard]] virtual CError* getSize(int64_t& size) = 0;

  // The position and the size as 32-bit values: 2^31 or more (or a negative
  // value) is an error, and out is left unchanged.
  [[nodiscard]] CError* getPositionInt(uint32_t& position);
  [[nodiscard]] CError* getSizeInt(uint32_t& size);
};

class CPosInputStream : public CInputStream, public virtual CPosStream {};

class CPosOutputStream : public COutputStream, public virtual CPosStream {};

} // namespace zel
