#pragma once
// The lowest layer of every view. It ties a view object of the tree to the
// layout engine: init creates and owns the view's CViewArea in the area tree
// that mirrors the view tree, links the parent and root views, fixes the
// z-order and the decorative and dynamic flags; the 32 placement attributes
// of the class table turn their texts into area setters. It also keeps the
// two opacities with their products along the parents, the disabled flag and
// the paint bookkeeping that invalidation writes and the paint pass drains.
//
// Attribute texts come from the data sets and from bindings to stored
// settings: a text that is no number (an infinity or NaN included) takes the
// attribute's default, and the z-order arithmetic saturates at the i32 range.
//
// Layers above: CViewBaseState, CViewBaseCtlEvents, CViewBase, CView. The
// class is abstract: invalidateSectors and updateHover come with CView.
//
// [main thread] Everything: views are created, initialised, changed and
// invalidated on the user-interface thread; nothing here locks. The paint
// pass sets paintStamp negative while it prepares the view, which makes
// invalidations raised meanwhile drop out.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaRect.h"
#include "UI/CViewAreaUpdateHandler.h"

namespace zel {

class CViewBasePlacement : public CObject, public CViewAreaUpdateHandler {
public:
  CViewBasePlacement() = default;

  // [main thread] CObject's entries, then the 32 placement attributes.
  static void registerHandlers(CClassTable& table);

  // [main thread] Creates the area, links parent and root views, reads the
  // flags that only initialisation reads and decides the z-order.
  [[nodiscard]] CError* init() override;

  // ---- invalidation and the flags it follows ----
  // [main thread] Marks the whole view dirty and queues its area for
  // repaint; nothing while paintStamp is negative or the area is hidden.
  void invalidate();
  // [main thread] Marks a rectangle relative to the view's last total
  // rectangle dirty; nothing while paintStamp is negative, the view is fully
  // dirty or the rectangle is empty.
  void invalidateRect(const CViewAreaRect& rect);
  // [main thread] Invalidates every view below this one.
  void invalidateDescendants();
  // [main thread] Own opacities, stored unclamped; a change updates the
  // products below and invalidates this view only.
  void setOpacity(double value);
  void setDrawOpacity(double value);
  // [main thread] Recompute the product along the parents and carry a change
  // down the tree.
  void updateEffectiveOpacity();
  void updateEffectiveDrawOpacity();
  // [main thread] A change runs "mouse-exit", invalidates the view and its
  // descendants and calls updateDisabledState.
  [[nodiscard]] virtual CError* setDisabled(bool flag);
  // [main thread] Passes the call to every child view; classes override it
  // to refresh themselves and call this.
  [[nodiscard]] virtual CError* updateDisabledState();
  // [main thread] Marks the sectors under a window rectangle dirty for view.
  virtual void invalidateSectors(const CViewAreaRect& rect, CViewBasePlacement* view) = 0;
  // [main thread] Refreshes the area and the hover state after a change of
  // visibility.
  [[nodiscard]] virtual CError* updateHover() = 0;

  // ---- placement syntax ----
  // [main thread] The border syntax ("LR4 T2", "*T3", a plain number for
  // all sides) into four values; a syntax error is logged and keeps what
  // was parsed before it. scale multiplies by the root UI scale, round
  // rounds half away from zero after that.
  void parseBorders(const CString& text, double& left, double& top, double& right, double& bottom, bool round,
                    bool scale);
  // [any thread] The text without its last character as a number times
  // 0.01; 0.0 when that is no number.
  static double parsePercent(const CString& text);
  // [any thread] The text as a finite number; 0.0 when it is none.
  static double parseNumber(const CString& text);

  // ---- the 32 attribute handlers, in class-table order ----
  [[nodiscard]] virtual CError* attrAlignmentH(CAttrValue& value);
  [[nodiscard]] virtual CError* attrAlignmentV(CAttrValue& value);
  [[nodiscard]] virtual CError* attrCompactWidth(CAttrValue& value);
  [[nodiscard]] virtual CError* attrCompactHeight(CAttrValue& value);
  [[nodiscard]] virtual CError* attrDrawOpacity(CAttrValue& value);
  [[nodiscard]] virtual CError* attrInlineAlignmentH(CAttrValue& value);
  [[nodiscard]] virtual CError* attrInlineAlignmentV(CAttrValue& value);
  [[nodiscard]] virtual CError* attrInnerBorder(CAttrValue& value);
  [[nodiscard]] virtual CError* attrIsDisabled(CAttrValue& value);
  [[nodiscard]] virtual CError* attrIsHidden(CAttrValue& value);
  [[nodiscard]] virtual CError* attrIsInlineVertical(CAttrValue& value);
  [[nodiscard]] virtual CError* attrIsNewInlineRow(CAttrValue& value);
  [[nodiscard]] virtual CError* attrIsVisible(CAttrValue& value);
  [[nodiscard]] virtual CError* attrMaxWidth(CAttrValue& value);
  [[nodiscard]] virtual CError* attrMaxHeight(CAttrValue& value);
  [[nodiscard]] virtual CError* attrMinRatioX(CAttrValue& value);
  [[nodiscard]] virtual CError* attrMinRatioY(CAttrValue& value);
  [[nodiscard]] virtual CError* attrMinWidth(CAttrValue& value);
  [[nodiscard]] virtual CError* attrMinHeight(CAttrValue& value);
  [[nodiscard]] virtual CError* attrOffsetX(CAttrValue& value);
  [[nodiscard]] virtual CError* attrOffsetY(CAttrValue& value);
  [[nodiscard]] virtual CError* attrOpacity(CAttrValue& value);
  [[nodiscard]] virtual CError* attrOpaqueBorder(CAttrValue& value);
  [[nodiscard]] virtual CError* attrOuterBorder(CAttrValue& value);
  [[nodiscard]] virtual CError* attrPlacement(CAttrValue& value);
  [[nodiscard]] virtual CError* attrRatioX(CAttrValue& value);
  [[nodiscard]] virtual CError* attrRatioY(CAttrValue& value);
  [[nodiscard]] virtual CError* attrScrollerWidth(CAttrValue& value);
  [[nodiscard]] virtual CError* attrScrollerHeight(CAttrValue& value);
  [[nodiscard]] virtual CError* attrSpread(CAttrValue& value);
  [[nodiscard]] virtual CError* attrWidth(CAttrValue& value);
  [[nodiscard]] virtual CError* attrHeight(CAttrValue& value);

  // [main thread] The root view's UI scale (1.0 before an area exists).
  double getRootUIScale() const;

  // ---- fields ----
  // [main thread] Read by the layers above, the paint pass, the sector map
  // and the event routing; written by this layer and the paint pass.

  // 0: must be painted; negative while the paint pass prepares the view.
  int32_t paintStamp = 0;
  // Dirty parts in window coordinates; none while fullRepaint is set.
  CArray<CViewAreaRect> dirtyRects;
  double drawOpacity = 1.0;
  double effectiveDrawOpacity = 1.0;
  bool decorative = false;
  bool disabled = false;
  bool dynamic = false;
  bool fullRepaint = false;
  bool scrollable = false;
  double opacity = 1.0;
  double effectiveOpacity = 1.0;
  CViewBasePlacement* parentView = nullptr;
  CViewBasePlacement* rootView = nullptr;
  CViewArea* viewArea = nullptr; // owned
  int32_t zOrder = 0;

protected:
  // Destroys the area; the children's areas went before.
  ~CViewBasePlacement() override;

private:
  // The z-order rule of a child view.
  void decideZOrder();
  // "width" and "height" alike; height selects the height setters and texts.
  [[nodiscard]] CError* applySize(CAttrValue& value, bool height);
  [[nodiscard]] CError* applyMinSize(CAttrValue& value, bool height);
  [[nodiscard]] CError* applyMaxSize(CAttrValue& value, bool height);
  // Sets "placement" to "top" (width) or "left" (height) when it is "inline".
  [[nodiscard]] CError* leaveInline(bool height);
};

} // namespace zel
