// Reads arbitrary bytes as a brush record, both held by reference and
// copied, then strokes a polyline made of the bytes after the record with
// every fill routine into a 64 x 64 bitmap. Whatever the bytes, reading ends
// in success or an error, and no stroke reads or writes outside its memory.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Other/CBrush.h"
#include "Other/CShadeRamp.h"
#include "UI/CLinearBitmap.h"
#include "UI/CShapeFillInfo.h"

using namespace zel;

namespace {

void strokeAll(const CBrush& brush, const std::vector<double>& points, const CShadeRamp& ramp) {
  CLinearBitmap bitmap;
  zel::dropError(bitmap.resize(64, 64, true));
  CShapeFillInfo info;
  info.points = points.data();
  info.secondPoints = points.data();
  info.count = int32_t(points.size() / 2);
  info.ramp = &ramp;
  info.brush = &brush;
  info.opacity = 0.7;
  info.shadeIndex = 100;
  info.areaHeight = 50;
  info.baselineFraction = 0.4;
  info.edgeValue = 0.2;
  info.baselineValue = 1;
  info.antiAliasedEdge = 1;
  const CLinearBitmap::FillRoutine routines[] = {&CLinearBitmap::strokePolyline, &CLinearBitmap::strokeGraph,
                                                 &CLinearBitmap::stampPolyline,  &CLinearBitmap::drawHairPolyline,
                                                 &CLinearBitmap::drawHairGraph,  &CLinearBitmap::fillGraph};
  for (CLinearBitmap::FillRoutine routine : routines) {
    routine(bitmap, info, 0, 0, {0, 0, 64, 64});
    routine(bitmap, info, -20, 7, {5, 3, 40, 50});
  }
  info.alphaGradient = 1;
  info.secondCurve = 1;
  CLinearBitmap::fillGraph(bitmap, info, 3, -2, {1, 1, 62, 62});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  static CShadeRamp* ramp = [] {
    auto* r = new CShadeRamp;
    r->build(200, 120, 40, 0.5, 0.9, 0.0);
    return r;
  }();
  // The input's own copy, so that a table held by reference lies in memory
  // the sanitizer bounds exactly.
  std::vector<uint8_t> bytes(data, data + size);
  CMemoryReaderStatic lending(bytes.data(), int32_t(bytes.size()));
  CBrush held;
  CError* e = held.read(lending);
  CMemoryReader copying(bytes.data(), int32_t(bytes.size()));
  CBrush copied;
  delete copied.read(copying);
  if (e) {
    delete e;
    return 0;
  }
  // The bytes after the record: points of i16 x and y in 1/64 pixel.
  int64_t position = 0;
  delete lending.getPosition(position);
  std::vector<double> points;
  for (size_t at = size_t(position); at + 4 <= size && points.size() < 400; at += 4) {
    int16_t x, y;
    std::memcpy(&x, bytes.data() + at, 2);
    std::memcpy(&y, bytes.data() + at + 2, 2);
    points.push_back(x / 64.0);
    points.push_back(y / 64.0);
  }
  strokeAll(held, points, *ramp);
  strokeAll(copied, points, *ramp);
  return 0;
}
