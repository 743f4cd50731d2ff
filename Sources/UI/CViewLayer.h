#pragma once
// One paint layer of a view, in window pixels: the rectangle it covers, that
// rectangle within its parent layer's visible part, and (layer 1 only) the
// part its opaque border declares opaque. Layer 0 has no parent; every later
// layer is clipped by layer 0. Owned by its view.
//
// [main thread]

#include <cstdint>

#include "UI/CLinearBitmap.h"

namespace zel {

struct CViewLayer {
  bool hasOpaqueRect = false;
  CViewLayer* parent = nullptr;
  CBitmapRect opaqueRect;
  CBitmapRect visibleRect;
  CBitmapRect rect;
};

} // namespace zel
