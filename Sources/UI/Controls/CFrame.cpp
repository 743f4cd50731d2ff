#include "UI/Controls/CFrame.h"

#include "Core/RoundSaturated.h"
#include "Other/CShadeRamp.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"

namespace zel {

namespace {

// The image each piece draws, within the range: [a][b].
constexpr int32_t kPieceImages[4][3] = {{6, 1, 4}, {3, 8, 0}, {7, 2, 5}, {3, -1, -1}};
// The image whose colour fills the frame.
constexpr int32_t kFillImage = 5;

} // namespace

int32_t CFrame::pieceImage(int32_t a, int32_t b) { return kPieceImages[a][b]; }

CObject* CFrame::create() { return createObject<CFrame>(); }

void CFrame::registerHandlers(CClassTable& table) {
  CView::registerHandlers(table);
  ZEL_EVENT_HANDLER(table, "caption-changed", CFrame, onCaptionChanged);
}

CError* CFrame::init() {
  if (CError* e = CView::init()) return ZEL_PASS_ERROR(e, getFullName());
  caption.init(this, CString(), g_emptyString, nullptr, CString("path-caption"));
  caption.listen(CString("title-changed"), CString("caption-changed"));
  hasBorders = getAttrBool("has-borders");
  hasCenter = getAttrBool("has-center");
  hasCornersOnly = getAttrBool("has-corners-only");
  fixedFrame = getAttrBool("is-fixed-frame");
  ignoreColorOpacity = getAttrBool("is-ignore-color-opacity");
  texturedBackground = getAttrBool("is-textured-background");
  texturedOffsetX = getAttrInt("textured-background-offset-x");
  // A second init keeps the layers it added.
  if (isBorderMode() && uint32_t(layers.count) < 2 + kPieces)
    for (int32_t i = 0; i < kPieces; ++i) pieceLayers[i] = addLayer();
  const CString& second = getAttrString("second-layer-color");
  if (!second.isEmpty() && colors) {
    CString absolute("/");
    absolute.append(second);
    colors->setSlotName(0, CString());
    colors->setSlotName(1, absolute);
  }
  return nullptr;
}

bool CFrame::takesPart(int32_t a, int32_t b) const {
  if (a == 3 && b != 0) return false;
  if (a == 1 && b == 1 && !texturedBackground) return false;
  if (hasCornersOnly && (b == 1 || a == 1 || a == 3)) return false;
  return true;
}

double CFrame::getOpaqueCoverage(const CBitmapRect&) { return opaque ? 1.0 : 0.0; }

CError* CFrame::handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) {
  if (CError* e = CView::handleViewAreaUpdate(total, clip)) return ZEL_PASS_ERROR(e, getFullName());
  layoutDirty = true;
  return nullptr;
}

CError* CFrame::onCaptionChanged() {
  layoutDirty = true;
  invalidate();
  return nullptr;
}

void CFrame::layoutPieces() {
  piecesValid = false;
  if (!viewArea) return;
  const CViewAreaRect& area = fixedFrame ? viewArea->clipRect : viewArea->totalRect;
  const double W = area.width, H = area.height;
  if (!(W >= 0.1 && H >= 0.1)) return;
  double w6, h6, w4, h4, w5, h5, w7, h7;
  getImageSize(6, true, w6, h6, true);
  getImageSize(4, true, w4, h4, true);
  getImageSize(5, true, w5, h5, true);
  getImageSize(7, true, w7, h7, true);
  double L = std::max(w6, w4), R = std::max(w5, w7), T = std::max(h6, h7), B = std::max(h5, h4);
  if (L + R > W) {
    const double half = (L + R - W) / 2;
    L -= half;
    R -= half;
  }
  if (T + B > H) {
    const double half = (T + B - H) / 2;
    T -= half;
    B -= half;
  }
  double offsetX = 0.0, offsetY = 0.0;
  if (fixedFrame) {
    offsetX = viewArea->clipRect.x - viewArea->totalRect.x;
    offsetY = viewArea->clipRect.y - viewArea->totalRect.y;
  }
  const double xs[3] = {0, L, W - R}, ws[3] = {L, W - L - R, R};
  const double ys[3] = {0, T, H - B}, hs[3] = {T, H - T - B, B};
  CView* captionView = caption.resolve();
  const bool split = captionView && !captionView->getAttrString("title").isEmpty();
  const double captionWidth = split && captionView->viewArea ? captionView->viewArea->totalRect.width : 0.0;
  const double g = 5 * getUIScale();
  for (int32_t a = 0; a < 3; ++a) {
    for (int32_t b = 0; b < 3; ++b) {
      double w = ws[a], h = hs[b];
      CViewAreaRect r;
      if (w > 0.1 && h > 0.1) {
        r = {xs[a], ys[b], w, h};
        if (a == 0 && b == 0) piecesValid = true;
      }
      r.x += offsetX;
      r.y += offsetY;
      if (a == 1 && b == 0 && split) {
        // A caption wider than the edge leaves no room on either side.
        const double part = r.width / 2 - captionWidth / 2 - g;
        CViewAreaRect right;
        if (part > 0 && r.height > 0) {
          r.width = part;
          right = {r.x + part + captionWidth + 2 * g, r.y, part, r.height};
        } else {
          r = {r.x, r.y, 0, 0};
        }
        setLayerRect(pieceLayers[3 * 1 + 0], r);
        setLayerRect(pieceLayers[3 * 3 + 0], right);
        continue;
      }
      setLayerRect(pieceLayers[3 * a + b], r);
      if (a == 1 && b == 0) setLayerRect(pieceLayers[3 * 3 + 0], {});
    }
  }
}

void CFrame::alignPieces() {
  const int32_t shift = roundSaturated<int32_t>(texturedOffsetX * getUIScale());
  for (int32_t a = 0; a < 4; ++a) {
    for (int32_t b = 0; b < 3; ++b) {
      if (!takesPart(a, b)) continue;
      Origin& o = pieceOrigins[3 * a + b];
      o = {};
      getAlignedImageCoords(pieceImage(a, b), true, a == 2 ? 1 : -1, b == 2 ? 1 : -1, pieceLayers[3 * a + b], o.x, o.y);
      if (a == 1 || a == 3) o.x += shift;
    }
  }
}

bool CFrame::isDrawable() {
  opaque = false;
  CShadeRamp* color = nullptr;
  if (!isBorderMode()) {
    getImageColor(kFillImage, true, color, fillShade);
    fillColor = color;
    if (!color) return false;
    opaque = color->opacity > 0.99;
    return true;
  }
  if (layoutDirty) {
    layoutDirty = false;
    layoutPieces();
    alignPieces();
  }
  if (!piecesValid) return true;
  fillShade = 0;
  if (hasCenter && !texturedBackground) getImageColor(kFillImage, true, color, fillShade);
  fillColor = color;
  if (color) opaque = color->opacity > 0.99;
  for (int32_t a = 0; a < 4; ++a)
    for (int32_t b = 0; b < 3; ++b) {
      if ((a == 3 && b > 0) || (a == 1 && b == 1 && !texturedBackground)) continue;
      prepareImage(pieceImages[a + 4 * b], pieceImage(a, b), true, ignoreColorOpacity, nullptr, 1.0);
    }
  return true;
}

void CFrame::draw(CSectorMap::CSector& sector) {
  if (!isBorderMode()) {
    if (fillColor) fillLayer(sector, 1, fillColor, fillShade);
    return;
  }
  if (!piecesValid) return;
  if (fillColor) fillLayer(sector, pieceLayers[3 * 1 + 1], fillColor, fillShade);
  for (int32_t a = 0; a < 4; ++a)
    for (int32_t b = 0; b < 3; ++b) {
      if (!takesPart(a, b)) continue;
      const Origin& o = pieceOrigins[3 * a + b];
      drawImage(sector, pieceImages[a + 4 * b], o.x, o.y, pieceLayers[3 * a + b], a == 1 || a == 3, b == 1);
    }
}

} // namespace zel
