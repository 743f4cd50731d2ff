#include "Other/CBrush.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/RawBytes.h"

namespace zel {

namespace {

// Sample lines a stamp row; full coverage of all of them gives 255.
constexpr int32_t kSampleLines = 40;
constexpr double kLineWeight = 255.0 / kSampleLines;

double loadF64LE(const uint8_t* p) {
  const uint64_t bits = uint64_t(loadU32LE(p)) | uint64_t(loadU32LE(p + 4)) << 32;
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

void storeF64LE(uint8_t* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  storeU32LE(p, uint32_t(bits));
  storeU32LE(p + 4, uint32_t(bits >> 32));
}

bool wellFormedWidth(double w) { return std::isfinite(w) && w >= 0; }

// The radius a pen of the width is drawn with.
double radiusFor(double w) { return std::ceil(1 + w) <= CBrush::kMaxStampSize ? w / 2 : 7.5; }

} // namespace

void renderDiscStamp(int32_t size, uint8_t* buffer, int32_t rowStride, double diameter, double cx, double cy) {
  const double r = diameter / 2;
  const double r2 = r * r;
  double sums[CBrush::kMaxStampSize];
  for (int32_t k = 0; k < size; ++k) {
    uint8_t* row = buffer + int64_t(k) * rowStride;
    // The sums of a row over its lines; a stamp wider than 16 pixels (only
    // from a direct call) is summed a column at a time.
    for (int32_t j0 = 0; j0 < size; j0 += int32_t(CBrush::kMaxStampSize)) {
      const int32_t count = std::min<int32_t>(size - j0, int32_t(CBrush::kMaxStampSize));
      for (int32_t j = 0; j < count; ++j) sums[j] = 0;
      for (int32_t m = 0; m < kSampleLines; ++m) {
        const double y = k + 0.0125 + 0.025 * m;
        const double d2 = (y - cy) * (y - cy);
        if (!(d2 < r2)) continue;
        const double h = std::sqrt(r2 - d2);
        const double left = cx - h, right = cx + h;
        for (int32_t j = 0; j < count; ++j) {
          const double a = std::max<double>(left, j0 + j), b = std::min<double>(right, j0 + j + 1);
          if (b > a) sums[j] += b - a;
        }
      }
      for (int32_t j = 0; j < count; ++j) {
        const double v = std::round(sums[j] * kLineWeight);
        row[j0 + j] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
}

uint32_t CBrush::stampSizeFor(double w) {
  const double n = std::ceil(1 + w);
  return n >= kMaxStampSize ? kMaxStampSize : n < 1 ? 1 : uint32_t(n);
}

double CBrush::stampOffsetFor(double w) { return radiusFor(w) - 0.5; }

void CBrush::build(uint32_t bits, double w) {
  if (!wellFormedWidth(w)) w = 0;
  if (bits > kMaxShift) bits = kMaxShift;
  tableRef = nullptr;
  width = w;
  shift = bits;
  stampSize = stampSizeFor(w);
  const double r = radiusFor(w);
  ownTable.allocate(getTableSize());
  const int32_t phases = 1 << shift;
  const int32_t size = int32_t(stampSize);
  const int32_t rowStride = getStampRowStride();
  for (int32_t py = 0; py < phases; ++py)
    for (int32_t px = 0; px < phases; ++px)
      renderDiscStamp(size, ownTable.getData() + (int64_t(py) * size * phases + px) * size, rowStride, 2 * r,
                      r + double(px) / phases, r + double(py) / phases);
  stampOffset = r - 0.5;
}

CError* CBrush::read(CInputStream& in) {
  uint8_t head[24];
  if (CError* e = in.read(head, 24)) return ZEL_PASS_ERROR(e, g_emptyString);
  const double offset = loadF64LE(head), w = loadF64LE(head + 8);
  const uint32_t size = loadU32LE(head + 16), bits = loadU32LE(head + 20);
  // Every size the stroke relies on must agree with the others and the width.
  if (size < 1 || size > kMaxStampSize || bits > kMaxShift)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CBrush_read_BadStamp Brush stamp size %1 or shift %2 out of range.",
                     CString::fromInt64(size), CString::fromInt64(bits));
  if (!wellFormedWidth(w) || stampSizeFor(w) != size || !(offset == stampOffsetFor(w)))
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CBrush_read_BadWidth Brush width or stamp offset does not match stamp size %1.",
                     CString::fromInt64(size));
  const uint32_t expected = (size * size) << (2 * bits);
  uint8_t countBytes[4];
  const uint8_t* direct = in.getDirectBuffer();
  int64_t left = 0;
  if (direct && !in.bytesLeft(left)) direct = nullptr;
  if (direct && left >= 4) {
    std::memcpy(countBytes, direct, 4);
  } else if (direct) {
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CBrush_read_NoTable Brush record ends before its table.");
  }
  CByteBuffer table;
  if (direct) {
    const uint32_t count = loadU32LE(countBytes);
    if (count != expected)
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CBrush_read_BadTable Brush table of %1 bytes where %2 belong.",
                       CString::fromInt64(count), CString::fromInt64(expected));
    if (CError* e = in.skipBlock()) return ZEL_PASS_ERROR(e, g_emptyString);
  } else {
    if (CError* e = in.readBlock(table)) return ZEL_PASS_ERROR(e, g_emptyString);
    if (table.getSize() != expected)
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CBrush_read_BadTable Brush table of %1 bytes where %2 belong.",
                       CString::fromInt64(table.getSize()), CString::fromInt64(expected));
  }
  stampOffset = offset;
  width = w;
  stampSize = size;
  shift = bits;
  ownTable = std::move(table);
  tableRef = direct ? direct + 4 : nullptr;
  return nullptr;
}

CError* CBrush::write(COutputStream& out) const {
  uint8_t head[28];
  storeF64LE(head, stampOffset);
  storeF64LE(head + 8, width);
  storeU32LE(head + 16, stampSize);
  storeU32LE(head + 20, shift);
  const uint32_t count = stampSize ? getTableSize() : 0;
  storeU32LE(head + 24, count);
  if (CError* e = out.write(head, 28)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (count)
    if (CError* e = out.write(getTable(), int32_t(count))) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

} // namespace zel
