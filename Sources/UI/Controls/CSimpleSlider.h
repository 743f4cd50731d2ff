#pragma once
// "ui:simple-slider": a thumb travelling along a three-piece track showing
// the normalised value of element 0 of its UI parameter (child
// "ui-param"). Its child ".ui-param-controller" does the work: a press on
// the inner 80 % of the thumb starts a relative drag (the thumb never jumps
// to the pointer), a double-click there resets the value, the wheel steps
// it. The slider sets the controller's drag factor to twice the drag
// precision per pixel, whatever its "sensitivity", and at the release puts
// the cursor back on the thumb where it was grabbed.
//
// Images of the range: 0 thumb, 1 thumb while dragging, 2/3/4 track start,
// middle and end, 5 thumb shadow (none while dragging or with
// "ui-style-shadow-hidden").
//
// Options read once, at init: "is-vertical" (the thumb travels down).
//
// [main thread] Everything but draw, which runs on [any thread] of the paint
// pass and only reads what isDrawable prepared.

#include <cstdint>
#include <memory>

#include "Core/CTarget.h"
#include "UI/CPreparedImage.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"
#include "UI/Controls/CDragGesture.h"

namespace zel {

class CGlobalSettings;
class CMultiChangeDisplay;
class CUIParamController;

class CSimpleSlider : public CView, public CUIParamUpdateHandler {
public:
  CSimpleSlider() = default;

  static CObject* create();
  // The view's table with the pointer events sent to the drag gesture, then
  // "ui-style-shadow-hidden".
  static void registerHandlers(CClassTable& table);

  // The view's init, the option and the three track layers.
  [[nodiscard]] CError* init() override;
  // The view's, then the controller, which is required, and the
  // multi-change display named by "multichange-display".
  [[nodiscard]] CError* initChilds() override;

  // Input: the pointer events reach the slider's drag gesture (DragSteps),
  // which presses where (x, y) in view pixels lies on the inner 80 % of the
  // thumb.
  bool hitThumb(double x, double y) const;

  // Thumb size, travel, base and track points, track layers.
  [[nodiscard]] CError* handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
  // [any thread]
  void draw(CSectorMap::CSector& sector) override;
  // Places the thumb for the value and prepares the images.
  bool isDrawable() override;
  // The natural size: the thumb's.
  [[nodiscard]] CError* remeasure() override;

  // ---- update handler (free use)
  void onUIParamActivated(CUIParam* param) override;
  void onUIParamDeactivated(CUIParam* param) override;
  [[nodiscard]] CError* updateFromUIParam(CUIParam* param, int32_t first, int32_t count) override;

  [[nodiscard]] virtual CError* attrUiStyleShadowHidden(CAttrValue& value);
  [[nodiscard]] virtual CError* updateCompactSize();

  struct Point {
    int32_t x = 0;
    int32_t y = 0;
  };

  // ---- fields
  double grabX = 0.0, grabY = 0.0;
  Point thumbPoint;
  Point basePoint;
  double thumbWidth = 0.0, thumbHeight = 0.0;
  double travel = 0.0;
  Point trackPoints[3];
  int32_t trackLayers[3] = {};
  // Images 2, 3, 4, 5, 0, 1.
  CPreparedImage prepared[6];
  CTarget<CGlobalSettings*> globalSettings;
  CTarget<CMultiChangeDisplay*> multiChangeDisplay;
  bool hovered = false;
  bool shadowHidden = false;
  bool vertical = false;
  double value = 0.0;
  CUIParamController* controller = nullptr; // the child

protected:
  ~CSimpleSlider() override = default;

private:
  bool dragging() const;
  // The thumb point for the value.
  void placeThumb();
  // The view area's origin in window pixels, as last reported.
  void origin(double& x, double& y) const;
  // Sets the table's colour name and state, then prepares image n.
  void prepareIn(CPreparedImage& out, int32_t n, const char* colorName, const char* state);

  // The slider's steps of its drag gesture: the pointer events.
  class DragSteps;
  static std::unique_ptr<CDragGesture> makeDragSteps(CSimpleSlider& slider);
  std::unique_ptr<CDragGesture> dragGesture = makeDragSteps(*this);
  friend class CDragGesture;
};

} // namespace zel
