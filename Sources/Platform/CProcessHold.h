#pragma once
// The plug-in objects a host holds keep the process-wide state. A host may
// release them from its own exit handler, after the library's static objects
// are gone; so while one is alive, the library's static teardown (process
// shut-down, the window system) leaves everything in place and the process
// ends with it there. An unload with nothing held tears down as ever.

#include <atomic>
#include <cstdint>

namespace zel {

class CProcessHold {
public:
  // [any thread] One more, one fewer object held.
  static void hold() { s_count.fetch_add(1, std::memory_order_relaxed); }
  static void release() { s_count.fetch_sub(1, std::memory_order_acq_rel); }
  // [any thread] Whether any object is held.
  static bool isHeld() { return s_count.load(std::memory_order_acquire) > 0; }

private:
  static constinit std::atomic<int64_t> s_count;
};

} // namespace zel
