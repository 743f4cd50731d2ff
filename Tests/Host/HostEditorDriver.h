#pragma once
// The host's side of an open editor on a display: the host's run loop
// turned until the editor's window (the one child of the host's window)
// shows a picture of its size, or until one of its pixels changes.

#include <cstdint>

#include <xcb/xcb.h>

#include "HostDisplay.h"
#include "HostObjects.h"

namespace host {

class CHostEditorDriver {
public:
  CHostEditorDriver(CHostDisplay& display, CRunLoop& runLoop, xcb_window_t parent)
      : m_display(display), m_runLoop(runLoop), m_parent(parent) {}

  // The editor's window under the host's; 0 while there is none.
  xcb_window_t editorWindow() const;
  // Turns the loop until the editor's window of w x h pixels shows more
  // than one colour, at most 5 s (else a test failure); its screenshot.
  SScreenshot runUntilPainted(uint16_t w, uint16_t h);
  // Turns the loop until the pixel at (x, y) differs from the one in from,
  // at most 5 s (else a test failure); the screenshot then.
  SScreenshot runUntilPixelChanges(const SScreenshot& from, int32_t x, int32_t y);
  static bool uniform(const SScreenshot& shot);

private:
  CHostDisplay& m_display;
  CRunLoop& m_runLoop;
  xcb_window_t m_parent;
};

// Runs turn (one turn of the host's loop) until done says so, at most most
// turns (a few seconds on a loaded machine); whether it did.
template <class Turn, class Done>
bool turnUntil(Turn turn, Done done, int most = 400) {
  for (int i = 0; i < most; ++i) {
    if (done()) return true;
    turn();
  }
  return done();
}

} // namespace host
