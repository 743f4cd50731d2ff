// The text view's painting: on the main thread before the paint pass it
// builds draw records for the lines and glyphs it will show and queues their
// tinted images; on a paint thread it only fills layers and blits.

#include <algorithm>
#include <cmath>

#include "Core/RoundSaturated.h"
#include "Other/CDynamicPalette.h"
#include "Other/CImage.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CShadeRamp.h"
#include "UI/CDynList.h"
#include "UI/CLinearBitmap.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"
#include "UI/CViewLayer.h"

namespace zel {

namespace {

// A layer side in pixels at the scale, cut.
int32_t drawnSide(const CImageLayer& layer, double scale, int32_t side, int32_t extra) {
  const double v = layer.inverseScale * scale * (double(side) + double(extra));
  return std::isfinite(v) ? roundSaturated<int32_t>(std::trunc(v)) : 0;
}

int32_t cut(double v) { return std::isfinite(v) ? roundSaturated<int32_t>(std::trunc(v)) : 0; }

double roundHalfAway(double v) { return std::isfinite(v) ? std::round(v) : 0.0; }

} // namespace

void CTextView::resizeLineRecords(int32_t count) {
  while (lineRecordCount > count) {
    LineRecord* line = lineRecords[--lineRecordCount];
    resizeGlyphRecords(*line, 0);
    delete line;
  }
  lineRecords.count = lineRecordCount;
  if (count <= lineRecordCount) return;
  if (uint32_t(count) > lineRecords.capacity) {
    uint32_t capacity = lineRecords.capacity;
    while (capacity < uint32_t(count)) capacity = capacity + capacity * 10 / 16 + 1;
    lineRecords.setCapacity(capacity);
  }
  while (lineRecordCount < count) lineRecords[lineRecordCount++] = new LineRecord();
  lineRecords.count = lineRecordCount;
}

void CTextView::resizeGlyphRecords(LineRecord& line, int32_t count) {
  while (line.glyphs.count > count) delete line.glyphs[--line.glyphs.count];
  if (count <= line.glyphs.count) return;
  if (uint32_t(count) > line.glyphs.capacity) {
    uint32_t capacity = line.glyphs.capacity;
    while (capacity < uint32_t(count)) capacity = capacity + capacity * 10 / 16 + 1;
    line.glyphs.setCapacity(capacity);
  }
  while (line.glyphs.count < count) line.glyphs.add(new GlyphRecord());
}

CString CTextView::layerColourSuffix(const CImageLayer& layer) {
  if (layer.colorSlot == 0) return CString();
  return CString("[") + CString::fromInt(layer.colorSlot) + CString("]");
}

bool CTextView::isDrawable() {
  if (!textModel || !viewArea || !colors) return true;
  const CViewAreaRect total = viewArea->totalRect;
  const CViewAreaRect clip = viewArea->clipRect;
  if (pendingPointerX != 0.0 || pendingPointerY != 0.0) {
    textModel->mouseMove(false, pendingPointerX - total.x, pendingPointerY - total.y);
    pendingPointerX = pendingPointerY = 0.0;
  }

  colors->refresh();
  CDynamicPalette* palette = rootCView && rootCView->colors ? rootCView->colors->getPalette() : colors->getPalette();
  const CShadeRamp* defaultRamp = palette ? &palette->getDefaultRamp() : nullptr;
  for (int32_t i = 0; i < 3; ++i) {
    CShadeRamp* c = nullptr;
    if (i < colors->getIndexNames().count && !colors->getIndexNames()[i]->isEmpty()) c = colors->getColor(i);
    resolvedColors[i] = c == defaultRamp ? nullptr : c;
  }
  // Nothing is queued without a colour: the text colour, else the palette's
  // default.
  auto orFallback = [&](const CShadeRamp* c) -> const CShadeRamp* {
    if (c) return c;
    if (kTextColor < colors->getIndexNames().count) c = colors->getColor(kTextColor);
    return c ? c : defaultRamp;
  };

  textModel->updateLayout();
  const double s = getUIScale();
  const double top = clip.y - total.y;
  auto* node = textModel->lineMap.firstAfter(top);
  node = node ? textModel->lineMap.prev(node) : textModel->lineMap.last();
  if (!node) node = textModel->lineMap.first();
  int32_t visible = 0;
  for (auto* n = node; n && n->key < top + clip.height; n = textModel->lineMap.next(n)) ++visible;
  resizeLineRecords(visible);

  CDynList* list = dynList.resolve();
  const double clipLeft = clip.x, clipRight = clip.x + clip.width;
  const double areaTop = roundHalfAway(total.y);
  int32_t i = 0;
  for (auto* n = node; n && i < visible; n = textModel->lineMap.next(n), ++i) {
    LineRecord& record = *lineRecords[i];
    const CTextLine& line = *n->value;
    record.y = n->key;
    record.hasRule = false;
    const int32_t p = int32_t(line.paragraph);
    CTextParagraph& paragraph = textModel->getParagraph(p);
    const double opacity = paragraph.unavailable ? disabledParagraphOpacity : 1.0;
    record.hasArrow = dynListArrow && list && list->getSubListId(dynListId, p) != -1;

    // The run of glyphs inside the clip.
    double x = total.x + line.x;
    int32_t first = -1, end = line.glyphs.count;
    for (int32_t g = 0; g < line.glyphs.count; ++g) {
      const CTextGlyph& glyph = line.glyphs[g];
      if (glyph.isRule) record.hasRule = true;
      if (first < 0 && (x + glyph.advance >= clipLeft || glyph.isRule)) first = g;
      x += glyph.advance + (glyph.isBlank ? line.extraPerBlank : 0.0);
      if (x >= clipRight) {
        end = g + 1;
        break;
      }
    }
    if (first < 0) first = end;
    resizeGlyphRecords(record, end - first);

    x = total.x + line.x;
    for (int32_t g = 0; g < first; ++g)
      x += line.glyphs[g].advance + (line.glyphs[g].isBlank ? line.extraPerBlank : 0.0);
    const CShadeRamp* rowColor = nullptr;
    for (int32_t g = first; g < end; ++g) {
      const CTextGlyph& glyph = line.glyphs[g];
      GlyphRecord& out = *record.glyphs[g - first];
      out.left = x;
      out.right = x + glyph.advance;
      const int32_t layerCount = glyph.image ? std::min(glyph.image->layers.count, kMaxGlyphLayers) : 0;
      out.layerCount = layerCount;
      out.x = roundToPixel(out.left);
      out.y = roundToPixel(glyph.shiftY + line.y + areaTop + line.shift);
      for (int32_t k = 0; k < layerCount; ++k) {
        CImageLayer* layer = glyph.image->layers[k];
        const CShadeRamp* color;
        if (p == textModel->selectedParagraph && (glyph.isText || glyph.noColor)) {
          color = resolvedColors[kSelectTextColor];
          rowColor = color;
        } else if (glyph.colorIndex == -1) {
          color = colors->getColor(int32_t(glyph.colorChoice) + kTextColor);
          if (glyph.colorChoice == 0) rowColor = color;
        } else {
          const CString name = glyph.colorIndex < paragraph.colors.count ? *paragraph.colors[glyph.colorIndex] : CString();
          color = palette ? palette->findColor(name + layerColourSuffix(*layer), 0.0) : nullptr;
        }
        queueTintedImage(out.images[k], layer, orFallback(color), true, false, opacity);
      }
      x += glyph.advance + (glyph.isBlank ? line.extraPerBlank : 0.0);
    }
    record.arrowImage = nullptr;
    if (record.hasArrow) {
      const int32_t aw = drawnSide(*dynListArrow, s, dynListArrow->width, dynListArrow->extraWidth);
      const int32_t ah = drawnSide(*dynListArrow, s, dynListArrow->height, dynListArrow->extraHeight);
      record.arrowX = roundSaturated<int32_t>(roundHalfAway(total.x + total.width - aw));
      record.arrowY = roundSaturated<int32_t>(roundHalfAway((line.height - ah) * 0.5 + line.y + areaTop + line.shift));
      const CShadeRamp* arrowColor = rowColor ? rowColor : resolvedColors[kHoverColor];
      queueTintedImage(record.arrowImage, dynListArrow, orFallback(arrowColor), false, false, 1.0);
    }
  }
  placeRemoveGlyph(true);
  return true;
}

void CTextView::placeRemoveGlyph(bool queueImage) {
  const int32_t h = hoveredParagraph();
  if (!removeGlyph || h < 0 || !viewArea || layers.count < 8) {
    removeRect[0] = removeRect[1] = removeRect[2] = removeRect[3] = 0;
    removeGlyphImage = nullptr;
    return;
  }
  const bool selected = h == textModel->selectedParagraph;
  const CBitmapRect& ref = layers[selected ? selectedRowLayer : hoverLayer]->rect;
  const double s = getUIScale();
  CImageLayer* glyph = removeGlyph->layers[0];
  const int32_t gw = drawnSide(*glyph, s, glyph->width, glyph->extraWidth);
  const int32_t gh = drawnSide(*glyph, s, glyph->height, glyph->extraHeight);
  const CTextParagraph& paragraph = textModel->getParagraph(h);
  removeRect[2] = gw;
  removeRect[3] = gh;
  removeRect[0] = cut(ref.x + ref.w - gw - 4.0 * s);
  removeRect[1] = roundToPixel((cut(paragraph.height) - gh) * 0.5 +
                               cut(paragraph.y + roundToPixel(viewArea->totalRect.y)));
  if (!queueImage) return;
  const CShadeRamp* color = nullptr;
  const int32_t index = selected ? kSelectTextColor : kTextColor;
  if (colors && index < colors->getIndexNames().count) color = colors->getColor(index);
  if (!color && colors && rootCView && rootCView->colors && rootCView->colors->getPalette())
    color = &rootCView->colors->getPalette()->getDefaultRamp();
  queueTintedImage(removeGlyphImage, glyph, color, false, false, 1.0);
}

void CTextView::draw(CSectorMap::CSector& sector) {
  if (!textModel || !viewArea || !sector.target || layers.count < 8) return;
  CBitmapRect clip;
  if (!intersectLayerClip(textClipLayer, sector, clip)) return;
  const int32_t ox = sector.windowRect.x, oy = sector.windowRect.y;

  if (textModel->selectedParagraph >= 0 && resolvedColors[kSelectColor] && !isDisabledInTree())
    fillLayer(sector, selectedRowLayer, resolvedColors[kSelectColor], 255);
  if (resolvedColors[kHoverColor]) fillLayer(sector, hoverLayer, resolvedColors[kHoverColor], 255);

  const double s = getUIScale();
  const double cl = ox + clip.x, cr = cl + clip.w;
  const double ct = oy + clip.y - viewArea->totalRect.y, cb = ct + clip.h;
  const bool hideUnderGlyph = removeRect[2] > 0;
  for (int32_t i = 0; i < lineRecordCount; ++i) {
    const LineRecord& line = *lineRecords[i];
    if (i + 1 < lineRecordCount && ct >= lineRecords[i + 1]->y) continue;
    if (line.y >= cb) break;
    for (const GlyphRecord* glyph : line.glyphs) {
      if (glyph->right < cl && !line.hasRule) continue;
      if (glyph->left >= cr) break;
      // Text under and just left of the remove glyph gives way to it.
      if (hideUnderGlyph && glyph->y > removeRect[1] && glyph->y < removeRect[1] + removeRect[3] &&
          glyph->x > removeRect[0] - 16.0 * s)
        continue;
      for (int32_t k = 0; k < glyph->layerCount; ++k)
        if (const CImageBlit* image = glyph->images[k]) sector.target->blitImage(*image, glyph->x - ox, glyph->y - oy, clip);
    }
    if (line.hasArrow && line.arrowImage)
      sector.target->blitImage(*line.arrowImage, line.arrowX - ox, line.arrowY - oy, clip);
  }
  if (highlightShown) {
    for (int32_t layer : selectionLayers) highlightLayer(sector, layer);
    highlightLayer(sector, caretLayer);
  }
  if (hideUnderGlyph && removeGlyphImage)
    sector.target->blitImage(*removeGlyphImage, removeRect[0] - ox, removeRect[1] - oy, clip);
}

void CTextView::updateHighlightLayers() {
  if (!textModel || !viewArea || layers.count < 8) return;
  const double width = viewArea->totalRect.width;
  const int32_t selected = textModel->selectedParagraph;
  const int32_t hovered = hoveredParagraph();
  if (hovered != selected) {
    const CTextParagraph& p = textModel->getParagraph(hovered);
    setLayerRect(hoverLayer, {0.0, p.y, width, p.height});
  } else {
    setLayerRect(hoverLayer, {0.0, 0.0, 0.0, 0.0});
  }
  const CTextParagraph& row = textModel->getParagraph(selected);
  setLayerRect(selectedRowLayer, {0.0, row.y, width, row.height});
  for (int32_t i = 0; i < 3; ++i) setLayerRect(selectionLayers[i], selectionRects[i]);
  CViewAreaRect caret{0.0, 0.0, 0.0, 0.0};
  if (textModel->caretVisible)
    // The map as it stands: bringing the layout up to date here could
    // invalidate again from inside the model's own invalidation.
    if (auto* node = textModel->lineMap.find(textModel->caret.lineY))
      caret = {textModel->caret.x, node->value->y, 2.0, node->value->height};
  setLayerRect(caretLayer, caret);
  if (highlightShown) return;
  auto shows = [](const CViewAreaRect& r) { return r.width >= 1e-5 && r.height >= 1e-5; };
  highlightShown = shows(selectionRects[0]) || shows(selectionRects[1]) || shows(selectionRects[2]) || shows(caret);
}

} // namespace zel
