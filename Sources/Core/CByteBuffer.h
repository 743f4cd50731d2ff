#pragma once
// Flat byte buffer: up to 64 bytes inside the object, larger contents in a
// block from the pools. Carries encoded text, resources and collected stream
// output. A buffer belongs to one thread at a time; it has no lock.

#include <cstdint>

#include "Core/CCheckedObject.h"

namespace zel {

class CByteBuffer : public CCheckedObject {
public:
  static constexpr uint32_t kInlineSize = 64;

  CByteBuffer() = default;
  // Takes the other buffer's content; the other is left without storage.
  CByteBuffer(CByteBuffer&& other) noexcept;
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
