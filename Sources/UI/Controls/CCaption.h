#pragma once
// "ui:caption": one line of text in a bitmap font, with inline images, an
// optional outline and shadow ("shadow-color"), aligned in its rectangle
// ("text-alignment" "right"/"center", "text-alignment-v" "bottom"/"center";
// anything else is left or top, right alignment keeping "right-side-gap"
// units and the inner right border free). A "compact" "width" or "height"
// takes the text's size through "compact-width"/"compact-height"; a fixed
// number is copied there as it stands. Raises "title-changed" whenever its
// "title" changes, which frames follow to leave a gap for it.
//
// Colour indices of its table: 0 the text colour ("text-color"), 1 the
// shadow colour.
//
// [main thread] Everything but draw, which runs on [any thread] of the paint
// pass and only reads the runs isDrawable laid out.

#include "UI/CView.h"
#include "UI/Controls/CCaptionRenderer.h"

namespace zel {

class CCaption : public CView {
public:
  CCaption() { renderer.owner = this; }

  // The creator of "ui:caption".
  static CObject* create();
  // The view's table, then "font-name", "text-alignment", "text-alignment-v",
  // "text-color" and "title".
  static void registerHandlers(CClassTable& table);

  // CView::init; reads "right-side-gap".
  [[nodiscard]] CError* init() override;
  // CView::initChilds; the fixed sizes and the colour indices.
  [[nodiscard]] CError* initChilds() override;
  // The area for the layout; a new UI scale queues a re-measure.
  [[nodiscard]] CError* handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
  // Lays the runs out; false without a font.
  bool isDrawable() override;
  // [any thread] Blits the runs.
  void draw(CSectorMap::CSector& sector) override;
  // The layout's re-measure: updateCompactSize.
  [[nodiscard]] CError* remeasure() override;

  [[nodiscard]] virtual CError* attrFontName(CAttrValue& value);
  [[nodiscard]] virtual CError* attrTextAlignment(CAttrValue& value);
  [[nodiscard]] virtual CError* attrTextAlignmentV(CAttrValue& value);
  [[nodiscard]] virtual CError* attrTextColor(CAttrValue& value);
  [[nodiscard]] virtual CError* attrTitle(CAttrValue& value);
  // Measures the text and writes the "compact" sizes.
  [[nodiscard]] virtual CError* updateCompactSize();

  // The current text's size in pixels (0 x 0 without a font or text).
  void measureText(double& width, double& height, bool subPixel);

  CCaptionRenderer renderer;

protected:
  ~CCaption() override = default;

private:
  // Stores a changed alignment and repaints.
  void setAlignment(int32_t& field, int32_t alignment);
};

} // namespace zel
