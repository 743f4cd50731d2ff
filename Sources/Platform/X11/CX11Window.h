#pragma once
// A window of the X11 backend: an X window with the display's TrueColor
// visual, either a child of the host's window (XEMBED client, "_XEMBED_INFO"
// version 0, mapped) or a top-level window whose kind becomes its window-
// manager hints (transient-for, the window type, the modal state, or
// override-redirect for popups and auxiliary windows). The system routes the
// window's X events to it; it turns them into CRawInput for its sink and
// gathers exposes and invalidated areas into one "expose" a pass.
//
// Shown or hidden: a window that is not viewable (unmapped, or an ancestor
// such as the host's window unmapped) or fully obscured tells its sink
// "hidden" and delivers no expose; the areas gathered meanwhile wait, and
// "shown" comes first when it can be seen again. An embedded window watches
// the map state of its ancestors up to the root for this, anew when one is
// reparented.
//
// Geometry: X pixels are points times the backing scale. An embedded window
// sits at the top left of its parent; only its size follows setFrame.
//
// When X destroys the window first (its parent went away) or the
// connection is lost, the sink hears "closeRequest" once and the object
// stays inert until it is destroyed. Only the server's own notices count:
// a DestroyNotify or ConfigureNotify another client sends is dropped by the
// system, and an embedded window ignores "WM_DELETE_WINDOW" (the host owns
// its life) and takes XEMBED messages naming its parent only.
//
// Everything runs on the [main thread].

#include <cstdint>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

#include "Platform/CNativeWindow.h"
#include "Platform/X11/CX11DrawSurface.h"

namespace zel {

class CX11WindowSystem;
class CRawInputSink;

class CX11Window : public CNativeWindow {
public:
    // Made by CX11WindowSystem only, for the X window it created (pixel
    // size within the X limits).
    CX11Window(CX11WindowSystem& system, xcb_window_t window, CWindowKind kind, xcb_window_t parent,
               const CScreenRect& frame, CRawInputSink* sink, double scale);
    ~CX11Window() override;

    CWindowKind kind() const override { return m_kind; }
    // A frame whose pixels pass the X limits keeps the old size.
    void setFrame(const CScreenRect& frame) override;
    // Asks the server where the window lies on the root.
    CScreenRect contentRectOnScreen() const override;
    double backingScale() const override { return m_scale; }
    // The window's pixels are made anew; the system takes the scale for its
    // screens and pointer too (windows made later keep the default).
    void setBackingScale(double scale) override;
    void invalidate(const CScreenRect& area) override;
    CDrawSurface& surface() override { return *m_surface; }

    void show() override;
    void hide() override;
    void close() override;
    // Asks the window manager to iconify a top-level window.
    void minimize() override;
    // The X input focus, and XEMBED "request-focus" when the embedder
    // speaks XEMBED. Taken at the server's time, not the click's: a host
    // that focuses its own window for the same click afterwards (a toolkit
    // answering the window manager's take-focus) is then too old to win.
    // Lost all the same within moments (the same millisecond) to a window
    // beside ours in the host's top-level, it is taken again once.
    void takeKeyFocus() override;
    // Gives the X input focus back when this window holds it: to the
    // window of the host's that held it before (when still there), else
    // to the parent.
    void releaseKeyFocus() override;

    // --- for the system
    xcb_window_t id() const { return m_window; }
    xcb_window_t parent() const { return m_parent; }
    bool isGone() const { return m_gone; }
    // One X event for this window; input goes to the sink at once.
    void handleEvent(const xcb_generic_event_t& event);
    // Delivers the gathered area as one "expose"; false when none, or
    // while the window is hidden.
    bool deliverExpose();
    // Selects the map state of every ancestor below the root, and reads
    // whether the window is viewable.
    void watchAncestors();
    // A window was mapped, unmapped or reparented: when it is one of our
    // ancestors the window reads its state again (and its ancestors, when
    // reparented).
    void ancestorChanged(xcb_window_t ancestor, bool reparented);
    // X destroyed one of our ancestors: it is no longer watched.
    void ancestorDestroyed(xcb_window_t ancestor);
    // Viewable and not fully obscured.
    bool isShown() const { return m_viewable && !m_obscured; }
    // The pointer's root position gives content points.
    CScreenPoint contentPointFromRoot(int32_t rootX, int32_t rootY) const;
    // Delivers one input to the sink unless the window is closed; the
    // sink's answer (false once closed).
    bool deliver(const CRawInput& input);
    // X destroyed the window, or the connection is lost: the sink hears
    // "closeRequest" once.
    void markGone();
    // The connection is dropped: gone, and no id of it is used again.
    void connectionDropped();

    // Reads for tests.
    CX11DrawSurface& drawSurface() { return *m_surface; }
    bool embedderSpeaksXEmbed() const { return m_embedder != 0; }
    bool hasXEmbedFocus() const { return m_xembedFocus; }
    bool isActive() const { return m_active; }

private:
    void handleButton(const xcb_button_press_event_t& e, bool down);
    void handleClientMessage(const xcb_client_message_event_t& e);
    void handleFocusOut(const xcb_focus_out_event_t& e);
    void setInputFocus();
    // The window's ancestor below the root (itself when a top-level);
    // none when it is gone.
    xcb_window_t topLevelOf(xcb_window_t window) const;
    // The window with the X input focus (none when the server cannot say).
    xcb_window_t inputFocus() const;
    // Another window than ours in our top-level: the host's own.
    bool inHostTopLevel(xcb_window_t window) const;
    int32_t pixels(double points) const;
    // Sizes the X window to the frame at the scale.
    void configureSize(bool withPosition);
    // True when the server shows the window (key focus needs that).
    bool isViewable() const;
    // Reads the viewable state; the sink hears "hidden" or "shown" when
    // isShown() changed.
    void refreshShown();
    // The sink hears "hidden" or "shown" when isShown() is not wasShown.
    void tellShown(bool wasShown);

    CX11WindowSystem& m_system;
    xcb_window_t m_window;
    const CWindowKind m_kind;
    const xcb_window_t m_parent;
    CScreenRect m_frame;
    CRawInputSink* m_sink;
    double m_scale;
    std::unique_ptr<CX11DrawSurface> m_surface;
    CScreenRect m_invalid;
    bool m_exposeAsked = false;
    bool m_closed = false;
    bool m_gone = false;
    bool m_mapped = false;
    // Visibility: viewable (an embedded window reads it; a top-level one
    // follows its map notices) and fully obscured.
    bool m_viewable = true;
    bool m_obscured = false;
    // The ancestors below the root whose map state we watch.
    std::vector<xcb_window_t> m_ancestors;
    // The request number of our last configure: notifies older than it
    // are of sizes we replaced already.
    uint16_t m_configureSequence = 0;
    bool m_configured = false;
    // XEMBED: the embedder's window once it sent "embedded-notify".
    xcb_window_t m_embedder = 0;
    bool m_xembedFocus = false;
    // Since takeKeyFocus: a focus lost this soon after is taken again once.
    uint64_t m_focusTakenNs = 0;
    bool m_retakeArmed = false;
    // The host's window that held the focus when we took it; none when
    // another application's or the root's.
    xcb_window_t m_focusBefore = XCB_NONE;
    bool m_active = false;
    // Click counting: the last press.
    uint8_t m_lastButton = 0;
    uint32_t m_lastPressTime = 0;
    int32_t m_lastPressX = 0;
    int32_t m_lastPressY = 0;
    int32_t m_clicks = 0;
};

} // namespace zel
