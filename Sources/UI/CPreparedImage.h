#pragma once
// The drawable form of one image-set image, held by the view class that
// draws it: its drawn size in window pixels and one prepared blit per image
// layer. The blits are draw records of the shared window data, valid for the
// paint pass that follows their preparation; a class prepares its images
// again in every pass.
//
// [main thread] Prepared; [any thread] read while the sectors render.

#include <cstdint>

#include "Core/CArray.h"

namespace zel {

struct CImageBlit;

struct CPreparedImage {
  int32_t width = 0;
  int32_t height = 0;
  CArray<CImageBlit*> blits; // not owned
};

} // namespace zel
