#pragma once
// Flat byte buffer: up to 64 bytes inside the object, larger contents in a
// block from the pools (large blocks above 4,080 bytes). Carries encoded
// text, compressed-block contents, whole resources and collected stream
// output. A buffer belongs to one thread at a time and has no lock: every
// member runs on [any thread] for a buffer that thread owns.

#include <cstdint>

#include "Core/CCheckedObject.h"

namespace zel {

class CByteBuffer : public CCheckedObject {
public:
  static constexpr uint32_t kInlineSize = 64;

  CByteBuffer() = default;
  // Storage for size bytes as allocate() takes it; a negative size counts as 0.
  explicit CByteBuffer(int32_t size) { allocate(size < 0 ? 0 : uint32_t(size)); }
  // Takes the other buffer's content; the other is left without storage.
  CByteBuffer(CByteBuffer&& other) noexcept;
  // Drops this buffer's content and takes the other's as the constructor
  // does; the other is left without storage.
  CByteBuffer& operator=(CByteBuffer&& other) noexcept;
  CByteBuffer(const CByteBuffer&) = delete;
  CByteBuffer& operator=(const CByteBuffer&) = delete;
  ~CByteBuffer();

  // Storage for size bytes (inline up to 64); the old content is not kept and
  // the new content is undefined.
  void allocate(uint32_t size);
  // Changes the size keeping the content up to the smaller size. Inline (or
  // no) storage stays inline up to 64 bytes; pool storage stays pool storage.
  // A negative size counts as 0.
  void setSize(int32_t size);
  // Storage for the other buffer's size as allocate() takes it, then a copy
  // of its bytes.
  void assign(const CByteBuffer& other);

  uint32_t getSize() const { return size; }
  // Null until storage is first taken.
  uint8_t* getData() { return data; }
  const uint8_t* getData() const { return data; }
  bool isInline() const { return data == inlineBytes; }

private:
  void releaseStorage();

  uint32_t size = 0;
  uint8_t* data = nullptr;
  uint8_t inlineBytes[kInlineSize];
};

} // namespace zel
