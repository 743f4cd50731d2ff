#pragma once
// Lock-free LIFO of caller-owned elements. An element is linked through its
// first 8 bytes (the link word), so an element needs no header of its own and
// must be at least 8 bytes long and 8-byte aligned.
//
// The head is a pointer and a change count swapped together by one 16-byte
// compare-and-swap (cmpxchg16b), so a pop whose top was taken and put back
// meanwhile fails instead of installing a stale link (the ABA problem).
// A pop may still read the link word of an element that another thread has
// just taken: element memory must stay readable for as long as any thread may
// use the queue (pool chunks live until process end).
//
// A zero-filled object is an empty queue, so queues may live in constant-
// initialised tables.

#include <cstdint>

#if !defined(__x86_64__)
#error "CLockFreeLifo needs cmpxchg16b (x86-64)"
#endif

// ThreadSanitizer does not see the swap inside the assembly as a hand-over,
// so it is told: a push releases what the pusher wrote, a pop acquires it.
#if defined(__SANITIZE_THREAD__)
#define ZEL_LIFO_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZEL_LIFO_TSAN 1
#endif
#endif
#ifdef ZEL_LIFO_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace zel {

class alignas(16) CLockFreeLifo {
public:
  constexpr CLockFreeLifo() noexcept = default;
  CLockFreeLifo(const CLockFreeLifo&) = delete;
  CLockFreeLifo& operator=(const CLockFreeLifo&) = delete;

  // [any thread] Pushes an element that no other thread holds.
  void push(void* element) noexcept {
    uint64_t count = __atomic_load_n(&m_head.count, __ATOMIC_ACQUIRE);
    void* top = __atomic_load_n(&m_head.top, __ATOMIC_ACQUIRE);
    for (unsigned backoff = 1;; backoff = backOff(backoff)) {
      __atomic_store_n(static_cast<void**>(element), top, __ATOMIC_RELAXED);
#ifdef ZEL_LIFO_TSAN
      __tsan_release(this);
#endif
      if (compareExchange(top, count, element)) return;
    }
  }

  // [any thread] The most recently pushed element, or null when empty.
  void* pop() noexcept {
    // Count before top: a head that still matches this count at the swap has
    // not changed since, so the link read below belongs to it.
    uint64_t count = __atomic_load_n(&m_head.count, __ATOMIC_ACQUIRE);
    void* top = __atomic_load_n(&m_head.top, __ATOMIC_ACQUIRE);
    for (unsigned backoff = 1;; backoff = backOff(backoff)) {
      if (!top) return nullptr;
      void* next = readLink(top);
      if (compareExchange(top, count, next)) {
#ifdef ZEL_LIFO_TSAN
        __tsan_acquire(this);
#endif
        return top;
      }
    }
  }

  // The most recently pushed element, left in place; the others follow
  // through the link words. Only while no other thread uses the queue.
  void* peek() const noexcept { return m_head.top; }

  // Forgets every element. Only while no other thread uses the queue.
  void reset() noexcept {
    m_head.top = nullptr;
    ++m_head.count;
  }

private:
  struct Head {
    void* top = nullptr;
    uint64_t count = 0;
  };

  // After a lost swap: waits a little, twice as long each time up to a cap,
  // so that contending threads stop taking the head's cache line from each
  // other at every attempt.
  static unsigned backOff(unsigned spins) noexcept {
    for (unsigned i = 0; i < spins; ++i) __builtin_ia32_pause();
    return spins < 64 ? spins * 2 : spins;
  }

  // The link word of an element that another thread may have taken and be
  // writing meanwhile; the swap that follows then fails and the value is
  // dropped. Read in assembly, so that ThreadSanitizer, which cannot know
  // that, does not report it.
  static void* readLink(void* element) noexcept {
#ifdef ZEL_LIFO_TSAN
    void* next;
    __asm__ __volatile__("movq (%[element]), %[next]" : [next] "=r"(next) : [element] "r"(element) : "memory");
    return next;
#else
    return __atomic_load_n(static_cast<void**>(element), __ATOMIC_RELAXED);
#endif
  }

  // Swaps the head to (newTop, count + 1) when it is (top, count); otherwise
  // loads the current head into top and count. A full barrier either way.
  bool compareExchange(void*& top, uint64_t& count, void* newTop) noexcept {
    bool swapped;
    __asm__ __volatile__("lock cmpxchg16b %[head]"
                         : "=@ccz"(swapped), [head] "+m"(m_head), "+a"(top), "+d"(count)
                         : "b"(newTop), "c"(count + 1)
                         : "memory");
    return swapped;
  }

  Head m_head;
};

} // namespace zel
