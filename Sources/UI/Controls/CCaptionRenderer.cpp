#include "UI/Controls/CCaptionRenderer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Core/CConsole.h"
#include "Core/RoundSaturated.h"
#include "Other/CDynamicPalette.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "UI/CLinearBitmap.h"
#include "UI/CViewColors.h"
#include "UI/Controls/CCaption.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

namespace zel {

namespace {

// The glyph that stands in for characters the font lacks.
constexpr int32_t kMissingGlyph = 164;

int32_t findChar(const CString& s, uint32_t c, int32_t from, int32_t end) {
  for (int32_t i = from; i < end; ++i)
    if (s.charAt(i) == c) return i;
  return -1;
}

double roundAway(double v) { return v < 0 ? -std::floor(0.5 - v) : std::floor(v + 0.5); }

} // namespace

CCaptionRenderer::~CCaptionRenderer() {
  if (runs != inlineRuns) std::free(runs);
}

CFont* CCaptionRenderer::regularFont() const { return font ? font->getFont(CFontObject::kRegular) : nullptr; }

void CCaptionRenderer::reportMalformed() {
  if (loggedText.compare(text) == 0) return;
  loggedText = text;
  consoleWriteFormat(CString(), "Errors in caption: %s", text.narrowCopy().getText());
}

const CImageLayer* CCaptionRenderer::nextGlyph(int32_t& i, bool& isImage, CString& colour) {
  isImage = false;
  const int32_t n = text.getLength();
  const uint32_t c = text.charAt(i);
  if (c != '[') {
    const CFont* f = regularFont();
    if (!f) return nullptr;
    const CImage* glyph = c < uint32_t(f->images.count) ? f->getImage(int32_t(c)) : nullptr;
    if (!glyph && f->images.count > kMissingGlyph) glyph = f->getImage(kMissingGlyph);
    return glyph ? glyph->layers[0] : nullptr;
  }
  static const char kTag[] = "IMG=";
  bool tag = i + 4 < n;
  for (int32_t k = 0; tag && k < 4; ++k) tag = text.charAt(i + 1 + k) == uint32_t(kTag[k]);
  if (tag) {
    const int32_t p1 = findChar(text, '#', i + 5, n);
    const int32_t p3 = p1 < 0 ? -1 : findChar(text, ']', p1 + 1, n);
    if (p3 >= 0) {
      // A ':' counts only inside this tag, so a later tag keeps its own end.
      const int32_t p2 = findChar(text, ':', p1 + 1, p3);
      const CString set = text.mid(i + 5, p1 - i - 5);
      const CString range = text.mid(p1 + 1, (p2 >= 0 ? p2 : p3) - p1 - 1);
      colour = p2 >= 0 ? text.mid(p2 + 1, p3 - p2 - 1) : CString("Text");
      isImage = true;
      i = p3;
      const CImage* image = findImageSetImage(set, range, true);
      return image && image->layers.count > 0 ? image->layers[0] : nullptr;
    }
  }
  reportMalformed();
  const int32_t close = findChar(text, ']', i + 1, n);
  i = close >= 0 ? close : n - 1;
  return nullptr;
}

double CCaptionRenderer::advance(const CImageLayer& layer, bool isImage, bool isLast, bool subPixel, double k) const {
  const double s = layer.inverseScale;
  if (isImage) return roundAway(s * k * double(layer.width + layer.extraWidth));
  const double step = k * layer.advance * s;
  if (!isLast) return std::floor(step);
  return subPixel ? roundAway(step * 1000.0) / 1000.0 : roundAway(step);
}

void CCaptionRenderer::measure(double& width, double& height, bool subPixel) {
  width = height = 0.0;
  const CFont* f = regularFont();
  if (!f || text.isEmpty() || !owner) return;
  const double k = owner->getUIScale();
  height = (f->ascent + f->descent) * k;
  forEachGlyph([&](const CImageLayer& layer, bool isImage, const CString&, bool isLast) {
    width += advance(layer, isImage, isLast, subPixel, k);
    if (isImage) height = std::max(height, layer.inverseScale * k * double(layer.height + layer.extraHeight));
  });
}

CCaptionRun& CCaptionRenderer::appendRun() {
  if (runCount == runCapacity) {
    const int32_t capacity = runCapacity + runCapacity * 10 / 16 + 1;
    auto* grown = static_cast<CCaptionRun*>(std::malloc(sizeof(CCaptionRun) * size_t(capacity)));
    if (!grown) std::abort();
    std::memcpy(static_cast<void*>(grown), runs, sizeof(CCaptionRun) * size_t(runCount));
    if (runs != inlineRuns) std::free(runs);
    runs = grown;
    runCapacity = capacity;
  }
  runs[runCount] = CCaptionRun();
  return runs[runCount++];
}

bool CCaptionRenderer::layout() {
  if (!font || !owner) return false;
  runCount = 0;
  if (text.isEmpty()) return true;
  if (shadowColorSlot >= 0 && owner->colors) {
    const CShadeRamp* shadow = owner->colors->getColor(shadowColorSlot);
    static const double kOutline[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    for (const auto& o : kOutline) layoutPass(o[0], o[1], shadow);
    const double k = owner->getUIScale();
    const int32_t passes = roundSaturated<int32_t>(k);
    for (int32_t j = 1; j <= passes && passes > 0; ++j) {
      const double d = k * 0.75 * j / passes;
      layoutPass(d, d, shadow);
    }
  }
  layoutPass(0, 0, nullptr);
  return true;
}

void CCaptionRenderer::layoutPass(double dx, double dy, const CShadeRamp* passColour) {
  const CFont* f = regularFont();
  if (!f || text.isEmpty()) return;
  const double k = owner->getUIScale();
  double x = areaX, y = areaY;
  if (alignH == 1)
    x += areaWidth - textWidth - rightSideGap * k - innerRightBorder;
  else if (alignH == 0)
    x += std::max(0.0, (areaWidth - textWidth) / 2);
  if (alignV == 1)
    y += areaHeight - textHeight;
  else if (alignV == 0)
    y += (areaHeight - textHeight) / 2;
  const double a = f->ascent * k, e = f->descent * k;
  const double leading = (textHeight - a - e) / 2;
  const int32_t baseline = CView::roundToPixel(y + dy + a + leading);
  double pen = x + dx;
  CViewColors* colors = owner->colors.get();
  const CShadeRamp* textColour = colors && textColorSlot >= 0 ? colors->getColor(textColorSlot) : nullptr;
  forEachGlyph([&](const CImageLayer& layer, bool isImage, const CString& colour, bool isLast) {
    CCaptionRun& run = appendRun();
    run.x = CView::roundToPixel(pen);
    const double imageHeight = layer.inverseScale * k * double(layer.height + layer.extraHeight);
    run.y = isImage ? CView::roundToPixel(areaY + areaHeight / 2 - imageHeight / 2) : baseline;
    const CShadeRamp* tint = passColour;
    if (!tint && isImage && !colour.equals("Text")) {
      CViewColors* rootColors = owner->rootCView && owner->rootCView->colors ? owner->rootCView->colors.get() : colors;
      CDynamicPalette* palette = rootColors ? rootColors->getPalette() : nullptr;
      tint = palette ? palette->findColor(colour, 0.0) : nullptr;
    } else if (!tint) {
      tint = textColour;
    }
    owner->queueTintedImage(run.blit, const_cast<CImageLayer*>(&layer), tint, true, false, 1.0);
    pen += advance(layer, isImage, isLast, false, k);
  });
}

void CCaptionRenderer::draw(CSectorMap::CSector& sector) const {
  if (!sector.target) return;
  const CBitmapRect clip = CView::clipRect(sector.drawRect, {0, 0, sector.target->getWidth(), sector.target->getHeight()});
  if (clip.w < 1 || clip.h < 1) return;
  for (int32_t i = 0; i < runCount; ++i)
    if (const CImageBlit* blit = runs[i].blit)
      sector.target->blitImage(*blit, runs[i].x - sector.windowRect.x, runs[i].y - sector.windowRect.y, clip);
}

} // namespace zel
