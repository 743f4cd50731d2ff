#include "Platform/X11/CX11Window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Platform/CRawInputSink.h"
#include "Platform/CWindowSystem.h"
#include "Platform/MonotonicClock.h"
#include "Platform/X11/CX11WindowSystem.h"

namespace zel {

namespace {

// XEMBED messages.
constexpr uint32_t kXEmbedEmbeddedNotify = 0;
constexpr uint32_t kXEmbedWindowActivate = 1;
constexpr uint32_t kXEmbedWindowDeactivate = 2;
constexpr uint32_t kXEmbedRequestFocus = 3;
constexpr uint32_t kXEmbedFocusIn = 4;
constexpr uint32_t kXEmbedFocusOut = 5;

// Presses of one button count as one multiple click within these.
constexpr uint32_t kClickMs = 400;
constexpr int32_t kClickPixels = 4;

constexpr uint32_t kIconicState = 3;

// A host's late answer to the click that took the focus comes within this.
constexpr uint64_t kRetakeNs = 250'000'000;

void setModifiers(CRawInput& input, uint16_t state)
{
    input.shift = state & XCB_MOD_MASK_SHIFT;
    input.control = state & XCB_MOD_MASK_CONTROL;
    input.alt = state & XCB_MOD_MASK_1;
}

uint32_t heldButtons(uint16_t state)
{
    return (state & XCB_BUTTON_MASK_1 ? kButtonLeftBit : 0) | (state & XCB_BUTTON_MASK_2 ? kButtonMiddleBit : 0) |
           (state & XCB_BUTTON_MASK_3 ? kButtonRightBit : 0);
}

// The first of windows (nearest first) that some client selects mask on;
// the first when none does.
xcb_window_t keyListener(xcb_connection_t* c, const std::vector<xcb_window_t>& windows, uint32_t mask)
{
    for (const xcb_window_t w : windows) {
        xcb_generic_error_t* error = nullptr;
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), &error);
        const bool hears = a && (a->all_event_masks & mask);
        std::free(a);
        std::free(error);
        if (hears)
            return w;
    }
    return windows.front();
}

} // namespace

CX11Window::CX11Window(CX11WindowSystem& system, xcb_window_t window, CWindowKind kind, xcb_window_t parent,
                       const CScreenRect& frame, CRawInputSink* sink, double scale)
    : m_system(system), m_window(window), m_kind(kind), m_parent(parent), m_frame(frame), m_sink(sink),
      m_scale(CWindowSystem::usableScale(scale))
{
    m_surface = std::make_unique<CX11DrawSurface>(system, window, pixels(frame.w), pixels(frame.h), m_scale);
    m_mapped = kind == CWindowKind::embedded;
}

CX11Window::~CX11Window()
{
    close();
    m_surface.reset();
}

int32_t CX11Window::pixels(double points) const { return int32_t(std::lround(points * m_scale)); }

void CX11Window::setFrame(const CScreenRect& frame)
{
    if (m_closed || m_gone)
        return;
    const bool sized = CWindowSystem::checkNewWindow(frame.w, frame.h, m_sink).ok() &&
                       CX11WindowSystem::fitsX(frame.w * m_scale, frame.h * m_scale);
    CScreenRect next = m_frame;
    if (sized && (frame.w != m_frame.w || frame.h != m_frame.h)) {
        next.w = frame.w;
        next.h = frame.h;
    }
    const bool withPosition = m_kind != CWindowKind::embedded && std::isfinite(frame.x) && std::isfinite(frame.y);
    if (withPosition) {
        next.x = frame.x;
        next.y = frame.y;
    }
    const bool resized = next.w != m_frame.w || next.h != m_frame.h;
    m_frame = next;
    configureSize(withPosition);
    if (resized)
        m_surface->resize(pixels(next.w), pixels(next.h), m_scale);
}

void CX11Window::configureSize(bool withPosition)
{
    uint32_t values[4];
    int n = 0;
    uint16_t mask = XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
    if (withPosition) {
        mask |= XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
        values[n++] = uint32_t(int32_t(std::clamp(std::lround(m_frame.x * m_scale), -32768L, 32767L)));
        values[n++] = uint32_t(int32_t(std::clamp(std::lround(m_frame.y * m_scale), -32768L, 32767L)));
    }
    values[n++] = uint32_t(pixels(m_frame.w));
    values[n++] = uint32_t(pixels(m_frame.h));
    m_configureSequence = uint16_t(xcb_configure_window(m_system.connection(), m_window, mask, values).sequence);
    m_configured = true;
}

bool CX11Window::isViewable() const
{
    xcb_connection_t* c = m_system.connection();
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, m_window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

CScreenRect CX11Window::contentRectOnScreen() const
{
    if (m_closed || m_gone || !m_system.isUsable())
        return m_frame;
    xcb_connection_t* c = m_system.connection();
    xcb_translate_coordinates_reply_t* reply =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, m_window, m_system.root(), 0, 0), nullptr);
    if (!reply)
        return m_frame;
    const CScreenRect r{reply->dst_x / m_scale, reply->dst_y / m_scale, m_frame.w, m_frame.h};
    std::free(reply);
    return r;
}

void CX11Window::setBackingScale(double scale)
{
    const double s = CWindowSystem::usableScale(scale);
    if (!CX11WindowSystem::fitsX(m_frame.w * s, m_frame.h * s)) {
        m_system.log("a backing scale of " + std::to_string(s) + " would make the window too large for X; kept " +
                     std::to_string(m_scale));
        return;
    }
    m_scale = s;
    m_system.setDesktopScale(s);
    if (!m_closed && !m_gone)
        configureSize(false);
    m_surface->resize(pixels(m_frame.w), pixels(m_frame.h), m_scale);
    CRawInput input;
    input.kind = CRawInputKind::backingChanged;
    deliver(input);
}

void CX11Window::invalidate(const CScreenRect& area)
{
    if (m_closed || m_gone || isEmptyRect(area) || !std::isfinite(area.x + area.y + area.w + area.h))
        return;
    m_invalid = joinRects(m_invalid, area);
    // A driving host loop dispatches before its wake-up ends: the gathered
    // area is painted then, unless that delivery runs already.
    if (m_exposeAsked || (CMainLoop::get().isDriving() && !m_system.m_delivering))
        return;
    // An expose sent to ourselves wakes a host's run loop on our descriptor.
    m_exposeAsked = true;
    xcb_expose_event_t expose{};
    expose.response_type = XCB_EXPOSE;
    expose.window = m_window;
    m_system.sendEvent(m_window, expose, XCB_EVENT_MASK_EXPOSURE);
}

bool CX11Window::deliverExpose()
{
    m_exposeAsked = false;
    // Hidden: nothing is painted; the area waits for the window to be shown.
    if (m_closed || m_gone || isEmptyRect(m_invalid) || !isShown())
        return false;
    CRawInput input;
    input.kind = CRawInputKind::expose;
    input.area = m_invalid;
    m_invalid = {};
    deliver(input);
    return true;
}

void CX11Window::watchAncestors()
{
    if (m_closed || m_gone || !m_system.isUsable())
        return;
    xcb_connection_t* c = m_system.connection();
    std::vector<xcb_window_t> ancestors;
    // Bounded: a hierarchy deeper than this is no host's.
    xcb_window_t at = m_window;
    for (int depth = 0; depth < 64; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, at), nullptr);
        const xcb_window_t parent = tree ? tree->parent : xcb_window_t(XCB_NONE);
        const xcb_window_t root = tree ? tree->root : xcb_window_t(XCB_NONE);
        std::free(tree);
        if (parent == XCB_NONE || parent == root)
            break;
        ancestors.push_back(parent);
        at = parent;
    }
    // Our mask on a host's window is ours alone: the host's own is untouched.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (xcb_window_t a : ancestors)
        if (std::find(m_ancestors.begin(), m_ancestors.end(), a) == m_ancestors.end()) {
            xcb_change_window_attributes(c, a, XCB_CW_EVENT_MASK, &mask);
            m_system.windowWatched(a);
        }
    const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    for (xcb_window_t a : m_ancestors)
        if (std::find(ancestors.begin(), ancestors.end(), a) == ancestors.end() && !m_system.isKnownGone(a)) {
            xcb_change_window_attributes(c, a, XCB_CW_EVENT_MASK, &none);
            m_system.windowDestroyed(a);
        }
    m_ancestors = std::move(ancestors);
    refreshShown();
}

void CX11Window::ancestorChanged(xcb_window_t ancestor, bool reparented)
{
    if (m_closed || m_gone || std::find(m_ancestors.begin(), m_ancestors.end(), ancestor) == m_ancestors.end())
        return;
    if (reparented)
        watchAncestors();
    else
        refreshShown();
}

void CX11Window::ancestorDestroyed(xcb_window_t ancestor)
{
    // It takes no request any more (ours goes with it).
    m_ancestors.erase(std::remove(m_ancestors.begin(), m_ancestors.end(), ancestor), m_ancestors.end());
}

void CX11Window::refreshShown()
{
    const bool was = isShown();
    m_viewable = isViewable();
    // Shown again, the server says anew whether anything covers it.
    if (!m_viewable)
        m_obscured = false;
    tellShown(was);
}

void CX11Window::tellShown(bool wasShown)
{
    if (wasShown == isShown())
        return;
    CRawInput input;
    input.kind = isShown() ? CRawInputKind::shown : CRawInputKind::hidden;
    input.covered = m_viewable && m_obscured;
    deliver(input);
}

void CX11Window::show()
{
    if (m_closed || m_gone)
        return;
    xcb_map_window(m_system.connection(), m_window);
    m_mapped = true;
}

void CX11Window::hide()
{
    if (m_closed || m_gone)
        return;
    xcb_unmap_window(m_system.connection(), m_window);
    m_mapped = false;
}

void CX11Window::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_invalid = {};
    if (!m_gone && m_system.isUsable()) {
        releaseKeyFocus();
        xcb_destroy_window(m_system.connection(), m_window);
    }
    // The host's windows stop telling us of their moves and maps (gone with
    // ours when X destroyed it). The host may have destroyed them (and ours)
    // before it removed the editor, unknown to us yet: their BadWindow is
    // expected.
    if (!m_gone && m_system.isUsable()) {
        m_system.windowDestroyed(m_window);
        const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        for (xcb_window_t a : m_ancestors) {
            xcb_change_window_attributes(m_system.connection(), a, XCB_CW_EVENT_MASK, &none);
            m_system.windowDestroyed(a);
        }
        // The host may look at or reuse its window as soon as it is told the
        // editor is gone: the server has taken ours away by then, not merely
        // been sent the request.
        if (m_kind == CWindowKind::embedded)
            m_system.sync();
    }
    m_ancestors.clear();
    m_surface->windowGone();
    m_system.forget(this);
}

void CX11Window::minimize()
{
    if (m_closed || m_gone || m_kind == CWindowKind::embedded)
        return;
    m_system.sendMessage(m_system.root(), m_window, m_system.atoms().wmChangeState, {kIconicState, 0, 0, 0, 0},
                         XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
}

void CX11Window::takeKeyFocus()
{
    if (m_closed || m_gone)
        return;
    // The embedder hears that we want the keys; the X focus is taken too,
    // for an embedder that keeps it on its own window and would otherwise
    // take keys (Return, Escape) for itself before forwarding any.
    if (m_embedder)
        m_system.sendMessage(m_embedder, m_embedder, m_system.atoms().xembed,
                             {m_system.lastEventTime(), kXEmbedRequestFocus, 0, 0, 0});
    // Where the host keeps its keys (a toolkit's focus window) has them back
    // on release: given to an ancestor of ours instead, keys typed over the
    // editor would come to us.
    const xcb_window_t holder = inputFocus();
    if (holder != m_window)
        m_focusBefore = inHostTopLevel(holder) ? holder : xcb_window_t(XCB_NONE);
    setInputFocus();
    m_focusTakenNs = monotonicRawNs();
    m_retakeArmed = true;
}

xcb_window_t CX11Window::inputFocus() const
{
    xcb_connection_t* c = m_system.connection();
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t to = focus ? focus->focus : xcb_window_t(XCB_NONE);
    std::free(focus);
    return to;
}

bool CX11Window::inHostTopLevel(xcb_window_t window) const
{
    return window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && window != m_window &&
        topLevelOf(window) == topLevelOf(m_window);
}

void CX11Window::setInputFocus()
{
    // Focus on a window the server does not show is an error.
    if (isViewable())
        xcb_set_input_focus(m_system.connection(), XCB_INPUT_FOCUS_PARENT, m_window, XCB_CURRENT_TIME);
}

void CX11Window::handleFocusOut(const xcb_focus_out_event_t& e)
{
    // The late answer moves the focus to a window beside ours (a toolkit's
    // focus window); a host taking the keyboard back for a new click first
    // focuses its top-level, our ancestor. Grabs are neither.
    if (e.event != m_window || e.mode != XCB_NOTIFY_MODE_NORMAL || e.detail != XCB_NOTIFY_DETAIL_NONLINEAR ||
        !m_retakeArmed)
        return;
    m_retakeArmed = false;
    if (monotonicRawNs() - m_focusTakenNs > kRetakeNs)
        return;
    // Only from the host's own window: focus gone to another application
    // (the host's window deactivated) stays there.
    if (inHostTopLevel(inputFocus()))
        setInputFocus();
}

xcb_window_t CX11Window::topLevelOf(xcb_window_t window) const
{
    xcb_connection_t* c = m_system.connection();
    // Bounded as watchAncestors is.
    for (int depth = 0; depth < 64; ++depth) {
        // A window gone meanwhile is no error of ours to log.
        xcb_generic_error_t* error = nullptr;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), &error);
        const xcb_window_t parent = tree ? tree->parent : xcb_window_t(XCB_NONE);
        const xcb_window_t root = tree ? tree->root : xcb_window_t(XCB_NONE);
        std::free(tree);
        std::free(error);
        if (parent == XCB_NONE)
            return XCB_NONE;
        if (parent == root)
            return window;
        window = parent;
    }
    return XCB_NONE;
}

void CX11Window::releaseKeyFocus()
{
    m_retakeArmed = false;
    if (m_closed || m_gone || !m_system.isUsable())
        return;
    if (inputFocus() != m_window)
        return;
    // The host's window gets its keys again, where it had them when still
    // there; else its window, or a top-level window's revert. At the
    // server's time, as it was taken: an event's time may be older.
    xcb_window_t to = m_kind == CWindowKind::embedded ? m_parent : xcb_window_t(XCB_INPUT_FOCUS_POINTER_ROOT);
    if (inHostTopLevel(m_focusBefore))
        to = m_focusBefore;
    xcb_set_input_focus(m_system.connection(), XCB_INPUT_FOCUS_PARENT, to, XCB_CURRENT_TIME);
}

CScreenPoint CX11Window::contentPointFromRoot(int32_t rootX, int32_t rootY) const
{
    const CScreenRect at = contentRectOnScreen();
    return {rootX / m_scale - at.x, rootY / m_scale - at.y};
}

bool CX11Window::deliver(const CRawInput& input)
{
    if (m_closed || !m_sink)
        return false;
    ++m_system.m_deliveries;
    return m_sink->onRawInput(input);
}

void CX11Window::markGone()
{
    if (m_gone)
        return;
    m_gone = true;
    m_invalid = {};
    m_surface->windowGone();
    m_system.windowDestroyed(m_window);
    CRawInput input;
    input.kind = CRawInputKind::closeRequest;
    deliver(input);
}

void CX11Window::connectionDropped()
{
    markGone();
    m_surface->connectionDropped();
}

void CX11Window::handleButton(const xcb_button_press_event_t& e, bool down)
{
    CRawInput input;
    input.position = {e.event_x / m_scale, e.event_y / m_scale};
    setModifiers(input, e.state);
    input.buttonsHeld = heldButtons(e.state);
    uint32_t bit = 0;
    switch (e.detail) {
    case 1: input.button = CMouseButton::left, bit = kButtonLeftBit; break;
    case 2: input.button = CMouseButton::middle, bit = kButtonMiddleBit; break;
    case 3: input.button = CMouseButton::right, bit = kButtonRightBit; break;
    case 4:
    case 5:
        if (!down)
            return;
        input.kind = CRawInputKind::wheel;
        input.wheelStep = e.detail == 4 ? 1 : -1;
        deliver(input);
        return;
    case 8: input.button = CMouseButton::extra1; break;
    case 9: input.button = CMouseButton::extra2; break;
    default: return; // 6, 7: horizontal steps; others have no meaning here
    }
    input.kind = CRawInputKind::button;
    input.down = down;
    input.buttonsHeld = down ? input.buttonsHeld | bit : input.buttonsHeld & ~bit;
    if (down) {
        const bool again = e.detail == m_lastButton && m_clicks > 0 && uint32_t(e.time - m_lastPressTime) <= kClickMs &&
                           std::abs(e.event_x - m_lastPressX) <= kClickPixels &&
                           std::abs(e.event_y - m_lastPressY) <= kClickPixels;
        m_clicks = again ? m_clicks + 1 : 1;
        m_lastButton = e.detail;
        m_lastPressTime = e.time;
        m_lastPressX = e.event_x;
        m_lastPressY = e.event_y;
    }
    input.clicks = e.detail == m_lastButton ? m_clicks : 1;
    deliver(input);
}

void CX11Window::handleClientMessage(const xcb_client_message_event_t& e)
{
    const CX11Atoms& atoms = m_system.atoms();
    if (e.format != 32)
        return;
    if (e.type == atoms.wmProtocols && e.data.data32[0] == atoms.wmDeleteWindow) {
        // The host owns an embedded window's life, not a window manager.
        if (m_kind == CWindowKind::embedded)
            return;
        CRawInput input;
        input.kind = CRawInputKind::closeRequest;
        deliver(input);
        return;
    }
    if (e.type != atoms.xembed || m_kind != CWindowKind::embedded)
        return;
    CRawInput input;
    switch (e.data.data32[1]) {
    case kXEmbedEmbeddedNotify:
        // The embedder names its window; without one the parent stands in.
        // Another window named is not our embedder: focus requests would go
        // to a stranger.
        if (e.data.data32[3] && e.data.data32[3] != m_parent)
            break;
        m_embedder = m_parent;
        break;
    case kXEmbedWindowActivate:
        m_active = true;
        input.kind = CRawInputKind::activate;
        deliver(input);
        break;
    case kXEmbedWindowDeactivate:
        m_active = false;
        input.kind = CRawInputKind::deactivate;
        deliver(input);
        break;
    case kXEmbedFocusIn: m_xembedFocus = true; break;
    case kXEmbedFocusOut: m_xembedFocus = false; break;
    default: break;
    }
}

void CX11Window::handleEvent(const xcb_generic_event_t& event)
{
    if (m_closed || m_gone)
        return;
    CRawInput input;
    switch (event.response_type & 0x7f) {
    case XCB_EXPOSE: {
        const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
        // Ours (sent by invalidate) carry no area: it was joined already.
        if (!(event.response_type & 0x80) && e.width && e.height)
            m_invalid = joinRects(m_invalid, {e.x / m_scale, e.y / m_scale, e.width / m_scale, e.height / m_scale});
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        const bool stale = m_configured && int16_t(uint16_t(e.sequence - m_configureSequence)) < 0;
        // Another client may size our window too: the pixels we keep are
        // bounded, whatever the server says.
        int32_t width = 0, height = 0;
        m_system.sizeFromServer(e.width, e.height, width, height);
        if (e.window != m_window || stale || width < 1 || height < 1 ||
            (width == pixels(m_frame.w) && height == pixels(m_frame.h)))
            break;
        // Sized by someone else (the host or a window manager).
        m_frame.w = width / m_scale;
        m_frame.h = height / m_scale;
        m_surface->resize(width, height, m_scale);
        m_invalid = joinRects(m_invalid, {0, 0, m_frame.w, m_frame.h});
        break;
    }
    case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == m_window)
            markGone();
        break;
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
        refreshShown();
        break;
    case XCB_REPARENT_NOTIFY:
        if (m_kind == CWindowKind::embedded)
            watchAncestors();
        break;
    case XCB_VISIBILITY_NOTIFY: {
        const bool was = isShown();
        // Only a viewable window hears it.
        m_viewable = true;
        m_obscured = reinterpret_cast<const xcb_visibility_notify_event_t&>(event).state ==
                     XCB_VISIBILITY_FULLY_OBSCURED;
        tellShown(was);
        break;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
        handleButton(reinterpret_cast<const xcb_button_press_event_t&>(event),
                     (event.response_type & 0x7f) == XCB_BUTTON_PRESS);
        break;
    case XCB_MOTION_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
        input.kind = CRawInputKind::move;
        input.position = {e.event_x / m_scale, e.event_y / m_scale};
        setModifiers(input, e.state);
        input.buttonsHeld = heldButtons(e.state);
        deliver(input);
        break;
    }
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_enter_notify_event_t&>(event);
        if (e.mode != XCB_NOTIFY_MODE_NORMAL || e.detail == XCB_NOTIFY_DETAIL_INFERIOR)
            break;
        input.kind = (event.response_type & 0x7f) == XCB_ENTER_NOTIFY ? CRawInputKind::enter : CRawInputKind::exit;
        input.position = {e.event_x / m_scale, e.event_y / m_scale};
        setModifiers(input, e.state);
        input.buttonsHeld = heldButtons(e.state);
        deliver(input);
        break;
    }
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
        const auto& e = reinterpret_cast<const xcb_key_press_event_t&>(event);
        input.kind = CRawInputKind::key;
        input.down = (event.response_type & 0x7f) == XCB_KEY_PRESS;
        setModifiers(input, e.state);
        input.buttonsHeld = heldButtons(e.state);
        input.position = {e.event_x / m_scale, e.event_y / m_scale};
        m_system.translateKey(e.detail, e.state, input);
        // A key without a special meaning or text (a dead key) is dropped.
        if (input.special == CSpecialKey::none && input.text.empty())
            break;
        std::vector<xcb_window_t> ancestors = m_ancestors;
        if (ancestors.empty())
            ancestors.push_back(m_parent);
        const bool embedded = m_kind == CWindowKind::embedded;
        CX11WindowSystem& system = m_system;
        // The editor may close this window as it takes the key: only copies below.
        if (!deliver(input) && embedded && !(event.response_type & 0x80)) {
            // A key no view takes is the host's, as if its window had it:
            // the nearest of its windows that hears keys gets it (a
            // toolkit's embedding window may hear none). Only the server's
            // keys go on, so no host that sends keys to us sees them back.
            const uint32_t mask = input.down ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
            const xcb_window_t to = keyListener(system.connection(), ancestors, mask);
            xcb_key_press_event_t forwarded = e;
            forwarded.event = to;
            forwarded.child = XCB_WINDOW_NONE;
            system.sendEvent(to, forwarded, mask);
        }
        break;
    }
    case XCB_CLIENT_MESSAGE:
        handleClientMessage(reinterpret_cast<const xcb_client_message_event_t&>(event));
        break;
    case XCB_FOCUS_OUT: handleFocusOut(reinterpret_cast<const xcb_focus_out_event_t&>(event)); break;
    default: break;
    }
}

} // namespace zel
