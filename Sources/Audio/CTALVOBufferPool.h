#pragma once
// Pooled, reference-counted sample buffers. A buffer is known by its data
// pointer (16-byte aligned); the 32 bytes before the data are its header.
// Idle buffers wait on their pool's lists, linked through their first 8
// bytes, with a reference count of 1, and are reused last in, first out.
//
// A pool belongs to one instance's kernel context and is used by one thread
// at a time [audio thread] (or the thread that sets the instance up before
// processing): nothing here is atomic or locked.

#include <cstdint>

namespace zel {

class CTALVOBufferPool;

// The header before a buffer's data.
struct CTALVOBuffer {
  static constexpr int32_t kClassCount = 128;        // classes of (k + 1) * 512 bytes
  static constexpr int32_t kLargeClass = 128;        // one list for everything above
  static constexpr int32_t kClassBytes = 512;
  static constexpr int32_t kMaxClassBytes = 65536;
  static constexpr int32_t kBlockOverhead = 48;      // header plus alignment slack

  void* rawBlock;          // what is finally freed
  CTALVOBufferPool* pool;  // owner
  int32_t sizeClass;       // 0..127, or kLargeClass
  uint32_t capacity;       // usable bytes of data
  uint32_t refCount;       // holders; 1 while idle
  uint32_t reserved;

  static CTALVOBuffer* of(const double* data) {
    return reinterpret_cast<CTALVOBuffer*>(reinterpret_cast<uintptr_t>(data) - sizeof(CTALVOBuffer));
  }
  double* data() { return reinterpret_cast<double*>(this + 1); }
};
static_assert(sizeof(CTALVOBuffer) == 32);

class CTALVOBufferPool {
public:
  static constexpr int32_t kListCount = CTALVOBuffer::kClassCount + 1;

  // [audio thread] Frees the block of every idle buffer; buffers in use are
  // not known to the pool and stay.
  void freeIdle();

  double* heads[kListCount]; // idle buffers per class; the last list holds the large ones
};

// [audio thread] What allocAudioBuffer does when the class list is empty or
// the size is above the classes.
double* allocAudioBufferSlow(CTALVOBufferPool* pool, int32_t size);

// [audio thread, warm-up] Adds `count` new idle buffers to the class of
// `size` (at most 65,536 bytes; larger sizes add nothing).
void reserveAudioBuffers(CTALVOBufferPool* pool, int32_t size, int32_t count);

// A short piece makes the calls themselves a good part of a graph run's
// cost, so the common cases are inline.

// [audio thread] A buffer of at least `size` bytes (size >= 1) with reference
// count 1. Up to 65,536 bytes the capacity is the size rounded up to its
// 512-byte class, or that of an idle buffer of one of the 16 classes above
// when its own class has none (it goes back to its own class); above,
// exactly the size (or more, when the idle large buffer at the head of the
// list is big enough).
inline double* allocAudioBuffer(CTALVOBufferPool* pool, int32_t size) {
  if (size <= CTALVOBuffer::kMaxClassBytes) {
    double*& head = pool->heads[(size - 1) >> 9];
    if (double* data = head) {
      head = *reinterpret_cast<double**>(data);
      return data;
    }
  }
  return allocAudioBufferSlow(pool, size);
}

// [audio thread] Drops one reference; the last one puts the buffer back on its
// pool's list (count staying 1). Null is ignored.
inline void releasePooledRef(double* data) {
  if (!data) return;
  CTALVOBuffer* header = CTALVOBuffer::of(data);
  if (header->refCount > 1) {
    --header->refCount;
    return;
  }
  double*& head = header->pool->heads[header->sizeClass];
  *reinterpret_cast<double**>(data) = head;
  head = data;
}

// [audio thread] One more holder.
inline void addPooledRef(double* data) { ++CTALVOBuffer::of(data)->refCount; }

} // namespace zel
