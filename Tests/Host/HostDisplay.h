#pragma once
// The test host's display, as a Linux host has one: its own XCB connection
// (no framework code), a parent window for the editor, the editor's child
// window found under it, the events of its own windows, screenshots by get-image (saved as PNG in the
// build folder's snapshots/ for review), pointer input by XTest, and the X
// errors its own requests met. Without a display the editor tests skip,
// saying why, unless ZEL_REQUIRE_X11=1 makes that a failure.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "Support/DisplayCheck.h"

namespace host {

using zel::test::missingDisplay;

// The atom of name on connection c; none when the server cannot answer.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name);
// A 32-bit client message of type about a window: data from the first
// word on, the rest 0.
xcb_client_message_event_t clientMessage(xcb_window_t about, xcb_atom_t type, std::initializer_list<uint32_t> data);

// Pixels as R, G, B bytes, rows from the top.
struct SScreenshot {
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint8_t> rgb;
  bool operator==(const SScreenshot&) const = default;
  const uint8_t* at(int32_t x, int32_t y) const { return &rgb[(size_t(y) * width + size_t(x)) * 3]; }
};

class CHostDisplay {
public:
  CHostDisplay();
  ~CHostDisplay();
  CHostDisplay(const CHostDisplay&) = delete;
  CHostDisplay& operator=(const CHostDisplay&) = delete;

  xcb_connection_t* connection() const { return m_c; }
  xcb_window_t root() const { return m_root; }
  // A mapped top-level window of w x h at the root's (x, y).
  xcb_window_t makeParent(int16_t x, int16_t y, uint16_t w, uint16_t h);
  // The children of window (the editor's window under the host's).
  std::vector<xcb_window_t> children(xcb_window_t window) const;
  // The viewable windows on the root but except (the editor's popups
  // beside the host's window).
  std::vector<xcb_window_t> viewableTopLevels(xcb_window_t except) const;
  // The window's size; 0 x 0 when it is gone.
  void size(xcb_window_t window, uint16_t& w, uint16_t& h) const;
  SScreenshot screenshot(xcb_window_t window) const;
  // Writes the screenshot as snapshots/<name>.png; its path.
  static std::string save(const SScreenshot& shot, const std::string& name);
  // XTest: the pointer to the root's (x, y); a button press or release.
  void movePointer(int16_t x, int16_t y);
  // XTest: the pointer moved by (dx, dy) from wherever it is, as a mouse
  // moves it (a warp by the editor included).
  void movePointerBy(int16_t dx, int16_t dy);
  void button(uint8_t button, bool down);
  // XTest: the key bearing keysym (unshifted) pressed and released; false
  // when the keyboard map has no such key.
  bool tap(uint32_t keysym);
  // XTest: that key pressed or released alone (a modifier held, then let
  // go); false when the keyboard map has no such key.
  bool key(uint32_t keysym, bool down);
  // The server's time now, as a property change on a window of the
  // display's own tells it; 0 when the connection is lost.
  uint32_t serverTime();
  // The window's place on the root; false when it is gone.
  bool place(xcb_window_t window, int16_t& x, int16_t& y) const;
  // Every request sent is handled; the errors met so far, taken.
  std::vector<std::string> takeErrors();
  // Every request sent is handled; the events of the host's own windows
  // (those their masks select, and those sent to them) so far, taken.
  std::vector<xcb_generic_event_t> takeEvents();

private:
  void drain();
  // An error or event read from the connection, kept for the takers.
  void keep(const xcb_generic_event_t* event);

  xcb_connection_t* m_c = nullptr;
  xcb_window_t m_root = 0;
  xcb_window_t m_clock = 0;
  std::vector<std::string> m_errors;
  std::vector<xcb_generic_event_t> m_events;
};

} // namespace host
