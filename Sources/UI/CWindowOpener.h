#pragma once
// "ui:window-opener", the child "window-opener" of the window shared data:
// opens windows and popups from run-time templates as children of views.
// A request may wait for an object (the popup that the same toggle has just
// closed) to be gone; it is tried at every pass and dropped unopened once
// it has waited longer than "wait-timeout" seconds. A pass runs when a
// request is filed and, while requests wait, at every "tick" of the child
// "update-timer", an update timer made from the run-time template named by
// "interval-timer-tag" with "interval" = "update-interval" (seconds); update
// timers tick on the editor's timer groups, with or without a window.
//
// A new window tells its parent view with "popup-created" ("is-local-popup",
// "window", "window-tag"); a popup window ("is-popup-window") first tells
// the top window with "popup-changed". A window that cannot be created is
// an error of the pass, or with showError is shown by the parent view; the
// requests already opened in a failing pass are not opened again.
//
// Everything runs on the [main thread].

#include <memory>
#include <vector>

#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CAttrValue.h"

namespace zel {

class CUpdateTimer;

class CWindowOpener : public CObject {
public:
  // Rounds of one pass for requests filed while it opens windows.
  static constexpr int32_t kMaxRounds = 8;

  CWindowOpener() = default;

  static CObject* create();
  // CObject's entries, then the event "update-timer".
  static void registerHandlers(CClassTable& table);

  // Files the opening of the template windowTag as objectName under the
  // view at parentPath, with a copy of the attributes (may be null), once
  // the object at waitForPath (empty: none) has gone, then runs a pass. A
  // request for the same parent and tag replaces the waiting one.
  [[nodiscard]] virtual CError* queueOpenRequest(const CString& parentPath, const CString& windowTag, const CString& objectName,
                                   CAttrMap* attributes, const CString& waitForPath, bool showError);
  // One pass over the requests.
  [[nodiscard]] virtual CError* onUpdateTimer();

  size_t getRequestCount() const { return requests.size(); }
  // The timer of the waiting requests; null while none waits.
  CUpdateTimer* getUpdateTimer() const { return updateTimer; }

protected:
  ~CWindowOpener() override = default;

private:
  struct COpenRequest {
    CString parentPath;
    CString windowTag;
    CString objectName;
    CAttrMap attributes;
    bool showErrors = false;
    CString waitForPath;
    double requestTime = 0.0;
    double waitTimeout = 0.0;
  };
  using RequestList = std::vector<std::unique_ptr<COpenRequest>>;

  // One walk over the requests filed so far.
  [[nodiscard]] CError* runPass();
  // Creates the request's window under its parent view.
  [[nodiscard]] CError* openWindow(COpenRequest& request);
  // Requests filed during the pass join the kept ones, replacing a kept one
  // for the same parent and tag.
  void mergeKept(RequestList& kept);
  // Makes the timer while requests wait and lets it go when none does.
  [[nodiscard]] CError* updateTimerState();

  RequestList requests;
  CUpdateTimer* updateTimer = nullptr;
  bool passing = false;
  bool filedDuringPass = false;
};

} // namespace zel
