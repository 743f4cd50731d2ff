#pragma once
// The off-screen raster every view draws into: a sector of the screen or a
// temporary layer. 4 bytes a pixel in the order R, G, B and a fourth byte the
// screen does not show; rows follow each other from the top; pixel (x, y)
// starts at pixels + y * stride + x * 4, and the stride is always width * 4.
// Fills and lines write 255 into the fourth byte, blends move it toward 255
// (or toward the source's fourth byte), copies copy it.
//
// Opacity: operations turn a fraction (1.0 = opaque) into op in 1/32768
// (fixedOpacity). Below 129 fills and blends draw
// nothing; from 32640 the colour or source pixel is written as it is; in
// between each byte becomes d + ((s - d) * op + 16384) >> 15 (blendByte).
// The operations work on whole pixels at once, with results equal to that
// per-byte formula.
//
// Rectangles lie inside the bitmap: the caller clips. Only copyRectShifted
// clips, to this bitmap's edges.
//
// A bitmap is used by one thread at a time: every member is [any thread]
// for the bitmap's owner. Nothing locks.

#include <cstdint>

#include "Core/CZelMemAllocator.h"

namespace zel {

class CError;
class CShadeRamp;
class CStrokeCoverage;
struct CImageBlit;
struct CShapeFillInfo;

// x, y, width, height in a bitmap's pixels.
struct CBitmapRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
};

class CLinearBitmap : public CZelMemAllocator {
public:
  CLinearBitmap() = default;
  CLinearBitmap(const CLinearBitmap&) = delete;
  CLinearBitmap& operator=(const CLinearBitmap&) = delete;
  virtual ~CLinearBitmap();

  // The fill routines: draw the shape of the info with dx and dy added to
  // every point, writing only inside clip (which lies inside the bitmap).
  // The info's routine is one of these; they draw nothing into a bitmap
  // without pixels.
  using FillRoutine = void (*)(CLinearBitmap& bitmap, const CShapeFillInfo& info, int32_t dx, int32_t dy,
                               const CBitmapRect& clip);
  static void fillNothing(CLinearBitmap& bitmap, const CShapeFillInfo& info, int32_t dx, int32_t dy, const CBitmapRect& clip);
  // Anti-aliased brush stroke of the polyline: the info's brush stamped along
  // every segment into the coverage rows (overlaps by maximum), swept in the
  // shade colour at the info's opacity times the ramp's.
  static void strokePolyline(CLinearBitmap& bitmap, const CShapeFillInfo& info, int32_t dx, int32_t dy, const CBitmapRect& clip);
  // The same for a graph (point i in column floor(x of point 0) + i): only
  // the points within the brush's stamp size of the clip columns.
  static void strokeGraph(CLinearBitmap& bitmap, const CShapeFillInfo& info, int32_t dx, int32_t dy, const CBitmapRect& clip);
  // The brush stamp by stamp, each blended into R, G and B (stamps add up).
  static void stampPolyline(CLinearBitmap& bitmap, const CShapeFillInfo& info, int32_t dx, int32_t dy, const CBitmapRect& clip);
  // One-pixel aliased polyline of Bresenham lines.
  static void drawHairPolyline(CLinearBitmap& bitmap, const CShapeFillInfo& info, int32_t dx, int32_t dy, const CBitmapRect& clip);
  // One-pixel graph line: each column one vertical run joining it to its
  // neighbours.
  static void drawHairGraph(CLinearBitmap& bitmap, const CShapeFillInfo& info, int32_t dx, int32_t dy, const CBitmapRect& clip);
  // The area of a graph against its baseline or between two curves, with a
  // vertical gradient of colour or opacity and an optional soft edge.
  static void fillGraph(CLinearBitmap& bitmap, const CShapeFillInfo& info, int32_t dx, int32_t dy, const CBitmapRect& clip);

  // Nothing when the size is the current one (the pixels stay). Otherwise
  // the old pixels go; a width or height of 0 or less, or a store of 2^31
  // bytes or more, leaves the bitmap empty; else new pixels from the pools,
  // zeroed when clear is set, undefined otherwise. Always null here.
  [[nodiscard]] virtual CError* resize(int32_t width, int32_t height, bool clear);

  // Takes the source's size (a resize without clearing) and its pixels. When
  // the resize reports an error or refuses the size, nothing is copied.
  void copyFrom(const CLinearBitmap& source);
  // Takes the source's size like copyFrom, then copies the rectangle to the
  // same place; pixels outside it are undefined after a size change.
  void copyRect(const CLinearBitmap& source, const CBitmapRect& rect);
  // Copies the source rectangle to (x + dx, y + dy), clipped to this
  // bitmap's edges; cut-off columns and rows are skipped in the source too.
  // No resize; the source is not clipped. The source may be this bitmap.
  void copyRectShifted(const CLinearBitmap& source, int32_t dx, int32_t dy, const CBitmapRect& rect);
  // Every byte toward the source's; nothing when the sizes differ or the
  // bitmap is empty; from 32640 a copyFrom.
  void blend(const CLinearBitmap& source, double opacity);
  // The same over the rectangle; nothing when its width is below 1; from
  // 32640 a copyRect.
  void blendRect(const CLinearBitmap& source, const CBitmapRect& rect, double opacity);
  // The shade colour (shadeColor) at opacity times the ramp's opacity.
  void fillRect(const CBitmapRect& rect, const CShadeRamp& ramp, uint32_t shadeIndex, double opacity);
  // Pixels x1 to x2 (y1 to y2) inclusive toward (r, g, b, 255) (low bytes
  // used) at op, which is taken as it is: no lower threshold; from 32640 the
  // colour is written. Nothing when the second coordinate is below the first.
  void drawHLine(int32_t x1, int32_t x2, int32_t y, uint32_t r, uint32_t g, uint32_t b, int32_t op);
  void drawVLine(int32_t x, int32_t y1, int32_t y2, uint32_t r, uint32_t g, uint32_t b, int32_t op);
  // Bresenham lines from (x1, y1): the start pixel first, the end pixel left
  // to the next segment unless it lies on the bitmap's first or last row
  // (stepping in y) or column (stepping in x). Every pixel lies inside the
  // bitmap (the caller clips). drawLine writes (r, g, b, 255); blendLine
  // moves R, G and B to d + floor((s - d) * op / 32768), 0 <= op <= 32768.
  void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t r, uint32_t g, uint32_t b);
  void blendLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t r, uint32_t g, uint32_t b, int32_t op);
  // Vertical spans of column x, rows y1 to y2 - 1 (nothing when y2 <= y1),
  // entry i for row y1 + i, each a rounded blend of all four bytes: the colour
  // (r, g, b, 255) at table[i]; at (table[i] * (start + i * step)) >> 15;
  // the table's pixel at start + i * step; the colour at start + i *
  // trunc((end - start) / max(n - 1, 1)); the table's pixel written (op from
  // 32640) or blended at op.
  void spanOpacityTable(const uint32_t* table, uint32_t r, uint32_t g, uint32_t b, int32_t x, int32_t y1, int32_t y2);
  void spanOpacityRamp(const uint32_t* table, int32_t start, int32_t step, uint32_t r, uint32_t g, uint32_t b, int32_t x,
                       int32_t y1, int32_t y2);
  void spanColorRamp(const uint32_t* table, int32_t start, int32_t step, int32_t x, int32_t y1, int32_t y2);
  void spanFade(int32_t start, int32_t end, uint32_t r, uint32_t g, uint32_t b, int32_t x, int32_t y1, int32_t y2);
  void spanColors(const uint32_t* table, int32_t op, int32_t x, int32_t y1, int32_t y2);
  // The row table of the graph fill: count entries, the first 16 inside the
  // bitmap, more in pool storage keeping their values. It never shrinks.
  void resizeRowTable(int32_t count);
  uint32_t* getRowTable() { return rowTable; }
  int32_t getRowTableCount() const { return rowTableCount; }
  // The coverage rows of the brush strokes; null before the first stroke.
  const CStrokeCoverage* getStrokeCoverage() const { return coverage; }

  // Exclusive-or of every pixel with the bytes (r, g, b, a); nothing when
  // the width or height is below 1.
  void xorRect(const CBitmapRect& rect, uint8_t a, uint8_t r, uint8_t g, uint8_t b);
  // Every byte below 240 is raised by 16; the others stay.
  void brighten();
  // Draws a prepared coded layer with its top-left corner at (x + x offset,
  // y + y offset), only inside clip (which is also cut to the bitmap). Nothing
  // for an opacity below 1 or a layer that is not coded. The record and the
  // layer are only read, so jobs may draw one record into their own bitmaps
  // at once.
  void blitImage(const CImageBlit& blit, int32_t x, int32_t y, const CBitmapRect& clip);

  // The opacity convention: fraction * 32768 rounded half away from zero;
  // NaN gives 0, values beyond the i32 range its ends.
  static int32_t fixedOpacity(double fraction);
  // A ramp's shade as a drawing colour: R, G, B, 255 as the 4 bytes lie in
  // memory; white for an index of 256 or more or a ramp without shades.
  static uint32_t shadeColor(const CShadeRamp& ramp, uint32_t shadeIndex);

  uint8_t* getPixels() { return pixels; }
  const uint8_t* getPixels() const { return pixels; }
  int32_t getWidth() const { return width; }
  int32_t getHeight() const { return height; }
  int32_t getStride() const { return stride; }
  uint8_t* pixelAt(int32_t x, int32_t y) { return pixels + int64_t(y) * stride + int64_t(x) * 4; }
  const uint8_t* pixelAt(int32_t x, int32_t y) const { return pixels + int64_t(y) * stride + int64_t(x) * 4; }

protected:
  // Whether a store of width x height pixels is one a bitmap takes: both
  // above 0 and below 2^31 bytes in all.
  static bool storeFits(int32_t width, int32_t height);

  // Null while empty. A derived class may lend storage it owns (and then
  // clears the pointer before this class's destructor runs).
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;

private:
  static constexpr int32_t kRowTableInside = 16;

  void releasePixels();
  // The coverage rows made for this bitmap's size.
  CStrokeCoverage& strokeCoverage();

  bool takeSizeOf(const CLinearBitmap& source);

  CStrokeCoverage* coverage = nullptr;
  uint32_t rowTableInside[kRowTableInside] = {};
  uint32_t* rowTable = rowTableInside;
  int32_t rowTableCount = kRowTableInside;
  int32_t rowTableCapacity = kRowTableInside;
};

} // namespace zel
