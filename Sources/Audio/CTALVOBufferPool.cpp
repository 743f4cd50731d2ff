#include "Audio/CTALVOBufferPool.h"

#include <algorithm>

#include "Core/CMemPool.h"

namespace zel {

namespace {

// Classes above a request's own that an empty class list borrows from.
constexpr int32_t kLargerClassesTried = 16;

inline double*& nextOf(double* idle) { return *reinterpret_cast<double**>(idle); }

double* pop(double*& head) {
  double* data = head;
  head = nextOf(data);
  return data;
}

// Blocks up to 4,080 bytes come from the small-block pools, larger ones from
// the system heap behind the same allocator.
double* makeBuffer(CTALVOBufferPool* pool, int32_t sizeClass, uint32_t capacity) {
  void* raw = poolAlloc(size_t(capacity) + CTALVOBuffer::kBlockOverhead);
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  auto* data = reinterpret_cast<double*>(((start + 32) & ~uintptr_t(15)) + 16);
  CTALVOBuffer* header = CTALVOBuffer::of(data);
  header->rawBlock = raw;
  header->pool = pool;
  header->sizeClass = sizeClass;
  header->capacity = capacity;
  header->refCount = 1;
  header->reserved = 0;
  return data;
}

} // namespace

double* allocAudioBufferSlow(CTALVOBufferPool* pool, int32_t size) {
  if (size <= CTALVOBuffer::kMaxClassBytes) {
    const int32_t sizeClass = (size - 1) >> 9;
    double*& head = pool->heads[sizeClass];
    if (head) return pop(head);
    // An idle buffer of a class a little larger serves before the pool
    // grows: how a block's runs fall varies their lengths, and with them
    // the classes they draw from.
    const int32_t last = std::min(sizeClass + kLargerClassesTried, CTALVOBuffer::kClassCount - 1);
    for (int32_t c = sizeClass + 1; c <= last; ++c)
      if (pool->heads[c]) return pop(pool->heads[c]);
    return makeBuffer(pool, sizeClass, uint32_t(sizeClass + 1) * CTALVOBuffer::kClassBytes);
  }
  double*& head = pool->heads[CTALVOBuffer::kLargeClass];
  if (head) {
    // Only the head is tried: the list is not searched for a better fit.
    double* data = pop(head);
    CTALVOBuffer* header = CTALVOBuffer::of(data);
    if (header->capacity >= uint32_t(size)) return data;
    poolFree(header->rawBlock);
  }
  return makeBuffer(pool, CTALVOBuffer::kLargeClass, uint32_t(size));
}

void reserveAudioBuffers(CTALVOBufferPool* pool, int32_t size, int32_t count) {
  if (size < 1 || size > CTALVOBuffer::kMaxClassBytes) return;
  const int32_t sizeClass = (size - 1) >> 9;
  for (int32_t i = 0; i < count; ++i)
    releasePooledRef(makeBuffer(pool, sizeClass, uint32_t(sizeClass + 1) * CTALVOBuffer::kClassBytes));
}

void CTALVOBufferPool::freeIdle() {
  for (double*& head : heads) {
    while (head) poolFree(CTALVOBuffer::of(pop(head))->rawBlock);
  }
}

} // namespace zel
