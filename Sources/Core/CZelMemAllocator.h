#pragma once
// Base of framework classes whose objects and buffers live in the pools
// (zip streams, write-sequence buffers, bitmaps). Deleting such an object
// gives its memory back with poolFree.

#include "Core/CCheckedObject.h"

namespace zel {

class CZelMemAllocator : public CCheckedObject {};

} // namespace zel
