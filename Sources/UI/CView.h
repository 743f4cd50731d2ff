#pragma once
// The base class of every view: every control, panel, list and window root
// view. It completes the view layers (placement, states, control events,
// CViewBase) with the view's own fields, its paint layers, its colour
// table, the sector map of a root view, and the attributes "color",
// "debug-area", "image-set", "image-set-range", "is-gradient-animated" and
// eleven events. A derived class changes an entry's behaviour by overriding
// the virtual operation behind it; its own handlers come after these.
//
// What the sector map, the window shared data and the timers read of a
// view: its area (clip rectangle, visibility), z-order, the dynamic,
// decorative, click-through, focusable and disabled flags, its effective
// opacity, its parent and root views, the root's sector map and the object
// its root names in "window".
//
// [main thread] Everything.

#include <cstdint>
#include <memory>

#include "Core/CArray.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"
#include "Platform/CRawInput.h"
#include "UI/CSectorMap.h"
#include "UI/CViewBase.h"
#include "UI/CViewLayer.h"

namespace zel {

class CImage;
class CImageLayer;
class CImageSet;
struct CImageBlit;
struct CPreparedImage;
class CNativeWindow;
class CShadeRamp;
class CViewColors;
class CWindowRenderer;
struct CShapeFillInfo;
class CWindowSharedData;

class CView : public CViewBase {
public:
  CView() = default;

  // The creator of "ui:view".
  static CObject* create();
  // The control-event layer's entries, then five attributes and eleven events.
  static void registerHandlers(CClassTable& table);

  // Links the parent and root views, the shared data and the colour table
  // (its own, or that of the view named by "shared-color"); a root view
  // makes its sector map and takes "ui.palette". Adds layers 0 and 1.
  [[nodiscard]] CError* init() override;
  // A root view runs the first layout and raises "content-ready" on its
  // window; every view then emits "view-ready".
  [[nodiscard]] CError* initChilds() override;
  // Applies the queued attributes, then remeasures.
  [[nodiscard]] CError* initAttributes() override;

  // The sectors under rect (window pixels) dirty for view, in the root's map.
  void invalidateSectors(const CViewAreaRect& rect, CViewBasePlacement* view) override;
  // A change of visibility: the root's hover is looked at again.
  [[nodiscard]] CError* updateHover() override;
  // The shared data's clock; 0 without it.
  double getTime() override;
  CViewColors* getViewColors() override { return colors.get(); }

  // The object named by the root view's "window" attribute; null when none.
  CObject* getWindowObject();

  // ---- window operations; without a window they give neutral values and
  // errors of the window's events are printed and dropped.
  CWindowRenderer* getWindowRenderer();
  // The root view of the top-level window this view's window belongs to.
  CView* getTopRootView();
  // The open window's position (screen points); else (0, 0).
  void getWindowPosition(double& x, double& y);
  double getWindowScale();
  // The pointer of the input-device state in window pixels; with
  // testInside relative to the clip (useClip) or total rectangle and true
  // when inside it (0.01 pixel tolerance), else the window's mouseInside
  // flag. No open window: (-1, -1) and false.
  bool getMousePos(CScreenPoint& out, bool useClip, bool testInside);
  // Moves the pointer to p (window pixels) or (view pixels).
  void moveMouseCursor(const CScreenPoint& p);
  void moveMouseCursorInView(const CScreenPoint& p);
  // Screen points.
  void moveMouseCursorTo(double x, double y);
  void setCursorVisible(bool visible);
  bool isMouseInWindow();
  // Listens to the window's "render" with the named handler.
  void listenWindowRender(const CString& handler);
  CNativeWindow* getNativeWindow();
  // Emits "update-scroller" to the listeners.
  [[nodiscard]] CError* updateScroller();
  // The view or one of its parent views is disabled.
  bool isDisabledInTree() const;

  // Writes the view (object null) or object, its attributes and, for views,
  // its area's placement, then its children, indented by depth, to the log;
  // extraLines (may be null) go first. Lines are cut at 1,023 bytes.
  [[nodiscard]] virtual CError* dumpViewTree(CObject* object, int32_t depth, CStringArray* extraLines);
  // Attributes.
  [[nodiscard]] virtual CError* attrColor(CAttrValue& value);
  [[nodiscard]] virtual CError* attrDebugArea(CAttrValue& value);
  [[nodiscard]] virtual CError* attrImageSet(CAttrValue& value);
  [[nodiscard]] virtual CError* attrImageSetRange(CAttrValue& value);
  [[nodiscard]] virtual CError* attrIsGradientAnimated(CAttrValue& value);
  // Events.
  [[nodiscard]] virtual CError* onCloseWindow();
  [[nodiscard]] virtual CError* onDropFiles(CAttrMap& args);
  [[nodiscard]] virtual CError* onDynamicPaletteUpdated();
  [[nodiscard]] virtual CError* onGradientTimer();
  [[nodiscard]] virtual CError* onMinimizeWindow();
  [[nodiscard]] virtual CError* onPreCloseWindow(CAttrMap& args);
  [[nodiscard]] virtual CError* onPopupClosed();
  [[nodiscard]] virtual CError* onPopupCreated(CAttrMap& args);
  [[nodiscard]] virtual CError* onPopupToggle(CAttrMap& args);
  [[nodiscard]] virtual CError* onPopupResult(CAttrMap& args);
  [[nodiscard]] virtual CError* onRequestViewAreaUpdates();
  // Shows the error's text (its first line; every line when there is a log
  // file) in the error message popup and deletes it; false, showing
  // nothing, for null.
  bool showError(CError* error, const CString& title, bool allowCopying);
  // Opens the popup named by "win-error-message-tag" with the message,
  // replacing one still open; a failure is printed.
  void showErrorPopup(const CString& message, const CString& title, bool allowCopying);
  // Runs "mouse-wheel" on the view's vertical scroller bar, when it has one.
  [[nodiscard]] CError* forwardMouseWheel(CAttrMap& params);
  // The most "popup-result-target" forwards one result makes.
  static constexpr int32_t kMaxPopupResultHops = 8;
  // Answers the closer named by "window-closer" for the queue "queue-id"
  // with "confirm-close-window" or "deny-close-window", through the bridge
  // when bridged.
  [[nodiscard]] CError* answerCloseRequest(CAttrMap& args, bool confirm, bool bridged);

  // ---- paint layers (window pixels)
  // Each edge rounded half away from zero to 1/128, then to a whole pixel;
  // NaN counts as 0 and edges are kept inside the i32 range.
  static CBitmapRect roundRectToPixels(const CViewAreaRect& r);
  // [any thread] One position the same way: half away from zero to 1/128,
  // then to a whole pixel; NaN is 0.
  static int32_t roundToPixel(double v);
  // The intersection; an empty result keeps a's x and y with size 0.
  static CBitmapRect clipRect(const CBitmapRect& a, const CBitmapRect& b);
  // Layers 0 and 1 from the reported clip and total rectangles; the view
  // moves in its root's sector map and a root view tells its window.
  [[nodiscard]] CError* handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
  // A scrollable view's "ratio-x"/"ratio-y" from its viewport and content
  // size (1 when nearly all shows); the offset is pulled back to fit.
  [[nodiscard]] CError* applyAutoRatio(int32_t contentQuantity, double viewport, const char* offsetName, const char* ratioName);
  // Appends a zeroed layer (parent layer 0 after the first); its index.
  int32_t addLayer();
  // Layers 2 and up: placed at r in view coordinates, clipped by layer 0.
  void setLayerRect(int32_t index, const CViewAreaRect& r);
  void clearLayerRect(int32_t index);
  // [any thread] The layer's visible part in the sector's coordinates within
  // its draw rectangle; false (out untouched) when empty.
  bool intersectLayerClip(int32_t index, const CSectorMap::CSector& sector, CBitmapRect& out) const;
  // [any thread] Layer 1's opaque part in the sector's coordinates.
  bool layerRectToContext(int32_t index, const CSectorMap::CSector& sector, CBitmapRect& out) const;

  // ---- painting
  // [any thread] The paint pass: draw through a scratch layer below 0.99
  // opacity, then the debug marker. The colour state was selected before
  // the workers started.
  void paint(CSectorMap::CSector& sector);
  // [any thread] The class's drawing into sector.target; nothing here.
  virtual void draw(CSectorMap::CSector& sector);
  // [main thread] Asked once a pass before the workers start.
  virtual bool isDrawable();
  // [main thread] How much of rect (sector coordinates) the view covers
  // fully, 0 to 1.
  virtual double getOpaqueCoverage(const CBitmapRect& rect);
  // [any thread] Painted next over its underlay in the sector, the view
  // starts by writing every pixel of the draw rectangle from what it keeps:
  // the underlay's pixels need not be copied there first. False here.
  virtual bool coversUnderlay(CSectorMap::CSector& sector);
  // [any thread] paint draws through a scratch layer (the view is faded).
  bool paintsThroughScratch() const { return effectiveOpacity < 0.99; }
  // [any thread] paint's drawing goes straight to the sector's target:
  // neither faded nor cross-fading.
  bool drawsStraight() const;
  // [any thread] The colours of the drawing under way, in the colour state
  // paint chose for it.
  CShadeRamp* getColor(const CSectorMap::CSector& sector, int32_t index);
  CShadeRamp* getSlotColor(const CSectorMap::CSector& sector, int32_t slot);
  // [any thread] Drawing operations for draw.
  void fillLayer(CSectorMap::CSector& sector, int32_t layer, const CShadeRamp* color, uint32_t shadeIndex);
  void highlightLayer(CSectorMap::CSector& sector, int32_t layer);
  void drawLine(CSectorMap::CSector& sector, int32_t ax, int32_t ay, int32_t bx, int32_t by, const CShadeRamp* color,
                uint32_t shadeIndex, double opacity);
  // ---- images of the view's image set; n counts from the current range's
  // first image when inRange. A missing set, an image outside it or one
  // without layers gives nothing.
  CImage* lookupImage(int32_t n, bool inRange);
  // The image aligned in layer's rectangle: align 1 right (bottom), 0
  // centred, else left (top); false (out untouched) when no image.
  bool getAlignedImageCoords(int32_t n, bool inRange, int32_t alignX, int32_t alignY, int32_t layer, int32_t& x,
                             int32_t& y);
  // Drawn size, at the UI scale when scaled; 0 x 0 when no image.
  void getImageSize(int32_t n, bool inRange, double& width, double& height, bool scaled);
  // The first layer's colour (by its colour slot as colour index) and shade.
  void getImageColor(int32_t n, bool inRange, CShadeRamp*& color, uint32_t& shadeIndex);
  // [main thread] Queues one draw record per image layer; no blits when no
  // image. The tint replaces the first layer's colour.
  void prepareImage(CPreparedImage& out, int32_t n, bool inRange, bool ignoreColorOpacity, const CShadeRamp* tint,
                    double opacity);
  // [main thread] One draw record for a layer at the view's draw opacity.
  void queueTintedImage(CImageBlit*& out, CImageLayer* layer, const CShadeRamp* color, bool useDisabledTextColor,
                        bool ignoreColorOpacity, double opacity);
  // [any thread] Draws a prepared image at (x, y) (window pixels) clipped to
  // layer, repeated across the sector in x and/or y keeping the phase.
  void drawImage(CSectorMap::CSector& sector, const CPreparedImage& image, int32_t x, int32_t y, int32_t layer,
                 bool tileX, bool tileY);
  // [any thread] A prepared image's blits at (x, y) of to, clipped.
  static void blitPrepared(CLinearBitmap& to, const CPreparedImage& image, int32_t x, int32_t y,
                           const CBitmapRect& clip);
  // The root area's UI scale, 1 without one.
  double getUIScale() const;
  // The rectangle a layer draws in: the draw rectangle for layer 1, else
  // the layer's visible part; false when empty.
  bool layerDrawRect(CSectorMap::CSector& sector, int32_t layer, CBitmapRect& out) const;

  // ---- shapes (root pixels)
  // [any thread] Picks info's routine: thin lines are hairlines (graph,
  // polyline) or, filled graphs, graph area fills; wide lines need a brush
  // (graph or polyline stroke); anything else, and fewer than two points,
  // draws nothing. The info's opacity is multiplied by the view's draw
  // opacity; a graph area fill gets the view's rectangle as its gradient's
  // extent and the gradient values.
  void setFillRoutine(CShapeFillInfo& info, bool thin, bool graph, bool filled, bool alphaGradient, double edgeValue,
                      double baselineValue, double baselineFraction) const;
  // [any thread] Runs info's routine into the sector's target, moved from
  // root to sector pixels and clipped to the part being redrawn.
  void runFillRoutine(CSectorMap::CSector& sector, const CShapeFillInfo& info) const;
  // [any thread] For drawing code that works in window pixels: calls
  // routine(target bitmap, dx, dy, clip) with dx, dy the negated origin of
  // the sector's window rectangle and clip its draw rectangle, kept inside
  // the bitmap. Nothing without a target or with nothing to redraw.
  template <class Routine>
  static void callBitmapRoutine(CSectorMap::CSector& sector, Routine&& routine) {
    if (!sector.target) return;
    // Routines trust their clip to lie inside the bitmap.
    const CBitmapRect clip = clipRect(sector.drawRect, {0, 0, sector.target->getWidth(), sector.target->getHeight()});
    if (clip.w < 1 || clip.h < 1) return;
    routine(*sector.target, -sector.windowRect.x, -sector.windowRect.y, clip);
  }

  // ---- fields, in the order of the view's record
  bool debugArea = false;
  CWindowSharedData* sharedData = nullptr;
  CSectorMap* sectorMap = nullptr; // owned; root views only
  CArray<CViewLayer*> layers;      // owned
  // Shared with the views that name this one in "shared-color", so that a
  // table outlives whichever of them is released first.
  std::shared_ptr<CViewColors> colors;
  double gradientStart = 0.0;
  CImageSet* imageSet = nullptr;   // not owned
  bool autoRatioX = false;
  bool autoRatioY = false;
  bool sharedColors = false;
  bool drawDisabled = false;
  bool gradientAnimated = false;
  bool popupOpen = false;
  bool drawable = false;
  bool sendViewAreaUpdates = false;
  bool windowDraggable = false;
  CViewAreaRect lastClipRect;
  CViewAreaRect lastTotalRect;
  CTreeMap<CString, CString> popupWindows;
  CView* parentCView = nullptr;
  CString* localPopupName = nullptr; // owned
  CView* rootCView = nullptr;

protected:
  ~CView() override;
  // The index of a colour state in the own table; -1 (the current one) for
  // a shared table or a state the table lacks.
  int32_t stateIndex(const CString& colorState) const;
  // Drops its share of the colour table and leaves the root's sector map, so
  // that it keeps no pointer to a view that is gone.
  void detachFromParent() override;
};

} // namespace zel
