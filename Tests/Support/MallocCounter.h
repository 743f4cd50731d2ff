#pragma once
// A malloc-family interposer for test and benchmark programs: it counts the
// calls a thread makes while that thread has marked itself. It defines
// malloc, calloc, realloc, free (of a non-null block), memalign,
// aligned_alloc, valloc and posix_memalign, so exactly one source file of a
// program includes it; the sanitizers interpose the same calls, so programs
// built with them must not include it.

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace zel::test {

// [any thread] The calling thread's mark.
inline thread_local bool t_countAllocations = false;
// [any thread] Calls made while marked, every thread together.
inline std::atomic<uint64_t> g_countedAllocations{0};

inline void countAllocation() {
  if (t_countAllocations) g_countedAllocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace zel::test

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void __libc_free(void*);

void* malloc(size_t n) {
  zel::test::countAllocation();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  zel::test::countAllocation();
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  zel::test::countAllocation();
  return __libc_realloc(p, n);
}
void free(void* p) {
  if (p) zel::test::countAllocation();
  __libc_free(p);
}
void* memalign(size_t alignment, size_t n) {
  zel::test::countAllocation();
  return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
  zel::test::countAllocation();
  return __libc_memalign(alignment, n);
}
void* valloc(size_t n) {
  zel::test::countAllocation();
  return __libc_valloc(n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
  zel::test::countAllocation();
  *out = __libc_memalign(alignment, n);
  return *out ? 0 : ENOMEM;
}
}
