#pragma once
// The window system over XCB: the plug-in's default on Linux. XCB, not
// Xlib: Xlib's error handler and locks are process-wide and belong to the
// host, while XCB hands each error back with its request, and we log ours
// (an X error is never fatal here).
//
// One connection to the display ($DISPLAY unless one is named), opened on
// first use: a missing display or a visual that is not 24- or 32-bit
// TrueColor refuses the window with the reason (logged once until a
// connection succeeds); the next window tries again. Windows are CX11Window;
// the pointer and keys are the server's; screens are the RandR monitors
// (primary first), else the root, each visible frame cut to "_NET_WORKAREA";
// the cursor is hidden with a blank cursor on our windows; while a window is
// open the in-process clipboard is the CLIPBOARD selection (CX11Clipboard);
// files arrive by XDND (CX11DropTarget). Geometry in points is X pixels
// divided by the backing scale (the host's content scale, 1 until given).
//
// Driving it: a stand-alone loop calls pumpEvents; a host's run loop watches
// eventDescriptor() and calls dispatchPending() when it is readable and
// after each main-loop pass (which sends what the pass buffered). A
// dispatch pass handles the events read so far, at most kMaxEventsAPass or
// about 4 ms of them (the rest wait for the next pass), and then delivers,
// per window, the exposes and invalidated areas it gathered as one "expose".
//
// Other clients of the display can send our windows any event: those only
// the server may give (geometry, destruction, mapping, focus, keyboard
// maps) are dropped when sent by a client, sizes the server reports are
// bounded by kMaxWindowSide and the screen, and a burst of keyboard-map
// notices reads the keymap once. When the connection is lost, every window
// is gone (its sink hears "closeRequest"), eventDescriptor() turns -1 so
// that a run loop stops watching it, and the next window connects anew.
//
// Everything runs on the [main thread] (the thread that connected) unless a
// member says otherwise.

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include <xcb/xcb.h>

#include "Platform/CWindowSystem.h"
#include "Platform/X11/CX11Atoms.h"
#include "Platform/X11/CX11Clipboard.h"
#include "Platform/X11/CX11DrawSurface.h"
#include "Platform/X11/CX11DropTarget.h"
#include "Platform/X11/CX11Keyboard.h"

namespace zel {

class CX11Window;

class CX11WindowSystem : public CWindowSystem {
public:
    // The most events one dispatch pass handles.
    static constexpr int kMaxEventsAPass = 256;

    // display: the display's name; empty: $DISPLAY. Nothing is opened yet.
    explicit CX11WindowSystem(std::string display = {});
    // Its windows must be gone first.
    ~CX11WindowSystem() override;
    CX11WindowSystem(const CX11WindowSystem&) = delete;
    CX11WindowSystem& operator=(const CX11WindowSystem&) = delete;

    std::unique_ptr<CNativeWindow> createEmbedded(uint64_t parent, double width, double height, CRawInputSink* sink,
                                                  CWindowStatus& status) override;
    std::unique_ptr<CNativeWindow> createTopLevel(const CScreenRect& frame, CWindowKind kind, CNativeWindow* owner,
                                                  CRawInputSink* sink, CWindowStatus& status) override;

    CScreenPoint pointerPosition() const override;
    void warpPointer(const CScreenPoint& to) override;
    CDeviceState deviceState() const override;
    void setCursorHidden(bool hidden) override;

    std::vector<CScreenInfo> screens() const override;
    CScreenRect mainDisplayBounds() const override;

    bool pumpEvents(CMainLoop::Duration maxWait) override;
    void terminate() override { m_terminated = true; }
    // The desktop's chooser program (CFileChooser).
    void runFileDialog(const CFileChooserRequest& request, CFileDialogDone done) override;

    // The connection's descriptor; -1 while none is open or it is lost.
    int eventDescriptor() const override;
    // Events read during a round trip outside a pass wait for the next
    // pass: the editor runs one after every main-loop pass.
    void dispatchPending() override;
    // Disconnects when no window is open: the helper window, the clipboard's
    // selection and the keyboard map go with it.
    void closeIdleConnection() override;

    // Opens the connection if it is not open; false with the reason when
    // there is no usable display.
    bool connect(CWindowStatus& status);
    // Puts what the windows drew and sends what is buffered to the server.
    void flush();

    // --- settings
    // The backing scale of windows made from now on (not above 0 or not
    // finite: 1); the screens and pointer take it too.
    void setDefaultScale(double scale);
    double defaultScale() const { return m_scale; }
    // The points of the screens and the pointer: the scale of the window
    // made or scaled last (the host's content scale).
    void setDesktopScale(double scale) { m_desktopScale = scale; }
    // Tests: off puts images without MIT-SHM.
    void setSharedMemoryAllowed(bool allowed) { m_shmAllowed = allowed; }
    // Tests: requests no larger than bytes (once connected; at least 4 KiB),
    // so that puts go in many bands.
    void limitRequestBytes(size_t bytes) { m_maxRequestBytes = std::min(m_maxRequestBytes, std::max<size_t>(bytes, 4096)); }
    bool isTerminated() const { return m_terminated; }

    // --- for the backend's classes
    xcb_connection_t* connection() const { return m_connection; }
    // Connected and the connection has not failed.
    bool isUsable() const;
    const CX11Atoms& atoms() const { return m_atoms; }
    xcb_window_t root() const { return m_root; }
    // The hidden window that owns selections and receives their answers.
    xcb_window_t helperWindow() const { return m_helper; }
    const CX11PixelFormat& pixelFormat() const { return m_format; }
    bool sharedMemoryOffered() const { return m_shmAllowed && m_shmOffered; }
    // Puts go without MIT-SHM from now on; logged once.
    void refuseSharedMemory(const std::string& reason);
    // The largest request in bytes.
    size_t maxRequestBytes() const { return m_maxRequestBytes; }
    // Puts what the windows drew and waits until the server has handled
    // every request sent.
    void sync();
    // The server's word that it has read a shared-memory put (not one a
    // client sent).
    bool isShmCompletion(const xcb_generic_event_t& event) const;
    // The time of the last event with one (CurrentTime before any).
    uint32_t lastEventTime() const { return m_lastTime; }
    // [any thread] One line to the log, marked as the X11 backend's.
    void log(const std::string& line) const;
    // Sends an event to a window; no mask: to the client that made it. The
    // protocol's events are 32 bytes: a shorter struct is padded with zeros.
    template <class Event>
    void sendEvent(xcb_window_t to, const Event& event, uint32_t mask = XCB_EVENT_MASK_NO_EVENT)
    {
        static_assert(sizeof(Event) <= 32);
        sendRawEvent(to, &event, sizeof(Event), mask);
    }
    // Sends a 32-bit client message of type about a window to a window.
    void sendMessage(xcb_window_t to, xcb_window_t about, xcb_atom_t type, const std::array<uint32_t, 5>& data,
                     uint32_t mask = XCB_EVENT_MASK_NO_EVENT);
    // Sets input.special or input.text for a key event.
    void translateKey(uint8_t keycode, uint16_t state, CRawInput& input);
    // A window size the server reports, bounded by kMaxWindowSide and the
    // screen; false when it was cut.
    bool sizeFromServer(uint16_t width, uint16_t height, int32_t& outWidth, int32_t& outHeight) const;
    // Our open window with this id; null for others.
    CX11Window* windowById(xcb_window_t id) const;
    // A window is closing: it hears nothing more.
    void forget(CX11Window* window);
    // X destroyed the window (its parent went away), or we let go of it
    // (ours closed, a host's we watched no longer): errors of requests that
    // crossed its destruction are expected from now on.
    void windowDestroyed(xcb_window_t id);
    // The window is one that windowDestroyed named.
    bool isKnownGone(xcb_window_t id) const;
    // A host's window we watch (again): its errors are errors.
    void windowWatched(xcb_window_t id);
    // Waits up to ms for an event that accepts takes (the caller frees it);
    // others read meanwhile wait for the next pass. Null when none came.
    xcb_generic_event_t* waitForEvent(const std::function<bool(const xcb_generic_event_t&)>& accepts, int ms);
    // True when a window of w x h pixels fits the X protocol.
    static bool fitsX(double w, double h);
    // The pixel layout of a visual: TrueColor of depth 24 or 32 at 32 bits a
    // pixel with 8-bit colour masks; any other is refused with the reason.
    static CWindowStatus pixelFormatOf(uint8_t visualClass, uint8_t depth, uint8_t bitsPerPixel, uint32_t redMask,
                                       uint32_t greenMask, uint32_t blueMask, bool msbFirst, CX11PixelFormat& format);

    // Reads for tests.
    CX11Clipboard& clipboard() { return m_clipboard; }
    bool isCursorHidden() const { return m_cursorHidden; }
    xcb_cursor_t blankCursor() const { return m_blankCursor; }
    // Put requests (shared-memory puts and put-image bands) sent so far.
    uint64_t putCount() const { return m_puts; }
    // Waits for the server to catch up made so far (a sync, a shared-memory
    // put's wait, a segment's attach or detach).
    uint64_t roundTripCount() const { return m_roundTrips; }

private:
    // Each window's drawing of this pass goes out as one put.
    void putPending();
    // Waits until the server has handled every request sent; nothing put.
    void roundTrip();
    std::unique_ptr<CX11Window> makeWindow(xcb_window_t parent, const CScreenRect& frame, CWindowKind kind,
                                           bool overrideRedirect, CRawInputSink* sink, CWindowStatus& status);
    bool checkVisual(const xcb_setup_t* setup, const xcb_screen_t* screen, CWindowStatus& status);
    void disconnect();
    void sendRawEvent(xcb_window_t to, const void* event, size_t size, uint32_t mask);
    // Connects when not yet connected (the desktop queries may come first).
    bool ensureConnected() const;
    // Logs a refusal unless it was the last one logged.
    void logRefusal(const CWindowStatus& status);
    // Handles one event; true when it delivered input.
    void handle(xcb_generic_event_t* event);
    // The next event read or readable; null when none.
    xcb_generic_event_t* nextEvent();
    bool deliverExposes();
    void logError(const xcb_generic_error_t& error) const;
    void connectionLost();
    // Every window is gone: its sink hears "closeRequest".
    void endWindows();
    void reloadKeymapIfStale();

    std::string m_display;
    xcb_connection_t* m_connection = nullptr;
    bool m_lostReported = false;
    // The last refusal logged; cleared by a connection.
    std::string m_refusalLogged;
    xcb_window_t m_root = 0;
    uint16_t m_rootWidth = 0;
    uint16_t m_rootHeight = 0;
    xcb_window_t m_helper = 0;
    xcb_colormap_t m_colormap = 0;
    xcb_visualid_t m_visual = 0;
    CX11PixelFormat m_format;
    CX11Atoms m_atoms;
    CX11Keyboard m_keyboard;
    bool m_keymapStale = false;
    CX11Clipboard m_clipboard;
    CX11DropTarget m_drop;
    bool m_randr = false;
    bool m_shmOffered = false;
    // The MIT-SHM completion event's type; 0 without the extension.
    uint8_t m_shmCompletion = 0;
    bool m_shmAllowed = true;
    size_t m_maxRequestBytes = 0;
    uint32_t m_lastTime = XCB_CURRENT_TIME;
    double m_scale = 1.0;
    double m_desktopScale = 1.0;
    bool m_cursorHidden = false;
    xcb_cursor_t m_blankCursor = 0;
    bool m_terminated = false;
    bool m_linked = false;
    uint64_t m_deliveries = 0;
    uint64_t m_puts = 0;
    uint64_t m_roundTrips = 0;
    std::unordered_map<xcb_window_t, CX11Window*> m_windows;
    // Windows X destroyed under us or that we let go of, the latest first
    // (a few dozen: a host's ancestors and ours): errors of requests that
    // crossed their destruction are expected, not logged.
    std::deque<xcb_window_t> m_goneIds;
    std::deque<xcb_generic_event_t*> m_pending;
    // Exposes are being delivered: what a sink invalidates now is past this
    // pass's delivery and asks for an expose of its own.
    bool m_delivering = false;

    friend class CX11Window;
    friend class CX11DrawSurface;
};

} // namespace zel
