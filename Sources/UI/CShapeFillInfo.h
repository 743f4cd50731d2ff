#pragma once
// A shape handed from the view layer to the bitmap: the view fills it in,
// stores one of CLinearBitmap's fill routines in it, and later calls that
// routine with its target bitmap. The routines only read it.

#include <cstdint>

#include "UI/CLinearBitmap.h"

namespace zel {

class CBrush;
class CShadeRamp;

struct CShapeFillInfo {
  CLinearBitmap::FillRoutine routine = &CLinearBitmap::fillNothing;
  // count pairs (x, y) in the root view's pixel coordinates.
  const double* points = nullptr;
  // The second curve of a graph area fill: count pairs as well.
  const double* secondPoints = nullptr;
  int32_t count = 0;
  const CShadeRamp* ramp = nullptr;
  // 1.0 = opaque, already times the view's opacity.
  double opacity = 1.0;
  // Graph fill gradient: the area's height and top edge in root pixels, the
  // gradient value at the area's edges and on its baseline, and where the
  // baseline lies (0 top .. 1 bottom).
  double areaHeight = 0;
  double areaTop = 0;
  double edgeValue = 0;
  double baselineValue = 0;
  double baselineFraction = 0;
  // Graph fill: the gradient moves the opacity, not the colour.
  uint8_t alphaGradient = 0;
  // Null for hairlines.
  const CBrush* brush = nullptr;
  // Shade of the ramp (256 or more: white).
  uint32_t shadeIndex = 0;
  uint8_t antiAliasedEdge = 0;
  uint8_t secondCurve = 0;
};

} // namespace zel
