#pragma once
// In-memory output stream of chained blocks that never move once written:
// the first 1,024 bytes inside the object, then 2,048-byte blocks while there
// are fewer than 6 blocks, then 32,768-byte blocks; a write whose unplaced
// rest is larger than that gets a block of exactly the rest. The content is
// moved out into one CByteBuffer (takeData) or streamed on block by block
// (writeTo). Usually a local object; it belongs to one thread at a time and
// has no lock: all members run on [any thread] for a buffer that thread owns.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CByteBuffer.h"
#include "Core/CCheckedObject.h"
#include "Core/COutputStream.h"

namespace zel {

class CWriteSeqBuffer : public CZelMemAllocator, public COutputStream {
public:
  static constexpr uint32_t kFirstBlockSize = 1024;
  static constexpr uint32_t kSmallBlockSize = 2048;
  static constexpr uint32_t kLargeBlockSize = 32768;
  // Blocks in the list before the standard size turns large.
  static constexpr int32_t kSmallBlockLimit = 6;

  CWriteSeqBuffer();
  // The block list points into the object.
  CWriteSeqBuffer(const CWriteSeqBuffer&) = delete;
  CWriteSeqBuffer& operator=(const CWriteSeqBuffer&) = delete;
  ~CWriteSeqBuffer() override;

  // Appends the bytes (nothing for a count below 1); never fails.
  [[nodiscard]] CError* write(const uint8_t* data, int32_t size) override;
  // Append the text as UTF-8 exactly as COutputStream::writeText does, but
  // straight into the blocks; a character's bytes never straddle two blocks.
  // Never fail.
  [[nodiscard]] CError* writeText(const char* text, bool terminate) override;
  [[nodiscard]] CError* writeText(const uint32_t* text, bool terminate) override;

  // Total bytes written.
  uint32_t getSize() const;
  // Moves the whole content into target (its old content is dropped) and
  // leaves this buffer empty.
  void takeData(CByteBuffer& target);
  // One target.write per block in order (the current block also when it is
  // empty). The first failing write ends it; this buffer is not changed.
  [[nodiscard]] CError* writeTo(COutputStream& target) const;
  // Discards the content.
  void freeBlocks();
  // Copies the content to memory of at least getSize() bytes.
  void copyTo(uint8_t* target) const;
  // Writes the content to the process's standard output.
  void writeToStdout() const;

private:
  struct BlockRecord {
    uint8_t* data;
    uint32_t used; // kept for closed blocks only
  };

  template <class Char>
  void appendText(const Char* text, bool terminate);
  // Closes the current block at its used bytes and opens one of size bytes.
  void openBlock(uint32_t size);
  uint32_t standardBlockSize() const { return blocks.count < kSmallBlockLimit ? kSmallBlockSize : kLargeBlockSize; }
  uint32_t currentUsed() const { return blockSize - uint32_t(remaining); }
  // Calls fn(data, used) for every block in order.
  template <class Fn>
  void forEachBlock(Fn&& fn) const;
  void releaseBlocks();
  void reset();

  uint32_t blockSize;
  int32_t remaining;
  uint8_t* writePos;
  CArray<BlockRecord> blocks;
  uint8_t firstBlock[kFirstBlockSize];
};

} // namespace zel
