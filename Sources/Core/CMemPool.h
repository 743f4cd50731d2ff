#pragma once
// The framework allocator: 255 size-class pools of 16..4,080 bytes with
// lock-free free lists, and tagged large blocks above that.
// Every function here is safe on any thread.

#include <cstddef>

namespace zel {

// [any thread] Never returns null; a failed system allocation ends the process.
void* poolAlloc(size_t n);
// [any thread] block must not be null.
void poolFree(void* block);
// [any thread] null block allocates; same size returns the block unchanged.
void* poolRealloc(void* block, size_t n);

} // namespace zel
