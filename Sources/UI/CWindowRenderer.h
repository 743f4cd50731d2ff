#pragma once
// The window object of one editor window, the child "window-renderer" of
// the window's root view. What the window shared data reads of it: its root
// view, where it lies on the screen, whether it lives in a host's view and
// waits for a deferred close, and its native window.
//
// [main thread] Everything.

#include "Core/CObject.h"
#include "Platform/CRawInput.h"

namespace zel {

class CNativeWindow;
class CView;

class CWindowRenderer : public CObject {
public:
  CWindowRenderer() = default;

  static CObject* create();

  // The parent as a view; null when it is none.
  CView* getRootView();

  // The content on the screen, in points.
  CScreenRect screenRect;
  bool inHostView = true;
  bool closeDeferred = false;
  CNativeWindow* nativeWindow = nullptr; // not owned here

protected:
  ~CWindowRenderer() override = default;
};

} // namespace zel
