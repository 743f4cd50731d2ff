#pragma once
// Another X client beside the backend under test: its own XCB connection,
// playing the host (a parent window), an embedder, a clipboard owner or
// reader, a drag source and the window manager's eyes. Also the display
// check of the x11 tests: without a display they skip, saying why, unless
// ZEL_REQUIRE_X11=1 makes that a failure.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "Support/DisplayCheck.h"

namespace zel::test {

class X11Peer {
public:
    X11Peer();
    ~X11Peer();
    X11Peer(const X11Peer&) = delete;
    X11Peer& operator=(const X11Peer&) = delete;

    xcb_connection_t* c() const { return m_c; }
    xcb_window_t root() const { return m_root; }
    xcb_atom_t atom(const char* name) const;

    // A window of the peer's, mapped when asked (a top-level at x, y).
    xcb_window_t createWindow(int16_t x, int16_t y, uint16_t w, uint16_t h, bool map,
                              uint32_t eventMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    // A property's 32-bit values (at most 64).
    std::vector<uint32_t> property32(xcb_window_t window, xcb_atom_t property) const;
    // The window's pixels as R, G, B bytes, rows from the top.
    std::vector<uint8_t> imageRGB(xcb_window_t window, uint16_t w, uint16_t h) const;
    // The keycode that types the keysym unshifted; 0 when none.
    uint8_t keycodeFor(uint32_t keysym) const;
    // Where the window lies on the root.
    void rootPosition(xcb_window_t window, int16_t& x, int16_t& y) const;
    // Waits up to ms for an event accepts takes, handing every other event
    // to others (may be empty); the event is freed by the caller. Null when
    // none came.
    xcb_generic_event_t* waitFor(const std::function<bool(const xcb_generic_event_t&)>& accepts, int ms,
                                 const std::function<void(const xcb_generic_event_t&)>& others = {});
    // Round trip: every request sent is handled.
    void sync() const;
    // The window with the X input focus; none when the server cannot say.
    xcb_window_t inputFocus() const;
    // The X input focus to window, as a host that holds the keyboard sets it.
    void setInputFocus(xcb_window_t window) const;
    // Answers a selection request: with the bytes in the requested
    // property as the requested target, or refused without them.
    void answerSelection(const xcb_selection_request_event_t& request, const std::string* bytes) const;
    // Sends a 32-bit client message of type to window (no event mask: the window's owner gets it).
    void sendMessage(xcb_window_t window, xcb_atom_t type, const uint32_t (&data)[5], uint32_t mask = 0) const;

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_visualid_t m_visual = 0;
};

} // namespace zel::test
