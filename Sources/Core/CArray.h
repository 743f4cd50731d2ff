#pragma once
// Growable array of plain values with room for 64 bytes of elements inside
// the object; larger storage comes from the pools. No locks: the owner guards
// an array shared between threads.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Core/CMemPool.h"

namespace zel {

// The capacity after growing c (c + c*10/16 + 1 per step) until it holds at
// least `needed` slots; c itself when it already does.
uint32_t growCapacity(uint32_t c, uint32_t needed);

// Storage move shared by every element type: returns the new slot storage for
// n slots of `elemSize` bytes, given the current one (null, `inlineSlots` or
// an owned block) and the `count` elements to keep when leaving the inline slots.
void* arrayResizeStorage(void* data, void* inlineSlots, uint32_t inlineCount, int32_t count,
                         uint32_t n, size_t elemSize);

template <class T>
class CArray {
  static_assert(std::is_trivially_copyable_v<T>, "array elements are moved with memcpy");
  static_assert(alignof(T) <= 16, "inline slots are at most 16-byte aligned");

public:
  static constexpr uint32_t kInlineCount = 64 / sizeof(T);

  uint32_t capacity = 0;
  T* data = nullptr;
  alignas(alignof(T) > 8 ? alignof(T) : 8) unsigned char inlineSlots[64];
  int32_t count = 0;

  CArray() = default;
  ~CArray() {
    if (data && !isInline()) poolFree(data);
  }
  // The inline slots make a byte copy of the object unsound.
  CArray(const CArray&) = delete;
  CArray& operator=(const CArray&) = delete;

  bool isInline() const { return data == reinterpret_cast<const T*>(inlineSlots); }

  // Sets the slot count; the count of elements stays, so a caller shrinking
  // below it lowers `count` first. Storage never moves back inline.
  void setCapacity(uint32_t n) {
    data = static_cast<T*>(arrayResizeStorage(data, inlineSlots, kInlineCount, count, n, sizeof(T)));
    capacity = n;
  }

  void add(const T& value) {
    T copy = value; // value may live in the storage that growing moves
    if (uint32_t(count) == capacity) setCapacity(growCapacity(capacity, uint32_t(count) + 1));
    data[count++] = copy;
  }

  // Appends one uninitialised 16-byte record and returns it for the caller to fill.
  T* appendSlot16()
    requires(sizeof(T) == 16)
  {
    if (uint32_t(count) == capacity) setCapacity(growCapacity(capacity, uint32_t(count) + 1));
    return data + count++;
  }

  T& operator[](int32_t i) { return data[i]; }
  const T& operator[](int32_t i) const { return data[i]; }
  T* begin() { return data; }
  T* end() { return data + count; }
  const T* begin() const { return data; }
  const T* end() const { return data + count; }
};

} // namespace zel
