#pragma once
// "ui:window-renderer": one window or popup of the user interface, the child
// "window-renderer" of its root view. It binds the root view to a native
// window of the window system (embedded in the host's window for the main
// window of a plug-in, else a top-level window of its kind), decides the
// window's pixel ratio and user-interface scale, opens the window once the
// content is laid out ("content-ready"), places popups beside their
// openers, follows the layout's size with the native frame, and runs the
// frame cycle: the render timer drains repaints into dirty sectors and asks
// for an expose of the pending rectangle; the expose ("paint") renders the
// dirty sectors, with worker threads when the work pays, and shows them.
//
// The render timer runs only while there is frame work (layout or repaint
// requests, dirty sectors, a pending resize) or an animation (a listener of
// "render" other than an interval timer, which rides on the frames). It
// rests otherwise, from the paint that leaves nothing, and the layout
// graph's first new request wakes it (at once when its frame is due). A
// window the window system reports hidden (unmapped, its host's window
// unmapped, or fully covered) paints nothing and its render timer rests;
// shown again, the system's expose paints what changed meanwhile.
//
// Window positions (frame, actualPos, basePos, requestedPos) are screen
// points with the origin at the top left of the main screen; layout and
// painting work in pixels, points times the pixel ratio.
//
// [main thread] Everything but renderNextJob, which the paint workers run
// too while the main thread waits for them.

#include <cstdint>

#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Platform/CNativeWindow.h"
#include "Platform/CRawInputSink.h"
#include "UI/CLinearBitmap.h"
#include "UI/CSectorMap.h"
#include "UI/CWindowSharedData.h"

#include <memory>
#include <vector>

namespace zel {

class CIntervalTimer;
class CUpdateTimer;
class CView;

class CWindowRenderer : public CObject, public CRawInputSink {
public:
  // Paint pass constants: helper threads per processor and their cap, cost
  // units per view draw and per worker task.
  static constexpr double kHelperFactor = 0.37;
  static constexpr int32_t kHelperCap = 9;
  static constexpr uint64_t kDrawCost = 400;
  static constexpr double kTaskCost = 600000.0;
  // The distance from a screen edge at which the pointer wraps around.
  static constexpr double kWrapMargin = 70.0;

  CWindowRenderer() = default;

  static CObject* create();
  static void registerHandlers(CClassTable& table);

  [[nodiscard]] CError* init() override;
  [[nodiscard]] CError* initAttributes() override;
  [[nodiscard]] CError* initChilds() override;

  // ---- handlers
  [[nodiscard]] virtual CError* attrRetinaMode(CAttrValue& value);
  [[nodiscard]] virtual CError* attrPosition(CAttrValue& value);
  [[nodiscard]] virtual CError* onCloseWindow();
  [[nodiscard]] virtual CError* onContentReady();
  [[nodiscard]] virtual CError* onMinimizeWindow();
  // The program moves the pointer to "x", "y" (screen points): the
  // input-device state and its drags take the point first, so the warp is
  // no drag step.
  [[nodiscard]] virtual CError* onMoveMouseCursor(CAttrMap& args);
  [[nodiscard]] virtual CError* onPaint(CAttrMap& args);
  [[nodiscard]] virtual CError* onPerformCloseWindow();
  [[nodiscard]] virtual CError* onPopupChanged(CAttrMap& args);
  [[nodiscard]] virtual CError* onPopupClose();
  // Closes a popup (a helper window: its opener's window loses focus) once
  // the opener's window has moved from where it was first seen.
  [[nodiscard]] virtual CError* onPopupPositionTimer();
  [[nodiscard]] virtual CError* onRenderTimer();
  [[nodiscard]] virtual CError* onResetAutoClick();
  [[nodiscard]] virtual CError* onUpdateActualPosTimer();
  [[nodiscard]] virtual CError* onUpdatePixelSize();
  [[nodiscard]] virtual CError* onUpdateWindowBounds(CAttrMap& args);
  [[nodiscard]] virtual CError* onUpdateWindowOrigin();
  [[nodiscard]] virtual CError* onUpdateWindowScale(CAttrMap& args);
  [[nodiscard]] virtual CError* onWrapAroundMouseCursor();

  // ---- input routing (WindowRouting.cpp): the content raises the mouse,
  // key and drop events, the timers and the views the rest. Presses,
  // releases, moves and wheel steps reach the view under the pointer, the
  // pressed view or the intercepting one; keys the key-focus view. Views
  // are kept by name in the shared data and looked up again after every
  // handler they run.
  [[nodiscard]] virtual CError* onActivateWindow();
  [[nodiscard]] virtual CError* onAutoClickTimer();
  [[nodiscard]] virtual CError* onChangeKeyFocus(CAttrMap& args);
  [[nodiscard]] virtual CError* onCloseApp();
  [[nodiscard]] virtual CError* onConstrainWindow();
  [[nodiscard]] virtual CError* onDeactivateTimer();
  [[nodiscard]] virtual CError* onDeactivateWindow();
  [[nodiscard]] virtual CError* onDropFiles(CAttrMap& args);
  [[nodiscard]] virtual CError* onFocusLost();
  [[nodiscard]] virtual CError* onKeyPress(CAttrMap& args);
  [[nodiscard]] virtual CError* onKeyRelease(CAttrMap& args);
  [[nodiscard]] virtual CError* onMouseButton(CAttrMap& args);
  [[nodiscard]] virtual CError* onMouseExit();
  [[nodiscard]] virtual CError* onMouseMove(CAttrMap& args);
  [[nodiscard]] virtual CError* onMouseWheel(CAttrMap& args);
  [[nodiscard]] virtual CError* onMouseXbutton(CAttrMap& args);
  // Keeps a window outside the host's view on the visible part of its
  // screen, unless it fits there comfortably already.
  [[nodiscard]] CError* constrainWindow();
  // The key filter (shortcut remaps, dropped codes) and delivery to the
  // key-focus view.
  [[nodiscard]] CError* sendKeyEvent(CAttrMap& args, bool press);
  // view is other or lies under it by name.
  static bool isViewAtOrInside(CView* view, CView* other);

  // ---- position memory (WindowPosition.cpp): "winpos-" items in the
  // application data
  // Stores the position when "is-window-position-stored" and a pointer move
  // was seen; errors are printed.
  void storeWindowPosition();
  // Places the window at its stored position, kept on its screen.
  [[nodiscard]] CError* restoreWindowPosition();

  // The native window's input: "expose" raises "paint", "backingChanged"
  // "update-pixel-size", "closeRequest" "close-window", "activate" and
  // "deactivate" "activate-window" and "deactivate-window" (takeActivation);
  // errors are printed. Input for the views goes through CWindowContent.
  bool onRawInput(const CRawInput& input) override;

  // ---- windows
  // The window at the end of the opener chain, and one step of it.
  CWindowRenderer* getRootWindow();
  CWindowRenderer* getParentWindow();
  // The root view's visible size in points.
  void getClientSize(double& width, double& height);
  // The parent as a view; null when it is none.
  CView* getRootView();
  // A wheel step from the host: "mouse-wheel" with delta -1 (negative) or +1.
  bool onHostMouseWheel(bool negative);

  // ---- scale, placement, the native side
  [[nodiscard]] CError* updateScale(bool initial);
  [[nodiscard]] CError* updateWindowBounds();
  [[nodiscard]] CError* createWindow();
  [[nodiscard]] CError* placePopupAbove();
  [[nodiscard]] CError* openWindow();
  void applyWindowFrame();
  void closeNativeWindow(bool releaseTimers);
  CBitmapRect frameFromLayout();
  // Reads the native window's position into actualPos; publishes "actual-x",
  // "actual-y", "x" and "y" unless silent.
  [[nodiscard]] CError* updateActualPosition(bool silent);

  // ---- the paint pass
  // Runs the pending layout and turns the views' repaint requests into
  // dirty sectors.
  [[nodiscard]] CError* drainRepaints();
  // Fills the sector's draw rectangle, underlay and draw list.
  void prepareSector(CSectorMap::CSector& sector);
  // The draw list from the sector's underlay view on (every view without
  // one); false when that view is not in the sector's lists.
  bool collectDraws(CSectorMap::CSector& sector);
  // Renders the render queue, with workers when the cost pays for them.
  [[nodiscard]] CError* renderQueue();
  // [any thread] Renders one sector of the render queue; true while more
  // remain. The main thread and the paint workers.
  bool renderNextJob();
  // [any thread] Paints the sector's draw list.
  void renderSector(CSectorMap::CSector& sector);
  // Asks the native window for an expose of a pixel rectangle.
  void requestDisplay(const CBitmapRect& pixels);
  // Frame work waits: layout or repaint requests, dirty sectors, a resize.
  bool hasFrameWork();
  // A listener of "render" other than an interval timer.
  bool isAnimating();
  // The render timer ticks again (not while the window is hidden).
  void wakeRenderTimer();
  // The render timer rests unless frame work waits or something animates.
  void restRenderTimerWhenIdle();
  // The window system says the window cannot (or can again) be seen.
  void setHidden(bool hidden);
  // Helpers of a pass on a machine with that many processors.
  static int32_t helperCount(int32_t processors);
  // Worker tasks for the pass's draws and pixels.
  static int32_t taskCount(int32_t helpers, uint64_t draws, uint64_t pixels);
  // Appends the parts of r outside s (r itself when they do not overlap).
  static void subtractRect(const CBitmapRect& r, const CBitmapRect& s, std::vector<CBitmapRect>& out);
  // The processors the paint pass plans with; n < 1 restores the number of
  // processors online.
  static void setProcessorCount(int32_t n);
  static int32_t getProcessorCount();

  // ---- fields
  CNativeWindow* nativeWindow = nullptr; // owned by ownedWindow
  CScreenPoint openerWindowPos;
  uint64_t hostView = 0;
  double autoClickDeadline = 0.0;
  CUpdateTimer* autoClickTimer = nullptr;
  CBitmapRect frame;
  CUpdateTimer* deactivateTimer = nullptr;
  bool needLayerSetup = true;
  bool resizePending = false;
  double focusGuardTime = 0.0;
  bool mouseSeen = false;
  bool isHelperWindow = false;
  bool inHostView = false;
  bool isMainWindow = false;
  bool mouseInside = false;
  bool isPopupWindow = false;
  bool closeDeferred = false;
  bool isOpen = false;
  bool isPositionStored = false;
  bool isPositionStoredGlobally = false;
  // The window system reports the window hidden: nothing is painted.
  bool windowHidden = false;
  uint32_t paintCount = 0;
  CUpdateTimer* renderTimer = nullptr;
  CView* rootView = nullptr;
  CSectorMap* sectorMap = nullptr;
  uint32_t windowId = 0;
  CString uniqueName;
  CIntervalTimer* actualPosTimer = nullptr;
  CScreenPoint actualPos;
  CScreenPoint basePos;
  CScreenPoint requestedPos;
  CTarget<CWindowSharedData*> sharedData;
  // The content on the screen, in points.
  CScreenRect screenRect;
  // "First render time" of the first paint, for tests; 0 before it.
  double firstRenderSeconds = 0.0;

protected:
  ~CWindowRenderer() override;
  void detachFromParent() override;

private:
  [[nodiscard]] CError* openingSequence();
  CWindowSharedData* shared() { return sharedData.get(); }
  [[nodiscard]] CError* setPosition(bool setX, bool setY);
  // Raises the event on this window; errors are printed and dropped.
  void raiseQuietly(const char* event);
  // The window, or the host's window around it, became active or not:
  // "activate-window" or "deactivate-window" on it and on the open popup,
  // which takes no focus of its own and so follows its editor's windows.
  // An activated window reads the pointer and modifiers from the system
  // (they changed unseen while it was inactive) and, when it holds the key
  // focus, takes it back from the window system.
  void takeActivation(bool active);
  // Drops the root view's "window-tag" from the top root view's open popups.
  void forgetWindowTag();

  std::unique_ptr<CNativeWindow> ownedWindow;
  CUpdateTimer* popupPositionTimer = nullptr;
  // A refused position item name was logged.
  bool positionIdLogged = false;
};

} // namespace zel
