#include "Other/CImageLayer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Core/CInputStream.h"
#include "Core/CMemPool.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/RawBytes.h"
#include "Core/RoundSaturated.h"
#include "Other/CImageResampler.h"
#include "Platform/CUnfairLock.h"

namespace zel {

namespace {

// Guards every layer's list of copies and the free list of workspaces.
constinit CUnfairLock g_copiesLock;
CImageResampler* g_freeWorkspaces = nullptr;

// The free workspaces go with the library: a host that unloads the plug-in
// gets their buffers back.
struct CFreeWorkspaces {
  ~CFreeWorkspaces() {
    CUnfairLockGuard guard(g_copiesLock);
    while (CImageResampler* workspace = g_freeWorkspaces) {
      g_freeWorkspaces = workspace->next;
      delete workspace;
    }
  }
} g_freeWorkspacesOwner;

// Raw alpha classes: 0..3 transparent, 4..253 blended, 254 and 255 opaque.
constexpr uint8_t kTransparent = 0, kBlended = 1, kOpaque = 2;
uint8_t alphaClass(uint8_t a) { return a <= 3 ? kTransparent : a <= 253 ? kBlended : kOpaque; }

int32_t alphaByteOf(int32_t bitsPerPixel) {
  return bitsPerPixel == 8 ? 0 : bitsPerPixel == 16 ? 1 : bitsPerPixel == 32 ? 3 : -1;
}

// Writes to memory cannot fail.
void writeRunHeader(CWriteSeqBuffer& out, int32_t count, uint32_t kind) {
  if (count <= 31) {
    const uint8_t b = uint8_t(count << 3 | kind);
    dropError(out.write(&b, 1));
  } else {
    const uint32_t h = uint32_t(count) << 3 | 4 | kind;
    const uint8_t b[2] = {uint8_t(h), uint8_t(h >> 8)};
    dropError(out.write(b, 2));
  }
}

// Writes one run of a row: class, pixel count, the stored pixels staged.
void writeRun(CWriteSeqBuffer& out, int32_t format, uint8_t cls, int32_t count, const uint8_t* staged) {
  if (cls == kTransparent) {
    writeRunHeader(out, count, 0);
    return;
  }
  if (cls == kBlended) {
    writeRunHeader(out, count, 1);
    dropError(out.write(staged, count * format));
    return;
  }
  const int32_t size = CImageLayerData::opaqueBytes(format);
  bool repeated = true;
  for (int32_t i = 1; i < count && repeated && size > 0; ++i)
    repeated = std::memcmp(staged, staged + i * size, size_t(format == 4 ? 3 : size)) == 0;
  writeRunHeader(out, count, repeated ? 3 : 2);
  dropError(out.write(staged, repeated ? size : count * size));
}

} // namespace

CImageLayer::~CImageLayer() {
  for (int32_t i = scaledCopies.count - 1; i >= 0; --i) delete scaledCopies[i];
}

CError* CImageLayer::read(CInputStream& in) {
  uint8_t b[2];
  if (CError* e = in.read(b, 2)) return ZEL_PASS_ERROR(e, g_emptyString);
  colorSlot = int16_t(uint16_t(b[0] | b[1] << 8));
  if (CError* e = CImageLayerData::read(in)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CImageLayer::write(COutputStream& out) const {
  const uint8_t b[2] = {uint8_t(colorSlot), uint8_t(colorSlot >> 8)};
  if (CError* e = out.write(b, 2)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = CImageLayerData::write(out)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

void CImageLayer::setup(int32_t slot, int32_t w, int32_t h, int32_t xo, int32_t yo, int32_t ew, int32_t eh,
                        int32_t anchors, int32_t pixelFormat, int32_t shade, const uint8_t* raw, int32_t bitsPerPixel,
                        double layerScale, double layerAdvance) {
  colorSlot = slot;
  scale = layerScale;
  inverseScale = 1.0 / layerScale;
  width = w;
  height = h;
  xOffset = xo;
  yOffset = yo;
  extraWidth = ew;
  extraHeight = eh;
  anchorFlags = anchors;
  advance = layerAdvance;
  format = pixelFormat;
  coded = 0;
  fillShade = shade >= 0 ? shade : deriveFillShade(pixelFormat, w, h, raw, bitsPerPixel);
}

int32_t CImageLayer::deriveFillShade(int32_t pixelFormat, int32_t w, int32_t h, const uint8_t* raw,
                                     int32_t bitsPerPixel) {
  (void)pixelFormat;
  if (bitsPerPixel == 32) {
    if (w < 2 || h < 2 || !raw) return 255;
    const int32_t right = std::min(w - 1, 6), bottom = std::min(h - 1, 6);
    int64_t sum = 0, n = 0;
    for (int32_t y = 1; y <= bottom; ++y)
      for (int32_t x = 1; x <= right; ++x, ++n) sum += raw[(int64_t(y) * w + x) * 4];
    return int32_t((sum * 2 + n) / (2 * n)); // half away from zero
  }
  if (int64_t(w) * h <= 0 || !raw) return 255;
  return raw[0];
}

bool CImageLayer::encodePixels(const uint8_t* raw, int32_t bitsPerPixel) {
  if (width < 0 || height < 0 || height > kMaxCodedRows || (format != 1 && format != 2 && format != 4)) return false;
  if (int64_t(width) * height > 0 && !raw) return false;
  const int32_t alphaAt = alphaByteOf(bitsPerPixel);
  const int64_t tableBytes = 2 + 4 * int64_t(height);
  CWriteSeqBuffer runs;
  int32_t* table = static_cast<int32_t*>(poolAlloc(size_t(height) * 4 + 4));
  uint8_t* staged = static_cast<uint8_t*>(poolAlloc(size_t(kMaxRun) * 4));
  bool fits = true;
  for (int32_t y = 0; y < height && fits; ++y) {
    const int64_t rowStart = runs.getSize();
    if (tableBytes + rowStart > INT32_MAX) {
      fits = false;
      break;
    }
    table[y] = int32_t(tableBytes + rowStart);
    const uint8_t* px = raw + int64_t(y) * width * format;
    uint8_t cls = 0;
    int32_t count = 0;
    bool wroteAny = false;
    for (int32_t x = 0; x < width; ++x, px += format) {
      const uint8_t a = alphaAt < 0 ? 255 : px[alphaAt];
      const uint8_t c = alphaClass(a);
      if (count > 0 && (c != cls || count == kMaxRun)) {
        writeRun(runs, format, cls, count, staged);
        wroteAny = true;
        count = 0;
      }
      cls = c;
      uint8_t* s = staged + int64_t(count) * format;
      if (c == kBlended) {
        if (format == 4) {
          s[0] = px[2];
          s[1] = px[1];
          s[2] = px[0];
          s[3] = a;
        } else if (format == 2) {
          s[0] = px[0];
          s[1] = a;
        } else {
          s[0] = a;
        }
      } else if (c == kOpaque) {
        s = staged + int64_t(count) * opaqueBytes(format);
        if (format == 4) {
          s[0] = px[2];
          s[1] = px[1];
          s[2] = px[0];
          s[3] = 255;
        } else if (format == 2) {
          s[0] = px[0];
        }
      }
      ++count;
    }
    // A row that is one transparent run has nothing to draw.
    if (count > 0 && (wroteAny || cls != kTransparent)) writeRun(runs, format, cls, count, staged);
    else table[y] = 0;
  }
  poolFree(staged);
  const int64_t total = tableBytes + runs.getSize();
  if (!fits || total > INT32_MAX) {
    poolFree(table);
    return false;
  }
  ownPixels.allocate(uint32_t(total));
  uint8_t* block = ownPixels.getData();
  block[0] = uint8_t(height);
  block[1] = uint8_t(height >> 8);
  for (int32_t y = 0; y < height; ++y) storeU32LE(block + 2 + 4 * int64_t(y), uint32_t(table[y]));
  runs.copyTo(block + tableBytes);
  poolFree(table);
  borrowed = nullptr;
  borrowedSize = 0;
  coded = 1;
  return true;
}

CImageLayer::Geometry CImageLayer::getScaledGeometry(double s) const {
  Geometry g;
  if (s == scale) {
    g.width = width;
    g.height = height;
    g.xOffset = xOffset;
    g.yOffset = yOffset;
    return g;
  }
  const double r = s * inverseScale;
  const double step = 1.0 / r;
  const double xo = std::floor(xOffset * r), yo = std::floor(yOffset * r);
  const double dx = step * xo - xOffset, dy = step * yo - yOffset;
  const double w = std::ceil(std::trunc((width - dx) * 128 * r) / 128);
  const double h = std::ceil(std::trunc((height - dy) * 128 * r) / 128);
  const double c = step / 2 - 0.5;
  g.x0 = dx + c;
  g.y0 = dy + c;
  const int32_t ha = anchorFlags & 3, va = (anchorFlags >> 2) & 3;
  if (ha == 1) g.x0 += step * (w - (width - dx) * r) / 2;
  else if (ha == 2) g.x0 += step * (w - (width - dx) * r);
  if (va == 1) g.y0 += step * (h - (height - dy) * r) / 2;
  else if (va == 2) g.y0 += step * (h - (height - dy) * r);
  g.width = roundSaturated<int32_t>(w);
  g.height = roundSaturated<int32_t>(h);
  g.xOffset = roundSaturated<int32_t>(xo);
  g.yOffset = roundSaturated<int32_t>(yo);
  g.step = step;
  return g;
}

CImageLayer* CImageLayer::findCopy(double s) const {
  for (CImageLayer* copy : scaledCopies)
    if (copy->scale == s) return copy;
  return nullptr;
}

int32_t CImageLayer::scaledCopyCount() const {
  CUnfairLockGuard guard(g_copiesLock);
  return scaledCopies.count;
}

CImageLayer* CImageLayer::makeCopy(double s) {
  const Geometry g = getScaledGeometry(s);
  if (g.width < 0 || g.height < 0 || g.height > kMaxCodedRows) return nullptr;
  // Worst case of the coded form: a header and a stored pixel for every pixel.
  const int64_t pixels = int64_t(g.width) * g.height;
  if (pixels * (format + 1) + 2 + 4 * int64_t(g.height) > INT32_MAX) return nullptr;
  CImageLayer* copy = new CImageLayer;
  copy->colorSlot = colorSlot;
  copy->scale = s;
  copy->inverseScale = 1.0 / s;
  copy->width = g.width;
  copy->height = g.height;
  copy->xOffset = g.xOffset;
  copy->yOffset = g.yOffset;
  copy->anchorFlags = anchorFlags;
  copy->format = format;
  const uint8_t* master = pixelData();
  if (s == scale) {
    copy->fillShade = fillShade >= 0 ? fillShade : deriveFillShade(format, width, height, master, format * 8);
    if (!copy->encodePixels(master, format * 8)) {
      delete copy;
      return nullptr;
    }
    return copy;
  }
  const size_t bytes = size_t(pixels) * size_t(format);
  uint8_t* raw = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
  if (!raw) {
    delete copy;
    return nullptr;
  }
  if (pixels > 0) {
    CImageResampler* workspace;
    {
      CUnfairLockGuard guard(g_copiesLock);
      workspace = g_freeWorkspaces;
      if (workspace) g_freeWorkspaces = workspace->next;
    }
    if (!workspace) workspace = new CImageResampler;
    CResampleParams params;
    params.xStep = params.yStep = -g.step;
    params.xOffset = g.x0;
    params.yOffset = g.y0;
    params.support = 3.0;
    // A master without pixels gives a transparent copy.
    if (workspace->resample(master, width, height, raw, g.width, g.height, format, &params) == 0)
      std::memset(raw, 0, bytes);
    {
      CUnfairLockGuard guard(g_copiesLock);
      workspace->next = g_freeWorkspaces;
      g_freeWorkspaces = workspace;
    }
  }
  copy->fillShade = fillShade >= 0 ? fillShade : deriveFillShade(format, g.width, g.height, raw, format * 8);
  const bool encoded = copy->encodePixels(raw, format * 8);
  std::free(raw);
  if (!encoded) {
    delete copy;
    return nullptr;
  }
  return copy;
}

CImageLayer* CImageLayer::findScaled(double s) {
  if (coded) return this;
  CUnfairLockGuard guard(g_copiesLock);
  return findCopy(s);
}

CImageLayer* CImageLayer::getScaled(double s) {
  if (coded) return this;
  if (!std::isfinite(s) || !(s > 0)) return nullptr;
  // Only a raw block that matches the header can be resampled.
  if (width < 0 || height < 0 || (format != 1 && format != 2 && format != 4) ||
      pixelSize() != uint64_t(width) * uint64_t(height) * uint64_t(format))
    return nullptr;
  {
    CUnfairLockGuard guard(g_copiesLock);
    if (CImageLayer* found = findCopy(s)) return found;
  }
  CImageLayer* made = makeCopy(s);
  if (!made) return nullptr;
  CImageLayer* found;
  {
    CUnfairLockGuard guard(g_copiesLock);
    found = findCopy(s);
    if (!found) scaledCopies.add(made);
  }
  if (!found) return made;
  // Another thread appended first: its copy is the one every caller gets.
  delete made;
  return found;
}

} // namespace zel
