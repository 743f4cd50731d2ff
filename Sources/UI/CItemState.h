#pragma once
// What a dynamic list's source says of one of its items: a number attached
// to it and whether it can be chosen. Kept per list id and item index in the
// list's item cache (CDynList).
//
// [main thread] Written by list sources, read by their consumers.

#include <cstdint>

#include "Core/CTreeMap.h"

namespace zel {

struct CItemState {
  int32_t value = -1; // -1: none
  bool unavailable = false;
};

// Item index -> state.
using CItemStateMap = CTreeMap<int32_t, CItemState>;

extern template class CTreeMap<int32_t, CItemState>;
extern template class CTreeMap<int32_t, CItemStateMap>;

} // namespace zel
