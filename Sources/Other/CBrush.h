#pragma once
// A round pen of a given width, prepared for anti-aliased stroking: its stamp
// table holds the disc's coverage (0..255) of every stamp pixel for each of
// 2^shift x 2^shift sub-pixel positions, so that a stroke only copies and
// merges bytes (CStrokeCoverage).
//
// Table layout: the byte for y phase py, stamp row k, x phase px and stamp
// column j lies at ((py * size + k) * 2^shift + px) * size + j; one stamp row
// of all x phases is size * 2^shift bytes (getStampRowStride).
//
// A brush is built (build) or read (read) once and only read after that, so
// any number of threads may stroke with it at once. Building and reading run
// on [any thread] for a brush that thread owns.

#include <cstdint>

#include "Core/CByteBuffer.h"

namespace zel {

class CError;
class CInputStream;
class COutputStream;

class CBrush {
public:
  // Stamps are at most this many pixels a side.
  static constexpr uint32_t kMaxStampSize = 16;
  // Sub-pixel bits a stored brush may have (a 16-pixel brush of shift 8
  // holds 16 MB).
  static constexpr uint32_t kMaxShift = 8;

  CBrush() = default;
  CBrush(const CBrush&) = delete;
  CBrush& operator=(const CBrush&) = delete;

  // Stamp size min(ceil(1 + width), 16) with radius width / 2, or for a wider
  // pen a 15-pixel disc in a 16-pixel stamp; each byte is the disc's exact
  // overlap with the pixel on 40 sample lines, times 6.375. A width that is
  // negative or not finite is built as 0 (a stamp of one empty pixel); a
  // shift above kMaxShift is taken as kMaxShift.
  void build(uint32_t shift, double width);

  // The record: f64 stamp offset, f64 width, u32 stamp size, u32 shift, then
  // the table as a block (u32 count, bytes), little-endian. A stream that
  // lends its bytes (getDirectBuffer) keeps the table: the brush then points
  // into the stream's data, which must outlive it. A record whose sizes do
  // not agree (stamp size, shift, table length, width and offset) is refused;
  // after any error the brush is as it was.
  [[nodiscard]] CError* read(CInputStream& in);
  // Writes the record of the table in use (also one held by reference).
  [[nodiscard]] CError* write(COutputStream& out) const;

  // The table in use: the one held by reference when there is one.
  const uint8_t* getTable() const { return tableRef ? tableRef : ownTable.getData(); }
  uint32_t getTableSize() const { return uint32_t(stampSize * stampSize) << (2 * shift); }
  double getStampOffset() const { return stampOffset; }
  double getWidth() const { return width; }
  uint32_t getStampSize() const { return stampSize; }
  uint32_t getShift() const { return shift; }
  int32_t getStampRowStride() const { return int32_t(stampSize << shift); }

  // The stamp size and stamp offset of a pen of that width.
  static uint32_t stampSizeFor(double width);
  static double stampOffsetFor(double width);

private:
  // radius - 0.5: from a stroke point to the stamp's top-left corner.
  double stampOffset = 0;
  CByteBuffer ownTable;
  // Inside a stream's data, when read from a stream that lends its bytes.
  const uint8_t* tableRef = nullptr;
  double width = 0;
  uint32_t stampSize = 0;
  uint32_t shift = 0;
};

// [any thread] One size x size stamp of a disc of the diameter centred on
// (cx, cy) in stamp coordinates (pixel (j, k) covers [j, j + 1] x [k, k + 1]),
// rows rowStride bytes apart: each byte the disc's overlap on 40 sample lines
// times 6.375, rounded, limited to 0..255.
void renderDiscStamp(int32_t size, uint8_t* buffer, int32_t rowStride, double diameter, double cx, double cy);

} // namespace zel
