#pragma once
// Positioned input streams over a block of bytes that the reader does not
// own. CMemoryReader serves bytes that may go away after the reader (a byte
// buffer parsed on the stack); CMemoryReaderStatic serves bytes that outlive
// it and also lends out its unread bytes in place. Counts and positions are
// signed 32-bit; nothing reads outside the block whatever the counts. No
// lock: all members run on [any thread] for a reader that thread owns.

#include <cstdint>

#include "Core/CPosStream.h"

namespace zel {

class CMemoryReader : public CPosInputStream {
public:
  // A negative size counts as 0. Position 0.
  CMemoryReader(const uint8_t* data, int32_t size);

  // Moves by count bytes (back for a negative count); a position outside the
  // block is an error and the position stays.
  [[nodiscard]] CError* skip(int32_t count) override;
  // Copies exactly count bytes; past the end copies nothing and fails.
  [[nodiscard]] CError* read(uint8_t* buffer, int32_t count) override;
  // Copies what is there up to count and stores how many; never fails.
  [[nodiscard]] CError* read(uint8_t* buffer, uint32_t& count) override;
  [[nodiscard]] CError* getPosition(int64_t& position) override;
  // 0 to size inclusive; anything else fails and the position stays.
  [[nodiscard]] CError* setPosition(int64_t position) override;
  [[nodiscard]] CError* getSize(int64_t& size) override;
  // size - position, always known.
  bool bytesLeft(int64_t& left) override;

protected:
  const uint8_t* data;
  int32_t size;
  int32_t position = 0;
};

class CMemoryReaderStatic : public CMemoryReader {
public:
  using CMemoryReader::CMemoryReader;

  // data + position while bytes are left; null at the end.
  const uint8_t* getDirectBuffer() override;
};

} // namespace zel
