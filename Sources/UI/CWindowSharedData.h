#pragma once
// "ui:window-shared-data", the object "ui.window-shared-data": what the
// windows and popups of one editor share. It keeps the list of open windows
// and which of them a modal window blocks ("is-blocked" on their root
// views), the main window and the current popup, key focus, the hovered
// view with its parents, the hint shown in a window's status view, the
// counted cursor hiding, the clock of the user interface, the groups of
// update timers by interval, and the routing state of the mouse buttons.
//
// Views and windows are held by full name and looked up on every use, so a
// destroyed one simply drops out. A window name that no longer resolves is
// dropped from the window list when it is met. Hover updates asked for
// while one runs are remembered (the last one wins) and run after it.
//
// Children from the data: "window-closer" and "window-opener".
//
// Everything runs on the [main thread].

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Core/CWorkerThread.h"
#include "Other/CImageBlit.h"
#include "Platform/CMainLoop.h"
#include "Platform/CUnfairLock.h"
#include "UI/CHIDInfo.h"

namespace zel {

class CImageLayer;
class CShadeRamp;
class CUpdateTimer;
class CUpdateTimerGroup;
class CView;
class CWindowCloser;
class CWindowOpener;
class CWindowRenderer;

class CWindowSharedData : public CObject {
public:
  // How long one step of the nested event loop waits for its first event.
  static constexpr CMainLoop::Duration kPumpWait = std::chrono::milliseconds(100);

  CWindowSharedData() = default;

  static CObject* create();

  // Binds the closer and the opener, then reads the clock.
  [[nodiscard]] CError* initChilds() override;
  // Seconds on the main loop's clock.
  void updateTime();
  static double clockSeconds();
  double getCurrentTime() const { return currentTime; }

  // ---- windows
  [[nodiscard]] CError* registerWindow(CWindowRenderer* window);
  // Clears the main window when it is this one; a stand-alone main window
  // ends the process loop.
  [[nodiscard]] CError* unregisterWindow(CWindowRenderer* window);
  void setMainWindow(CWindowRenderer* window);
  CWindowRenderer* getMainWindow();
  void setCurrentPopup(CObject* opener, CWindowRenderer* popup);
  CWindowRenderer* getPopupWindow();
  // The object that opened the current popup; null when none is found.
  CObject* getPopupOpener();
  // A nested event loop is running (pumpEvents).
  bool isPumping() const { return pumping; }
  CView* getPopupRootView();
  void setLastClickedWindow(CWindowRenderer* window);
  void setPressedView(CView* view);
  void setInterceptingView(CView* view);
  // The view under the pointer of the input-device state in the popup, when
  // the pointer is in it, else in window unless that is blocked; null on the
  // window's inner border.
  CView* findViewAtMouse(CWindowRenderer* window, bool hintMode, bool skipClickThrough);
  // One step of a nested event loop: up to count inputs, the first waited
  // for (kPumpWait at most) when waitForFirst. True while a window remains
  // that does not wait for a deferred close. Closes asked for during the
  // dispatch run when it ends.
  bool pumpEvents(bool waitForFirst, int32_t count);
  // A close of the window asked for while the pump dispatches: it runs once,
  // when the pump has returned.
  void deferClose(CWindowRenderer* window);
  // Hands the request to the window opener; without one it is an error.
  [[nodiscard]] CError* requestWindowOpen(const CString& parentPath, const CString& windowTag, const CString& objectName,
                            CAttrMap* attributes, const CString& waitForPath, bool showError);
  // Queues the window and the windows under it for closing, modal ones first.
  [[nodiscard]] CError* closeWindowTree(CWindowRenderer* window);
  // Closes every window but keep: each outermost other window's tree, as
  // closeWindowTree does.
  [[nodiscard]] CError* closeOtherWindows(CWindowRenderer* keep);

  // ---- focus, hover, hint, cursor
  [[nodiscard]] CError* setKeyFocus(CView* view, bool isTab);
  [[nodiscard]] CError* setHoverView(CView* view);
  [[nodiscard]] CError* setHintTarget(CView* view, CWindowRenderer* window);
  [[nodiscard]] CError* setHintView();
  // Shows text in the status view of view's window instead of the hint,
  // until the hint target changes; nothing when the window has none.
  [[nodiscard]] CError* showStatusText(CView* view, const CString& text);
  void setCursorVisible(bool visible);
  void showCursorForced();

  // ---- update timers
  [[nodiscard]] CError* addUpdateTimer(CUpdateTimer* timer);
  void removeUpdateTimer(CUpdateTimer* timer);
  // The group of an interval; null when none.
  CUpdateTimerGroup* findTimerGroup(int32_t interval) const;

  // ---- scaled image preparation
  // The layers asked for at one target scale: the variants made so far and
  // the layers still waiting, each with the draw records that wait for it.
  struct CScaleRecord {
    double scale = 1.0;
    // The layers that could not be scaled (they draw nothing); a scaled
    // one is found on the layer itself.
    std::unordered_set<CImageLayer*> unscalable;
    std::map<CImageLayer*, std::vector<CImageBlit*>> waitingLayers;
    uint64_t pixelCost = 0;
    uint64_t sizeCost = 0;
  };
  // A worker of prepareImages: prepares layers of its record until none is left.
  class CPrepareThread : public CWorkerThread {
  public:
    CPrepareThread(CWindowSharedData* data, CScaleRecord* record) : data(data), record(record) {}
    // [worker thread]
    [[nodiscard]] CError* run() override;
    CWindowSharedData* const data;
    CScaleRecord* const record;
  };
  static constexpr int32_t kDrawRecordPage = 2048;

  // A draw record for the coming paint, valid until it is handed out again.
  CImageBlit* issueDrawRecord();
  // Fills the record at once for an unscalable layer or one already scaled
  // to scale; otherwise files it under its layer until prepareImages.
  void queueScaledImageDraw(CImageBlit* record, CImageLayer* layer, const CShadeRamp* ramp, bool ignoreRampOpacity,
                            double opacity, double scale);
  // Resamples every waiting layer once, with up to extraThreads workers
  // besides the calling thread, fills the waiting records, then frees every
  // record handed out.
  void prepareImages(int32_t extraThreads);
  // [any thread] One waiting layer of the record; true while more waited.
  bool prepareOne(CScaleRecord& record);
  // Extra threads for a record: one per 800,000 cost units (35 per pixel
  // resampled, 14 per byte touched), fewer than the waiting layers, at most
  // extraThreads.
  static int32_t prepareThreadCount(size_t waitingLayers, double cost, int32_t extraThreads);
  // Workers that took part in the last prepareImages, over all records.
  int32_t getLastPrepareWorkers() const { return lastPrepareWorkers; }
  const std::vector<std::unique_ptr<CScaleRecord>>& getScaleRecords() const { return scaleRecords; }
  size_t getDrawRecordCount() const { return drawRecordPages.size() * size_t(kDrawRecordPage); }

  // ---- reads
  const std::vector<CString>& getWindowList() const { return windowList; }
  const std::vector<CString>& getHoverChain() const { return hoverChain; }
  // The innermost hovered view that is still there (a released one's
  // ancestors stay hovered until the pointer moves on), or null.
  CView* getHoverView() {
    for (const CString& name : hoverChain)
      if (CView* view = findView(name)) return view;
    return nullptr;
  }
  const CString& getKeyFocusView() const { return keyFocusView; }
  const CString& getKeyFocusWindow() const { return keyFocusWindow; }
  const CString& getHintView() const { return hintView; }
  const CString& getHintWindow() const { return hintWindow; }
  int32_t getCursorHideCount() const { return cursorHideCount; }
  bool isCursorHidden() const { return cursorHidden; }

  // ---- routing state, written and read by the window's event routing
  CString pressedView;
  CString interceptingView;
  CString lastClickedWindow;
  bool rightClickSimulated = false;
  int32_t heldButton = '?';
  uint32_t popupCounter = 0;
  // The pointer, buttons and modifiers of the last routed input.
  CHIDInfo hidInfo;

protected:
  ~CWindowSharedData() override = default;
  // A timer group released with the tree leaves the map of groups, so that
  // a timer released after it finds none.
  void removeChild(CObject* child) override;

private:
  CWindowRenderer* findWindow(const CString& name);
  CView* findView(const CString& name);
  // Drops the names of the window list that no longer resolve.
  void dropLostWindows();
  [[nodiscard]] CError* updateModalState();
  // Raises "perform-close-window" on the windows whose close waited for the
  // pump; errors are printed.
  void runDeferredCloses();
  [[nodiscard]] CError* runHover(CView* view);

  CString keyFocusView;
  CString keyFocusWindow;
  std::map<int32_t, CUpdateTimerGroup*> timerGroups;
  int32_t cursorHideCount = 0;
  bool cursorHidden = false;
  CString hintView;
  CString hintWindow;
  std::vector<CString> hoverChain;
  bool hoverBusy = false;
  bool hoverAgain = false;
  bool pumping = false;
  std::vector<CString> deferredCloses;
  CString mainWindow;
  CString popupOpener;
  CString popupWindow;
  CString pendingHoverView;
  double currentTime = 0.0;
  CTarget<CWindowCloser*> closer;
  CTarget<CWindowOpener*> opener;
  std::vector<CString> windowList;
  CUnfairLock prepareLock;
  std::vector<std::unique_ptr<CScaleRecord>> scaleRecords;
  std::vector<std::unique_ptr<CImageBlit[]>> drawRecordPages;
  CImageBlit* freeRecords = nullptr;
  CImageBlit* issuedHead = nullptr;
  CImageBlit* issuedTail = nullptr;
  int32_t lastPrepareWorkers = 0;
};

} // namespace zel
