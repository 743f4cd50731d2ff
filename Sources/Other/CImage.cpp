#include "Other/CImage.h"

#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Other/CImageLayer.h"

namespace zel {

namespace {

// Colour slot, header and block length of a layer record.
constexpr uint32_t kLayerRecordMin = 2 + CImageLayerData::kHeaderBytes + 4;

} // namespace

CImage::~CImage() { clear(); }

void CImage::clear() {
  for (CImageLayer* layer : layers) delete layer;
  layers.count = 0;
}

CError* CImage::read(CInputStream& in) {
  clear();
  uint8_t b[2];
  if (CError* e = in.read(b, 2)) return ZEL_PASS_ERROR(e, g_emptyString);
  const int32_t count = int16_t(uint16_t(b[0] | b[1] << 8));
  if (count <= 0) return nullptr;
  if (CError* e = in.checkStoredCount(uint32_t(count) * kLayerRecordMin,
                                      "@zelstr_CImage_read_LayerCount The layer count needs %1 bytes, more than the data holds."))
    return ZEL_PASS_ERROR(e, g_emptyString);
  if (layers.capacity < uint32_t(count)) layers.setCapacity(uint32_t(count));
  for (int32_t i = 0; i < count; ++i) {
    CImageLayer* layer = new CImageLayer;
    layers.add(layer);
    if (CError* e = layer->read(in)) return ZEL_PASS_ERROR(e, g_emptyString);
  }
  return nullptr;
}

CError* CImage::write(COutputStream& out) const {
  const uint8_t b[2] = {uint8_t(layers.count), uint8_t(layers.count >> 8)};
  if (CError* e = out.write(b, 2)) return ZEL_PASS_ERROR(e, g_emptyString);
  for (const CImageLayer* layer : layers)
    if (CError* e = layer->write(out)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

} // namespace zel
