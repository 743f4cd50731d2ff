#include "Core/CWriteSeqBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/Utf8.h"

namespace zel {

CWriteSeqBuffer::CWriteSeqBuffer() {
  static_assert(CArray<BlockRecord>::kInlineCount == 4, "four block records inside the block list");
  reset();
}

CWriteSeqBuffer::~CWriteSeqBuffer() { releaseBlocks(); }

void CWriteSeqBuffer::reset() {
  blockSize = kFirstBlockSize;
  remaining = int32_t(kFirstBlockSize);
  writePos = firstBlock;
  blocks.count = 0;
  blocks.add({firstBlock, 0});
}

void CWriteSeqBuffer::releaseBlocks() {
  for (int32_t i = 1; i < blocks.count; ++i) poolFree(blocks[i].data);
  blocks.count = 1;
}

void CWriteSeqBuffer::freeBlocks() {
  releaseBlocks();
  reset();
}

void CWriteSeqBuffer::openBlock(uint32_t size) {
  blocks[blocks.count - 1].used = currentUsed();
  auto* block = static_cast<uint8_t*>(poolAlloc(size));
  blocks.add({block, 0});
  blockSize = size;
  remaining = int32_t(size);
  writePos = block;
}

CError* CWriteSeqBuffer::write(const uint8_t* data, int32_t size) {
  if (size < 1) return nullptr;
  if (remaining >= size) {
    std::memcpy(writePos, data, uint32_t(size));
    writePos += size;
    remaining -= size;
    return nullptr;
  }
  const int32_t head = remaining;
  std::memcpy(writePos, data, uint32_t(head));
  remaining = 0;
  const uint32_t rest = uint32_t(size - head);
  openBlock(std::max(rest, standardBlockSize()));
  std::memcpy(writePos, data + head, rest);
  writePos += rest;
  remaining -= int32_t(rest);
  return nullptr;
}

template <class Char>
void CWriteSeqBuffer::appendText(const Char* text, bool terminate) {
  constexpr int32_t widest = kMaxUTF8Bytes<Char>;
  forEachUTF8(text, terminate, [this](const uint8_t* bytes, int n) {
    // Room for the widest character is checked before every character, the
    // terminating zero included, so no character straddles two blocks.
    if (remaining < widest) openBlock(standardBlockSize());
    std::memcpy(writePos, bytes, uint32_t(n));
    writePos += n;
    remaining -= n;
    return true;
  });
}

CError* CWriteSeqBuffer::writeText(const char* text, bool terminate) {
  appendText(text, terminate);
  return nullptr;
}

CError* CWriteSeqBuffer::writeText(const uint32_t* text, bool terminate) {
  appendText(text, terminate);
  return nullptr;
}

template <class Fn>
void CWriteSeqBuffer::forEachBlock(Fn&& fn) const {
  const int32_t last = blocks.count - 1;
  for (int32_t i = 0; i < last; ++i) fn(blocks[i].data, blocks[i].used);
  fn(blocks[last].data, currentUsed());
}

uint32_t CWriteSeqBuffer::getSize() const {
  uint32_t total = 0;
  forEachBlock([&](const uint8_t*, uint32_t used) { total += used; });
  return total;
}

void CWriteSeqBuffer::copyTo(uint8_t* target) const {
  forEachBlock([&](const uint8_t* data, uint32_t used) {
    std::memcpy(target, data, used);
    target += used;
  });
}

void CWriteSeqBuffer::takeData(CByteBuffer& target) {
  target.allocate(getSize());
  uint8_t* at = target.getData();
  forEachBlock([&](uint8_t* data, uint32_t used) {
    std::memcpy(at, data, used);
    at += used;
    if (data != firstBlock) poolFree(data);
  });
  blocks.count = 1;
  reset();
}

CError* CWriteSeqBuffer::writeTo(COutputStream& target) const {
  CError* error = nullptr;
  forEachBlock([&](const uint8_t* data, uint32_t used) {
    if (!error) error = target.write(data, int32_t(used));
  });
  return error ? ZEL_PASS_ERROR(error, g_emptyString) : nullptr;
}

void CWriteSeqBuffer::writeToStdout() const {
  forEachBlock([](const uint8_t* data, uint32_t used) { std::fwrite(data, 1, used, stdout); });
}

} // namespace zel
