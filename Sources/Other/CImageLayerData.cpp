#include "Other/CImageLayerData.h"

#include <cmath>
#include <cstring>

#include "Audio/StreamFields.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace zel {

namespace {

int32_t loadI16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
void storeI16(uint8_t* p, int32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
double loadF64(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}

} // namespace

void CImageLayerData::reset() {
  scale = inverseScale = 1.0;
  width = height = xOffset = yOffset = extraWidth = extraHeight = anchorFlags = 0;
  fillShade = 128;
  advance = 0.0;
  format = 1;
  coded = 0;
  ownPixels.allocate(0);
  borrowed = nullptr;
  borrowedSize = 0;
}

CError* CImageLayerData::read(CInputStream& in) {
  uint8_t h[kHeaderBytes];
  if (CError* e = in.read(h, kHeaderBytes)) return ZEL_PASS_ERROR(e, g_emptyString);
  scale = loadF64(h);
  inverseScale = 1.0 / scale;
  width = loadI16(h + 8);
  height = loadI16(h + 10);
  xOffset = loadI16(h + 12);
  yOffset = loadI16(h + 14);
  extraWidth = loadI16(h + 16);
  extraHeight = loadI16(h + 18);
  anchorFlags = loadI16(h + 20);
  fillShade = loadI16(h + 22);
  advance = loadF64(h + 24);
  format = loadI16(h + 32);
  coded = h[34];
  ownPixels.allocate(0);
  borrowed = nullptr;
  borrowedSize = 0;
  uint32_t n = 0;
  if (CError* e = readU32(in, n)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (const uint8_t* direct = in.getDirectBuffer()) {
    if (CError* e = in.checkStoredCount(n, "@zelstr_CImageLayerData_read_BlockTooLong Pixel block length %1 exceeds the data."))
      return ZEL_PASS_ERROR(e, g_emptyString);
    if (CError* e = in.skip(int32_t(n))) return ZEL_PASS_ERROR(e, g_emptyString);
    borrowed = direct;
    borrowedSize = n;
    return nullptr;
  }
  if (CError* e = in.readBytes(ownPixels, n)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CImageLayerData::write(COutputStream& out) const {
  uint8_t h[kHeaderBytes + 4];
  std::memcpy(h, &scale, 8);
  storeI16(h + 8, width);
  storeI16(h + 10, height);
  storeI16(h + 12, xOffset);
  storeI16(h + 14, yOffset);
  storeI16(h + 16, extraWidth);
  storeI16(h + 18, extraHeight);
  storeI16(h + 20, anchorFlags);
  storeI16(h + 22, fillShade);
  std::memcpy(h + 24, &advance, 8);
  storeI16(h + 32, format);
  h[34] = coded;
  storeU32LE(h + 35, pixelSize());
  if (CError* e = out.write(h, kHeaderBytes + 4)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = out.write(pixelData(), int32_t(pixelSize()))) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

bool CImageLayerData::codedBlockValid(const uint8_t* block, uint32_t size) const {
  const uint64_t table = 2 + 4 * uint64_t(height);
  if (size < table) return false;
  const int32_t blended = format, opaque = opaqueBytes(format);
  for (int32_t row = 0; row < height; ++row) {
    const uint32_t offset = loadU32LE(block + 2 + 4 * size_t(row));
    if (offset == 0) continue;
    if (offset < table || offset >= size) return false;
    uint64_t pos = offset;
    int64_t covered = 0;
    while (covered < width) {
      if (pos >= size) return false;
      uint32_t header = block[pos++];
      if (header & 4) {
        if (pos >= size) return false;
        header |= uint32_t(block[pos++]) << 8;
      }
      const int64_t count = header >> 3;
      const uint32_t kind = header & 3;
      pos += kind == 1 ? uint64_t(count) * blended : kind == 2 ? uint64_t(count) * opaque : kind == 3 ? opaque : 0;
      if (pos > size) return false;
      covered += count;
    }
    if (covered != width) return false;
  }
  return true;
}

CError* CImageLayerData::checkStored(int32_t image, int32_t layer) const {
  const CString i = CString::fromInt(image), l = CString::fromInt(layer);
  if (width < 0 || height < 0)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CImageLayerData_checkStored_Size Image %1 layer %2: negative size %3 x %4.", i, l,
                     CString::fromInt(width), CString::fromInt(height));
  if (format != 1 && format != 2 && format != 4)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CImageLayerData_checkStored_Format Image %1 layer %2: pixel format %3 (1, 2 or 4 expected).", i,
                     l, CString::fromInt(format));
  if (!std::isfinite(scale) || !(scale > 0))
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CImageLayerData_checkStored_Scale Image %1 layer %2: invalid scale.", i, l);
  if (!coded) {
    const uint64_t expected = uint64_t(width) * uint64_t(height) * uint64_t(format);
    if (pixelSize() != expected)
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CImageLayerData_checkStored_RawSize Image %1 layer %2: raw block of %3 bytes (%4 expected).", i,
                       l, CString::fromInt64(pixelSize()), CString::fromInt64(int64_t(expected)));
  } else if (!codedBlockValid(pixelData(), pixelSize())) {
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CImageLayerData_checkStored_Coded Image %1 layer %2: damaged run-length rows.", i, l);
  }
  return nullptr;
}

} // namespace zel
