#include "Core/CByteBuffer.h"

#include <cstring>

#include "Core/CMemPool.h"

namespace zel {

CByteBuffer::CByteBuffer(CByteBuffer&& other) noexcept { *this = static_cast<CByteBuffer&&>(other); }

CByteBuffer& CByteBuffer::operator=(CByteBuffer&& other) noexcept {
  if (&other == this) return *this;
  releaseStorage();
  size = other.size;
  if (other.isInline()) {
    data = inlineBytes;
    std::memcpy(inlineBytes, other.inlineBytes, size);
  } else {
    data = other.data;
  }
  other.size = 0;
  other.data = nullptr;
  return *this;
}

CByteBuffer::~CByteBuffer() { releaseStorage(); }

void CByteBuffer::releaseStorage() {
  if (data && data != inlineBytes) poolFree(data);
  data = nullptr;
}

void CByteBuffer::allocate(uint32_t newSize) {
  releaseStorage();
  data = newSize <= kInlineSize ? inlineBytes : static_cast<uint8_t*>(poolAlloc(newSize));
  size = newSize;
}

void CByteBuffer::assign(const CByteBuffer& other) {
  if (&other == this) return;
  allocate(other.size);
  if (other.size) std::memcpy(data, other.data, other.size);
}

void CByteBuffer::setSize(int32_t newSize) {
  const uint32_t n = newSize < 0 ? 0 : uint32_t(newSize);
  if (!data || data == inlineBytes) {
    if (n <= kInlineSize) {
      data = inlineBytes;
    } else {
      auto* block = static_cast<uint8_t*>(poolAlloc(n));
      if (data) std::memcpy(block, inlineBytes, size);
      data = block;
    }
  } else {
    data = static_cast<uint8_t*>(poolRealloc(data, n));
  }
  size = n;
}

} // namespace zel
