#include "UI/Controls/CPicture.h"

namespace zel {

CObject* CPicture::create() { return createObject<CPicture>(); }

CError* CPicture::init() {
  if (CError* e = CView::init()) return ZEL_PASS_ERROR(e, getFullName());
  const CString& h = getAttrString("pic-alignment-h");
  alignH = h.compare(CString("center")) == 0 ? 0 : h.compare(CString("right")) == 0 ? 1 : -1;
  const CString& v = getAttrString("pic-alignment-v");
  alignV = v.compare(CString("center")) == 0 ? 0 : v.compare(CString("bottom")) == 0 ? 1 : -1;
  alignmentTarget.init(this, CString(), g_emptyString, nullptr, CString("pic-alignment-target"));
  cropBottom = cropLeft = cropRight = cropTop = 0.0;
  const CString cropText = getAttrString("crop");
  crop = cropText.compare(CString("0")) != 0;
  tileX = getAttrBool("is-tiling-x");
  tileY = getAttrBool("is-tiling-y");
  if (crop) {
    parseBorders(cropText, cropLeft, cropTop, cropRight, cropBottom, false, false);
    // A second init keeps the layer it added.
    if (paintLayer < 2) paintLayer = addLayer();
  } else {
    paintLayer = 1;
  }
  return nullptr;
}

CError* CPicture::handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) {
  if (CError* e = CView::handleViewAreaUpdate(total, clip)) return ZEL_PASS_ERROR(e, getFullName());
  if (crop) {
    const double s = getUIScale();
    setLayerRect(paintLayer, {cropLeft * s, cropTop * s, total.width - (cropLeft + cropRight) * s,
                              total.height - (cropTop + cropBottom) * s});
  }
  if (CView* target = alignmentTarget.resolve())
    target->getAlignedImageCoords(0, true, alignH, alignV, 1, drawX, drawY);
  else
    getAlignedImageCoords(0, true, alignH, alignV, paintLayer, drawX, drawY);
  return nullptr;
}

bool CPicture::isDrawable() {
  prepareImage(prepared, 0, true, false, nullptr, 1.0);
  return true;
}

void CPicture::draw(CSectorMap::CSector& sector) {
  drawImage(sector, prepared, drawX, drawY, paintLayer, tileX, tileY);
}

CError* CPicture::remeasure() { return updateCompactSize(); }

CError* CPicture::updateCompactSize() {
  double w = 0.0, h = 0.0;
  getImageSize(0, true, w, h, false);
  if (CError* e = setAttrDouble(CString("compact-width"), w, 1)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = setAttrDouble(CString("compact-height"), h, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
