/*
 * Runs one XCB connection for a set of windows: it opens the connection when a window or query
 * first needs it, creates the X windows, reads the event stream and hands each event to the
 * window, clipboard or drop target it concerns. Events come from nextEvent, which drains m_pending
 * before the socket; waitForEvent and dispatchPending park events there. handle() routes an event
 * but leaves freeing it to the caller. m_windows maps X ids to windows it does not own, so code
 * that calls into sinks copies the ids and looks them up again. A lost connection ends its
 * windows, and the next connect() replaces it.
 */
#include "Platform/X11/CX11WindowSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <poll.h>
#include <xcb/randr.h>
#include <xcb/shm.h>

#include "Platform/CClipboardStore.h"
#include "Platform/CFileChooser.h"
#include "Platform/CNotices.h"
#include "Platform/X11/CX11Window.h"

namespace zel {

namespace {

// The largest side of an X window in pixels.
constexpr double kMaxXSide = 32767;
// Most monitors read from RandR.
constexpr int kMaxMonitors = 64;
// A dispatch pass runs about this long at most: a burst from another
// client never holds the host's GUI thread.
constexpr auto kPassBudget = std::chrono::milliseconds(4);

// What our own windows select. Structure notices bring configure, map, unmap, reparent and destroy
// events, and visibility changes tell when a window is fully obscured. An event kind left out here
// does not reach handle() for these windows, unless the server sends it unselected, as it does
// client messages and selection events.
constexpr uint32_t kEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS |
                                XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE |
                                XCB_EVENT_MASK_VISIBILITY_CHANGE;

// The shift of an 8-bit colour mask; -1 for any other mask.
int maskShift(uint32_t mask)
{
    // Tries shifts 0, 8, 16 and 24. Mask 0xff0000 matches at 16; a 5-bit mask such as 0xf800
    // matches none, and pixelFormatOf refuses the visual for it.
    for (int shift = 0; shift <= 24; shift += 8)
        if (mask == 0xffu << shift)
            return shift;
    return -1;
}

// The window an event is about; 0 for the others.
xcb_window_t eventWindow(const xcb_generic_event_t& event)
{
    // The top bit of the response type marks an event made with xcb_send_event, so it is masked
    // off before the kind is compared. For input events the field taken is the window that
    // reported the event, not the child under the pointer.
    switch (event.response_type & 0x7f) {
    case XCB_EXPOSE: return reinterpret_cast<const xcb_expose_event_t&>(event).window;
    case XCB_CONFIGURE_NOTIFY: return reinterpret_cast<const xcb_configure_notify_event_t&>(event).window;
    case XCB_DESTROY_NOTIFY: return reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: return reinterpret_cast<const xcb_button_press_event_t&>(event).event;
    case XCB_MOTION_NOTIFY: return reinterpret_cast<const xcb_motion_notify_event_t&>(event).event;
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: return reinterpret_cast<const xcb_enter_notify_event_t&>(event).event;
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: return reinterpret_cast<const xcb_key_press_event_t&>(event).event;
    case XCB_CLIENT_MESSAGE: return reinterpret_cast<const xcb_client_message_event_t&>(event).window;
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: return reinterpret_cast<const xcb_focus_in_event_t&>(event).event;
    // The window that selected them: ours, or an ancestor we watch.
    case XCB_MAP_NOTIFY: return reinterpret_cast<const xcb_map_notify_event_t&>(event).event;
    case XCB_UNMAP_NOTIFY: return reinterpret_cast<const xcb_unmap_notify_event_t&>(event).event;
    case XCB_REPARENT_NOTIFY: return reinterpret_cast<const xcb_reparent_notify_event_t&>(event).event;
    case XCB_VISIBILITY_NOTIFY: return reinterpret_cast<const xcb_visibility_notify_event_t&>(event).window;
    default: return 0;
    }
}

// The server time an event carries; 0 for events without one.
uint32_t eventTime(const xcb_generic_event_t& event)
{
    // Button, key, motion and crossing events share the layout up to their time field, so one cast
    // serves them. A property notice keeps its time elsewhere and needs its own type.
    switch (event.response_type & 0x7f) {
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_MOTION_NOTIFY:
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: return reinterpret_cast<const xcb_button_press_event_t&>(event).time;
    case XCB_PROPERTY_NOTIFY: return reinterpret_cast<const xcb_property_notify_event_t&>(event).time;
    default: return 0;
    }
}

// Events any client can send with xcb_send_event that only the server may
// give: geometry, destruction, mapping, focus and keyboard maps. Forged
// ones (the send-event bit set) are dropped.
bool onlyFromServer(uint8_t type)
{
    switch (type) {
    case XCB_CONFIGURE_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT:
    case XCB_KEYMAP_NOTIFY:
    case XCB_MAPPING_NOTIFY:
    case XCB_VISIBILITY_NOTIFY: return true;
    default: return false;
    }
}

// The common part of two rectangles. Without overlap the width or height is 0 rather than
// negative: spans 0 to 100 and 150 to 200 give x0 = 150 and x1 = 100, so the width is max(0, -50)
// = 0. screens() relies on that to recognise an empty result.
CScreenRect intersect(const CScreenRect& a, const CScreenRect& b)
{
    const double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const double x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}

} // namespace

// No connection is made here; connect() does that on first use, so a system can exist where there
// is no display.
CX11WindowSystem::CX11WindowSystem(std::string display) : m_display(std::move(display)), m_clipboard(*this), m_drop(*this)
{
}

CX11WindowSystem::~CX11WindowSystem() { disconnect(); }

// Tests the rounded pixel size, the same rounding makeWindow uses for the real window. A side of
// 0.4 rounds to 0 and fails, since X refuses empty windows; 32767.4 rounds to 32767 and still
// fits.
bool CX11WindowSystem::fitsX(double w, double h)
{
    return std::lround(w) >= 1 && std::lround(h) >= 1 && std::lround(w) <= kMaxXSide && std::lround(h) <= kMaxXSide;
}

// An XCB connection that has failed stays failed until it is disconnected, so false with
// m_connection set means lost for good, not a passing state.
bool CX11WindowSystem::isUsable() const { return m_connection && !xcb_connection_has_error(m_connection); }

void CX11WindowSystem::log(const std::string& line) const { CNotices::write("X11: " + line); }

// Finds the root visual in the screen's depth lists, then the bits a pixel the server uses for
// images of that depth, and leaves the verdict to pixelFormatOf. Depth and bits a pixel are
// separate facts: depth 24 is accepted only when its pixels take 32 bits. On success m_format and
// m_visual are what makeWindow creates windows with.
bool CX11WindowSystem::checkVisual(const xcb_setup_t* setup, const xcb_screen_t* screen, CWindowStatus& status)
{
    const xcb_visualtype_t* visual = nullptr;
    uint8_t depth = 0;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual) {
                visual = v.data;
                depth = d.data->depth;
                break;
            }
    // Stays 0 when the server lists no pixmap format for the depth, which pixelFormatOf then
    // refuses.
    uint8_t bitsPerPixel = 0;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth)
            bitsPerPixel = f.data->bits_per_pixel;
    if (!visual) {
        status = {kWindowSystemError, "the X display's root visual is not listed by its screen"};
        return false;
    }
    status = pixelFormatOf(visual->_class, depth, bitsPerPixel, visual->red_mask, visual->green_mask,
                           visual->blue_mask, setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST, m_format);
    m_visual = visual->visual_id;
    return status.ok();
}

// Decides from plain numbers, without a connection, whether pixels can be shown. It needs
// TrueColor, 32 bits a pixel and three different 8-bit channels. Masks 0xff0000, 0xff00 and 0xff
// become shifts 16, 8 and 0. The format is written only on success, so a refusal leaves the
// caller's old value.
CWindowStatus CX11WindowSystem::pixelFormatOf(uint8_t visualClass, uint8_t depth, uint8_t bitsPerPixel,
                                              uint32_t redMask, uint32_t greenMask, uint32_t blueMask, bool msbFirst,
                                              CX11PixelFormat& format)
{
    const int r = maskShift(redMask), g = maskShift(greenMask), b = maskShift(blueMask);
    if (visualClass != XCB_VISUAL_CLASS_TRUE_COLOR || (depth != 24 && depth != 32) || bitsPerPixel != 32 || r < 0 ||
        g < 0 || b < 0 || r == g || g == b || r == b)
        return {kWindowSystemError, "the X display's visual is not 24- or 32-bit TrueColor (class " +
                                        std::to_string(visualClass) + ", depth " + std::to_string(depth) + ", " +
                                        std::to_string(bitsPerPixel) +
                                        " bits a pixel): the editor cannot show its pixels"};
    format = {depth, uint8_t(r), uint8_t(g), uint8_t(b), msbFirst};
    return {};
}

// Logs a refusal unless it repeats the last one logged. connect() clears the remembered reason on
// success, so the same failure after a working connection is logged again.
void CX11WindowSystem::logRefusal(const CWindowStatus& status)
{
    // A host may ask again at every open, and every query connects.
    if (status.reason == m_refusalLogged)
        return;
    m_refusalLogged = status.reason;
    log(status.reason);
}

// Opens the display, or returns true at once when a usable connection exists, which makes it cheap
// to call before each use. The new connection stays in a local until the screen, visual and atoms
// have passed; a failure before that closes it and leaves m_connection null, so no half-made
// connection is seen elsewhere.
bool CX11WindowSystem::connect(CWindowStatus& status)
{
    if (m_connection) {
        if (isUsable())
            return true;
        // Lost: its windows are gone; a new connection serves new ones.
        disconnect();
    }
    // A refusal holds for this attempt only: the display may be back (or
    // another named) by the next window.
    const char* name = m_display.empty() ? std::getenv("DISPLAY") : m_display.c_str();
    if (!name || !*name) {
        status = {kWindowSystemError, "no X display: DISPLAY is not set (a Wayland session needs XWayland)"};
        logRefusal(status);
        return false;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(name, &screenNumber);
    // xcb_connect returns an object even on failure, so the error has to be asked for, and the
    // failed object still has to be disconnected to be released.
    if (int error = xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        status = {kWindowSystemError,
                  "cannot open the X display '" + std::string(name) + "' (XCB error " + std::to_string(error) + ")"};
        logRefusal(status);
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = nullptr;
    // Counts screenNumber down to reach the screen the display name chose: for ":0.1" it starts at
    // 1, passes the first root and stops at the second. If the list ends first, screen stays null
    // and the connection is refused.
    for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it), --screenNumber)
        if (screenNumber == 0) {
            screen = it.data;
            break;
        }
    // The order matters: checkVisual dereferences the screen, so the null test comes first.
    // checkVisual fills in its own reason; the general text below serves the other two failures,
    // which leave the status ok.
    if (!screen || !checkVisual(setup, screen, status) || !m_atoms.intern(c)) {
        if (status.ok())
            status = {kWindowSystemError, "the X display '" + std::string(name) + "' has no usable screen"};
        xcb_disconnect(c);
        logRefusal(status);
        return false;
    }
    m_connection = c;
    m_refusalLogged.clear();
    m_clipboard.bindToThisThread();
    m_root = screen->root;
    m_rootWidth = screen->width_in_pixels;
    m_rootHeight = screen->height_in_pixels;
    m_colormap = screen->default_colormap;
    // XCB gives the limit in units of four bytes, hence the factor.
    m_maxRequestBytes = size_t(xcb_get_maximum_request_length(c)) * 4;
    // Extension replies from xcb_get_extension_data belong to the connection and must not be
    // freed, unlike the version reply below.
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    m_shmOffered = shm && shm->present;
    // Extension events have no fixed numbers; the server assigns the first one per connection, so
    // the completion's code is worked out anew here. 0 means there is none.
    m_shmCompletion = m_shmOffered ? uint8_t(shm->first_event + XCB_SHM_COMPLETION) : 0;
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (randr && randr->present) {
        xcb_randr_query_version_reply_t* version =
            xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr);
        // Monitor lists came with RandR 1.5. Version 1.4 gives false, and screens() then falls
        // back to the root's size; 1.5 and 2.0 give true.
        m_randr = version && (version->major_version > 1 || version->minor_version >= 5);
        std::free(version);
    }
    if (!m_keyboard.load(c))
        log("the server offers no XKB keyboard: keys carry no text");
    m_helper = xcb_generate_id(c);
    const uint32_t helperMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // X demands depth 0 and border 0 for an input-only window. Selecting property changes on it
    // means a property written there comes back as a notice with a server time, which handle()
    // stores in m_lastTime.
    xcb_create_window(c, 0, m_helper, m_root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &helperMask);
    xcb_flush(c);
    return true;
}

// Lets const queries open the connection lazily. The status is dropped, but connect() has logged a
// refusal by then, and the callers fall back to default values.
bool CX11WindowSystem::ensureConnected() const
{
    CWindowStatus status;
    return const_cast<CX11WindowSystem*>(this)->connect(status);
}

// Tears the connection down in a fixed order. Sinks hear the end while m_connection and the window
// map still exist; then the remaining windows, the clipboard and the drop target give up their
// ids, and the connection is closed last. Closing it earlier would leave those steps with a
// dangling pointer. The resets at the end let connect() start afresh, with a new loss reported
// again.
void CX11WindowSystem::disconnect()
{
    if (m_linked) {
        CClipboardStore::general().setLink(nullptr);
        m_linked = false;
    }
    for (xcb_generic_event_t* event : m_pending)
        std::free(event);
    m_pending.clear();
    if (!m_connection)
        return;
    if (isUsable()) {
        if (m_blankCursor)
            xcb_free_cursor(m_connection, m_blankCursor);
        xcb_destroy_window(m_connection, m_helper);
        xcb_flush(m_connection);
    }
    // Windows still open are gone with it and keep no ids of it: a later
    // connection may hand out the same.
    endWindows();
    // Runs over the windows that are still registered after the sinks were told, since a sink may
    // have closed some of them.
    for (const auto& [id, window] : m_windows)
        window->connectionDropped();
    m_windows.clear();
    m_goneIds.clear();
    m_clipboard.connectionDropped();
    m_drop.connectionDropped();
    xcb_disconnect(m_connection);
    m_connection = nullptr;
    m_blankCursor = 0;
    m_helper = 0;
    m_lostReported = false;
    m_keymapStale = false;
}

int CX11WindowSystem::eventDescriptor() const
{
    // A lost connection's descriptor is always readable: a run loop that
    // watched it would spin.
    return isUsable() ? xcb_get_file_descriptor(m_connection) : -1;
}

void CX11WindowSystem::putPending()
{
    for (const auto& [id, window] : m_windows)
        window->drawSurface().putPending();
}

// Surfaces hand over their waiting puts first, so that those requests are among the ones xcb_flush
// sends.
void CX11WindowSystem::flush()
{
    putPending();
    if (isUsable())
        xcb_flush(m_connection);
}

// Like flush(), but returns only after the server has dealt with the requests. Waiting for the
// reply sends the buffer, so no separate flush is needed.
void CX11WindowSystem::sync()
{
    putPending();
    roundTrip();
}

// The server handles a client's requests in order, so a reply to this small query means the
// earlier ones are done. Its content is not used, and freeing a null reply after a failure does
// nothing.
void CX11WindowSystem::roundTrip()
{
    if (!isUsable())
        return;
    ++m_roundTrips;
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

// The test for 0 comes first because m_shmCompletion is 0 without MIT-SHM, and 0 is also the
// response type of an error.
bool CX11WindowSystem::isShmCompletion(const xcb_generic_event_t& event) const
{
    // Only the server knows when it has read a segment: a forged one (the
    // send-event bit set) is no completion.
    return m_shmCompletion && event.response_type == m_shmCompletion;
}

// Sets both scales: m_scale, which new windows are made with, and m_desktopScale, which converts
// screen and pointer positions.
void CX11WindowSystem::setDefaultScale(double scale)
{
    m_scale = usableScale(scale);
    m_desktopScale = m_scale;
}

// Logs before clearing the flag, so further refusals on this connection stay quiet. connect()
// reads the server's offer again for a new connection.
void CX11WindowSystem::refuseSharedMemory(const std::string& reason)
{
    if (m_shmOffered)
        log("MIT-SHM is not used: " + reason);
    m_shmOffered = false;
}

// xcb_send_event reads 32 bytes whatever the event's type. A shorter struct is copied into a
// zeroed buffer, so the call does not read past its end or send stray memory.
void CX11WindowSystem::sendRawEvent(xcb_window_t to, const void* event, size_t size, uint32_t mask)
{
    char raw[32] = {};
    std::memcpy(raw, event, std::min(size, sizeof raw));
    xcb_send_event(m_connection, 0, to, mask, raw);
}

// The receiving window and the window the message is about are separate, as when a root window is
// told something about one of ours.
void CX11WindowSystem::sendMessage(xcb_window_t to, xcb_window_t about, xcb_atom_t type,
                                   const std::array<uint32_t, 5>& data, uint32_t mask)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = about;
    message.type = type;
    std::memcpy(message.data.data32, data.data(), sizeof message.data.data32);
    sendEvent(to, message, mask);
}

// The stale keymap is reloaded first, so that a key pressed right after a layout change is read
// with the new layout.
void CX11WindowSystem::translateKey(uint8_t keycode, uint16_t state, CRawInput& input)
{
    reloadKeymapIfStale();
    m_keyboard.translate(keycode, state, input);
}

// Does the reload that handle() merely noted. The flag stays set while the connection is unusable,
// and is cleared before loading so that one notice costs one attempt.
void CX11WindowSystem::reloadKeymapIfStale()
{
    if (!m_keymapStale || !isUsable())
        return;
    m_keymapStale = false;
    m_keyboard.load(m_connection);
}

// Limits a size reported by the server to kMaxWindowSide and the root's size, and returns whether
// it was left unchanged. On a root 1920 pixels wide, a width of 5000 comes out as 1920 or less and
// the result is false. The inner maximum keeps a root side of 0 from forcing the limit to 0.
bool CX11WindowSystem::sizeFromServer(uint16_t width, uint16_t height, int32_t& outWidth, int32_t& outHeight) const
{
    const auto bound = [](uint16_t side, uint16_t screen) {
        return std::min<int32_t>({side, int32_t(kMaxWindowSide), std::max<int32_t>(screen, 1)});
    };
    outWidth = bound(width, m_rootWidth);
    outHeight = bound(height, m_rootHeight);
    return outWidth == width && outHeight == height;
}

// Also serves as the test for whether a window is still registered after a sink was called: null
// means it went away meanwhile.
CX11Window* CX11WindowSystem::windowById(xcb_window_t id) const
{
    const auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : it->second;
}

// Compares the pointer as well as the id, so a window cannot remove another one registered under
// the same number. When the last window leaves, the clipboard store loses its link to this
// display.
void CX11WindowSystem::forget(CX11Window* window)
{
    const auto it = m_windows.find(window->id());
    if (it != m_windows.end() && it->second == window)
        m_windows.erase(it);
    if (m_windows.empty() && m_linked) {
        CClipboardStore::general().setLink(nullptr);
        m_linked = false;
    }
}

// Remembers the 64 most recent destroyed ids, newest first and without duplicates, so that
// handle() can tell errors from requests that crossed a destruction from real ones.
void CX11WindowSystem::windowDestroyed(xcb_window_t id)
{
    if (isKnownGone(id))
        return;
    m_goneIds.push_front(id);
    if (m_goneIds.size() > 64)
        m_goneIds.pop_back();
}

// Ids can be reused by the server's clients, so one that is watched again must leave the list;
// otherwise errors about the new window would be taken for late ones and not logged.
void CX11WindowSystem::windowWatched(xcb_window_t id)
{
    m_goneIds.erase(std::remove(m_goneIds.begin(), m_goneIds.end(), id), m_goneIds.end());
}

bool CX11WindowSystem::isKnownGone(xcb_window_t id) const
{
    return std::find(m_goneIds.begin(), m_goneIds.end(), id) != m_goneIds.end();
}

// The common part of both create functions. Arguments are checked before connecting, so a bad size
// opens no connection. The X window is then created and confirmed by the server, and only after
// that is the object made and registered. m_windows holds a plain pointer; the caller owns the
// window, and forget() takes the pointer out.
std::unique_ptr<CX11Window> CX11WindowSystem::makeWindow(xcb_window_t parent, const CScreenRect& frame,
                                                         CWindowKind kind, bool overrideRedirect,
                                                         CRawInputSink* sink, CWindowStatus& status)
{
    status = checkNewWindow(frame.w, frame.h, sink);
    if (!status.ok())
        return nullptr;
    if (!fitsX(frame.w * m_scale, frame.h * m_scale)) {
        status = {kWindowBadSize, "window size " + std::to_string(frame.w) + " x " + std::to_string(frame.h) +
                                      " at scale " + std::to_string(m_scale) +
                                      " is larger than X windows may be (32767 pixels a side)"};
        return nullptr;
    }
    if (!connect(status))
        return nullptr;
    xcb_connection_t* c = m_connection;
    const xcb_window_t id = xcb_generate_id(c);
    // Converts points to pixels and clamps to the 16 bits X has for positions. 10.4 points at
    // scale 1.5 are 15.6, so 16 pixels; without the clamp a far position would wrap to the other
    // side.
    const auto px = [&](double v) { return int16_t(std::clamp(std::lround(v * m_scale), -32768L, 32767L)); };
    const auto w = uint16_t(std::lround(frame.w * m_scale)), h = uint16_t(std::lround(frame.h * m_scale));
    // Values in the order of their mask bits.
    uint32_t values[6];
    // Border pixel and colormap are given explicitly because a host's window may have another
    // depth or visual than ours. X's default copies both from the parent and fails with a match
    // error when they differ. The array's six places are just enough for an override-redirect
    // window made while the cursor is hidden.
    uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL;
    int n = 0;
    values[n++] = 0;
    values[n++] = 0;
    if (overrideRedirect) {
        mask |= XCB_CW_OVERRIDE_REDIRECT;
        values[n++] = 1;
    }
    mask |= XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
    values[n++] = kEventMask;
    values[n++] = m_colormap;
    if (m_cursorHidden && m_blankCursor) {
        mask |= XCB_CW_CURSOR;
        values[n++] = m_blankCursor;
    }
    const bool embedded = kind == CWindowKind::embedded;
    const int16_t x = embedded ? 0 : px(frame.x), y = embedded ? 0 : px(frame.y);
    // The checked form waits for the server's answer. The parent id comes from the host and may be
    // stale, and an unchecked request would report that later as a stray error event, after the
    // window had been returned as good.
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_create_window_checked(c, m_format.depth, id, parent, x, y, w, h, 0,
                                                       XCB_WINDOW_CLASS_INPUT_OUTPUT, m_visual, mask, values));
    if (error) {
        const int code = error->error_code;
        std::free(error);
        status = {kWindowSystemError,
                  code == XCB_WINDOW ? "the host's window 0x" + [&] {
                      char hex[16];
                      std::snprintf(hex, sizeof hex, "%x", parent);
                      return std::string(hex);
                  }() + " does not exist"
                                     : "the X server refused the window (error " + std::to_string(code) + ")"};
        log(status.reason);
        return nullptr;
    }
    const uint32_t xdndVersion = CX11DropTarget::kVersion;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, m_atoms.xdndAware, XCB_ATOM_ATOM, 32, 1, &xdndVersion);
    auto window = std::make_unique<CX11Window>(*this, id, kind, parent, frame, sink, m_scale);
    m_desktopScale = m_scale;
    m_windows[id] = window.get();
    // The first registered window links the clipboard store to this display; forget() and
    // disconnect() undo it.
    if (!m_linked) {
        CClipboardStore::general().setLink(&m_clipboard);
        m_linked = true;
    }
    return window;
}

std::unique_ptr<CNativeWindow> CX11WindowSystem::createEmbedded(uint64_t parent, double width, double height,
                                                                CRawInputSink* sink, CWindowStatus& status)
{
    // X ids have 32 bits while the host passes 64. A larger value has to be refused here, because
    // the cast below would cut it down to the id of some unrelated window.
    if (parent == 0 || parent > UINT32_MAX) {
        status = {kWindowNoParent, parent ? "the host's window id is not an X window" : "no parent window to embed in"};
        return nullptr;
    }
    auto window = makeWindow(xcb_window_t(parent), {0, 0, width, height}, CWindowKind::embedded, false, sink, status);
    if (!window)
        return nullptr;
    // XEMBED version 0, mapped: the embedder may show it at once.
    const uint32_t info[] = {0, 1};
    // The property is written before the window is mapped, so an embedder that reacts to the map
    // finds it in place. Its type is the same atom as its name, as XEMBED defines it.
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window->id(), m_atoms.xembedInfo, m_atoms.xembedInfo,
                        32, 2, info);
    xcb_map_window(m_connection, window->id());
    // A host may open the editor in a window it does not show yet.
    window->watchAncestors();
    xcb_flush(m_connection);
    return window;
}

// Makes a window on the root and, unless the window manager is bypassed, describes it through
// properties. Nothing here sends a map request, so the hints are in place before the window is
// first shown.
std::unique_ptr<CNativeWindow> CX11WindowSystem::createTopLevel(const CScreenRect& frame, CWindowKind kind,
                                                                CNativeWindow* owner, CRawInputSink* sink,
                                                                CWindowStatus& status)
{
    if (kind == CWindowKind::embedded) {
        status = {kWindowNoParent, "an embedded window needs a parent window"};
        return nullptr;
    }
    // Rounding a NaN or an infinity to an integer has no defined result, so such positions stop
    // here.
    if (!std::isfinite(frame.x) || !std::isfinite(frame.y)) {
        status = {kWindowBadSize, "the window's position is not finite"};
        return nullptr;
    }
    // makeWindow connects too, but m_root is passed to it by value and must already be the root of
    // a live connection.
    if (!connect(status))
        return nullptr;
    // Popups and auxiliary windows bypass the window manager, so the protocols, type and size
    // hints below would have no reader and are skipped.
    const bool overrideRedirect = kind == CWindowKind::popup || kind == CWindowKind::auxiliary;
    auto window = makeWindow(m_root, frame, kind, overrideRedirect, sink, status);
    if (!window)
        return nullptr;
    xcb_connection_t* c = m_connection;
    const xcb_window_t id = window->id();
    if (!overrideRedirect) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, m_atoms.wmProtocols, XCB_ATOM_ATOM, 32, 1,
                            &m_atoms.wmDeleteWindow);
        const xcb_atom_t type = kind == CWindowKind::main    ? m_atoms.netWmWindowTypeNormal
                                : kind == CWindowKind::child ? m_atoms.netWmWindowTypeUtility
                                                             : m_atoms.netWmWindowTypeDialog;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, m_atoms.netWmWindowType, XCB_ATOM_ATOM, 32, 1, &type);
        if (kind == CWindowKind::modal)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, m_atoms.netWmState, XCB_ATOM_ATOM, 32, 1,
                                &m_atoms.netWmStateModal);
        // A null owner, or one of another window class, makes the cast null, and the window simply
        // gets no transient-for hint. A main window gets none even with an owner.
        if (auto* x11Owner = dynamic_cast<CX11Window*>(owner); x11Owner && kind != CWindowKind::main) {
            const xcb_window_t ownerId = x11Owner->id();
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                                &ownerId);
        }
        // Placed where asked: user-given position and size.
        uint32_t hints[18] = {};
        // The WM_SIZE_HINTS flags for position and size, both as given by the user and as given by
        // the program. Window managers commonly ignore a program's position but respect a user's.
        hints[0] = 1 | 2 | 4 | 8;
        // Passing through int32_t keeps negative positions in two's complement: -10 points at
        // scale 2 are stored as the bit pattern of -20, which a reader takes back as signed.
        hints[1] = uint32_t(int32_t(std::lround(frame.x * m_scale)));
        hints[2] = uint32_t(int32_t(std::lround(frame.y * m_scale)));
        hints[3] = uint32_t(std::lround(frame.w * m_scale));
        hints[4] = uint32_t(std::lround(frame.h * m_scale));
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                            hints);
    }
    xcb_flush(c);
    return window;
}

CScreenPoint CX11WindowSystem::pointerPosition() const { return deviceState().pointer; }

// Asks the server at each call, so it costs a round trip but does not depend on which events have
// been handled. Without a connection or reply the state keeps its defaults. A root x of 300 at
// desktop scale 2 gives 150 points.
CDeviceState CX11WindowSystem::deviceState() const
{
    CDeviceState state;
    if (!ensureConnected())
        return state;
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
    if (!reply)
        return state;
    state.pointer = {reply->root_x / m_desktopScale, reply->root_y / m_desktopScale};
    const uint16_t mask = reply->mask;
    state.buttons = (mask & XCB_BUTTON_MASK_1 ? kButtonLeftBit : 0) | (mask & XCB_BUTTON_MASK_2 ? kButtonMiddleBit : 0) |
                    (mask & XCB_BUTTON_MASK_3 ? kButtonRightBit : 0);
    state.shift = mask & XCB_MOD_MASK_SHIFT;
    state.control = mask & XCB_MOD_MASK_CONTROL;
    // X has no modifier named Alt; the first modifier, Mod1, is where it sits by convention.
    state.alt = mask & XCB_MOD_MASK_1;
    std::free(reply);
    return state;
}

// The inverse of the conversion in deviceState(): points times the desktop scale, rounded and
// clamped to 16 bits. The flush sends the request now, without waiting for the next pass.
void CX11WindowSystem::warpPointer(const CScreenPoint& to)
{
    if (!ensureConnected() || !std::isfinite(to.x) || !std::isfinite(to.y))
        return;
    const auto x = int16_t(std::clamp(std::lround(to.x * m_desktopScale), -32768L, 32767L));
    const auto y = int16_t(std::clamp(std::lround(to.y * m_desktopScale), -32768L, 32767L));
    xcb_warp_pointer(m_connection, XCB_WINDOW_NONE, m_root, 0, 0, 0, 0, x, y);
    xcb_flush(m_connection);
}

// Changes the cursor of the open windows; makeWindow reads m_cursorHidden for later ones. The
// blank cursor is made once per connection and kept until disconnect() frees it.
void CX11WindowSystem::setCursorHidden(bool hidden)
{
    m_cursorHidden = hidden;
    if (!ensureConnected())
        return;
    xcb_connection_t* c = m_connection;
    if (hidden && !m_blankCursor) {
        // A 1 x 1 cursor whose only pixel is outside its mask.
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, 1, pixmap, m_root, 1, 1);
        const xcb_gcontext_t gc = xcb_generate_id(c);
        const uint32_t zero = 0;
        xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &zero);
        const xcb_rectangle_t all{0, 0, 1, 1};
        // A new pixmap's content is undefined, so its pixel is cleared first. The same pixmap then
        // serves as source and mask; with a mask bit of 0 nothing is drawn. It can be freed once
        // the cursor has been created from it.
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);
        xcb_free_gc(c, gc);
        m_blankCursor = xcb_generate_id(c);
        xcb_create_cursor(c, m_blankCursor, pixmap, pixmap, 0, 0, 0, 0, 0, 0, 0, 0);
        xcb_free_pixmap(c, pixmap);
    }
    // With no cursor of its own a window shows its parent's, so unhiding gives an embedded window
    // the host's cursor.
    const uint32_t cursor = hidden ? m_blankCursor : uint32_t(XCB_CURSOR_NONE);
    // The id of a window that X has destroyed would only bring back an error, so gone windows are
    // skipped.
    for (const auto& [id, window] : m_windows)
        if (!window->isGone())
            xcb_change_window_attributes(c, id, XCB_CW_CURSOR, &cursor);
    xcb_flush(c);
}

// Lists the monitors in points, the primary one first. The list has at least one entry in each
// case: RandR's monitors, else the root as a single screen, else a fixed size. mainDisplayBounds()
// takes the first entry without a test and depends on this.
std::vector<CScreenInfo> CX11WindowSystem::screens() const
{
    std::vector<CScreenInfo> out;
    if (!ensureConnected())
        return {CScreenInfo{{0, 0, 1440, 900}, {0, 0, 1440, 900}, m_desktopScale}};
    xcb_connection_t* c = m_connection;
    const double s = m_desktopScale;
    if (m_randr) {
        xcb_randr_get_monitors_reply_t* reply =
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, m_root, 1), nullptr);
        if (reply) {
            // Counts the monitors read, including empty ones that are skipped, so the loop ends
            // after kMaxMonitors whatever the reply claims.
            int count = 0;
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem && count < kMaxMonitors;
                 xcb_randr_monitor_info_next(&it), ++count) {
                const xcb_randr_monitor_info_t& m = *it.data;
                if (!m.width || !m.height)
                    continue;
                const CScreenRect frame{m.x / s, m.y / s, m.width / s, m.height / s};
                const CScreenInfo info{frame, frame, s};
                if (m.primary)
                    out.insert(out.begin(), info);
                else
                    out.push_back(info);
            }
            std::free(reply);
        }
    }
    if (out.empty()) {
        xcb_get_geometry_reply_t* root = xcb_get_geometry_reply(c, xcb_get_geometry(c, m_root), nullptr);
        const CScreenRect frame = root ? CScreenRect{0, 0, root->width / s, root->height / s} : CScreenRect{0, 0, 1440, 900};
        std::free(root);
        out.push_back({frame, frame, s});
    }
    // The desktop's work area (of its first desktop), when one is set.
    xcb_get_property_reply_t* area = xcb_get_property_reply(
        c, xcb_get_property(c, 0, m_root, m_atoms.netWorkarea, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    if (area && area->format == 32 && xcb_get_property_value_length(area) >= 16) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(area));
        // Position values are read as signed, sizes as unsigned. At scale 1, a work area of 0, 30,
        // 3840 x 1050 over two 1920 x 1080 monitors side by side leaves each a visible part of
        // 1920 x 1050 starting at y = 30. A monitor outside the area keeps its whole frame.
        const CScreenRect work{int32_t(v[0]) / s, int32_t(v[1]) / s, v[2] / s, v[3] / s};
        for (CScreenInfo& screen : out) {
            const CScreenRect visible = intersect(screen.frame, work);
            if (visible.w > 0 && visible.h > 0)
                screen.visibleFrame = visible;
        }
    }
    std::free(area);
    return out;
}

CScreenRect CX11WindowSystem::mainDisplayBounds() const { return screens().front().frame; }

void CX11WindowSystem::runFileDialog(const CFileChooserRequest& request, CFileDialogDone done)
{
    CFileChooser::run(request, std::move(done));
}

void CX11WindowSystem::logError(const xcb_generic_error_t& error) const
{
    log("X error " + std::to_string(error.error_code) + " on request " + std::to_string(error.major_code) + "." +
        std::to_string(error.minor_code) + " (resource 0x" + [&] {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%x", error.resource_id);
            return std::string(hex);
        }() + ")");
}

// Reports a loss once per connection, though several passes may notice it. The dead connection
// object is kept, because callers further up the stack may still use it; the next connect() or a
// disconnect() frees it.
void CX11WindowSystem::connectionLost()
{
    if (m_lostReported)
        return;
    m_lostReported = true;
    log("the connection to the X display was lost; the editor's windows are gone");
    endWindows();
}

// Tells the open windows that they are gone, for a lost connection as well as a deliberate
// disconnect. It does not clear m_windows itself.
void CX11WindowSystem::endWindows()
{
    // Ids: sinks may close windows as they hear it.
    std::vector<xcb_window_t> ids;
    for (const auto& [id, window] : m_windows)
        ids.push_back(id);
    for (xcb_window_t id : ids)
        if (CX11Window* window = windowById(id))
            window->markGone();
}

// Parked events were read from the connection before whatever is still in it, so they go first and
// the server's order is kept. They are handed out even after the connection is lost. The caller
// frees the result.
xcb_generic_event_t* CX11WindowSystem::nextEvent()
{
    if (!m_pending.empty()) {
        xcb_generic_event_t* event = m_pending.front();
        m_pending.pop_front();
        return event;
    }
    return isUsable() ? xcb_poll_for_event(m_connection) : nullptr;
}

// Sorts one event by a chain of tests whose order matters: errors first, as they are no events;
// then forged notices, before they can change state; then shared-memory completions, whose number
// is not a constant the switch could name; then selections, which belong to no window here; and
// last the events of a window.
void CX11WindowSystem::handle(xcb_generic_event_t* event)
{
    const uint8_t type = event->response_type & 0x7f;
    if (type == 0) {
        const auto& error = *reinterpret_cast<xcb_generic_error_t*>(event);
        // A request sent before we learned of a window's destruction fails with a window or
        // drawable error. That is expected for a recently destroyed id and is not logged.
        const bool crossed =
            (error.error_code == XCB_WINDOW || error.error_code == XCB_DRAWABLE) && isKnownGone(error.resource_id);
        if (!crossed)
            logError(error);
        return;
    }
    if ((event->response_type & 0x80) && onlyFromServer(type))
        return;
    if (isShmCompletion(*event)) {
        const auto& done = *reinterpret_cast<const xcb_shm_completion_event_t*>(event);
        // The window may have been closed while the server was still reading its segment; the
        // completion is then dropped.
        if (CX11Window* window = windowById(done.drawable))
            window->drawSurface().putCompleted(done.sequence);
        return;
    }
    // Events without a time give 0 and must not overwrite the last real server time.
    if (const uint32_t time = eventTime(*event))
        m_lastTime = time;
    switch (type) {
    case XCB_SELECTION_REQUEST:
        m_clipboard.handleRequest(*reinterpret_cast<xcb_selection_request_event_t*>(event));
        return;
    case XCB_SELECTION_CLEAR:
        m_clipboard.handleClear(*reinterpret_cast<xcb_selection_clear_event_t*>(event));
        return;
    case XCB_SELECTION_NOTIFY:
        m_drop.handleSelectionNotify(*reinterpret_cast<xcb_selection_notify_event_t*>(event));
        return;
    case XCB_MAPPING_NOTIFY:
        // Read again once, when a key or the pass's end needs it: a burst
        // of notices costs one reload.
        if (reinterpret_cast<xcb_mapping_notify_event_t*>(event)->request == XCB_MAPPING_KEYBOARD)
            m_keymapStale = true;
        return;
    default: break;
    }
    const xcb_window_t about = eventWindow(*event);
    CX11Window* window = windowById(about);
    if (!window) {
        // A host's window around ours was mapped, unmapped, moved elsewhere
        // or destroyed: no request goes to it once it is gone.
        const bool destroyed = type == XCB_DESTROY_NOTIFY;
        if (about && (destroyed || type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY || type == XCB_REPARENT_NOTIFY)) {
            if (destroyed)
                windowDestroyed(about);
            // Each window is told, and decides for itself whether the id is one of its ancestors.
            // The ids are copied because a window may tell its sink that it was hidden or shown,
            // and the sink may close windows in response.
            std::vector<xcb_window_t> ids;
            for (const auto& [id, w] : m_windows)
                ids.push_back(id);
            for (xcb_window_t id : ids)
                if (CX11Window* w = windowById(id))
                    destroyed ? w->ancestorDestroyed(about) : w->ancestorChanged(about, type == XCB_REPARENT_NOTIFY);
        }
        return;
    }
    // The drop target sees client messages first; those it does not take go on to the window,
    // which handles the window manager's and the embedder's.
    if (type == XCB_CLIENT_MESSAGE &&
        m_drop.handleMessage(*window, *reinterpret_cast<xcb_client_message_event_t*>(event)))
        return;
    window->handleEvent(*event);
}

// Delivers at most one gathered expose per window and returns whether there was one. m_delivering
// is true for the duration.
bool CX11WindowSystem::deliverExposes()
{
    bool delivered = false;
    // Restored, not cleared: a sink may pump a nested pass.
    struct Delivering {
        bool& flag;
        const bool was;
        // std::exchange sets the flag and keeps its former value, so the end of a nested pass puts
        // back true for the outer pass that is still running.
        explicit Delivering(bool& f) : flag(f), was(std::exchange(f, true)) {}
        ~Delivering() { flag = was; }
    } delivering(m_delivering);
    // Ids: a sink may open or close windows.
    std::vector<xcb_window_t> ids;
    for (const auto& [id, window] : m_windows)
        ids.push_back(id);
    // deliverExpose() stands on the left of the "or" so that it runs for each window, even after
    // an earlier one has delivered.
    for (xcb_window_t id : ids)
        if (CX11Window* window = windowById(id))
            delivered = window->deliverExpose() || delivered;
    return delivered;
}

// One pass of the run loop: take finished segments, handle a bounded number of events, reload the
// keymap if needed, paint, claim the clipboard, send. Painting comes after the events, so a burst
// of exposes or input costs one repaint per window, and the flush comes last so that it carries
// the paint's requests.
void CX11WindowSystem::dispatchPending()
{
    if (!m_connection)
        return;
    // The last frames' segments are free before this pass paints, and what
    // a round trip reads along is handled in it.
    for (const auto& [id, window] : m_windows)
        window->drawSurface().takeCompletion();
    const auto deadline = std::chrono::steady_clock::now() + kPassBudget;
    // Two limits end the loop, a count and the time budget. The time is tested after an event is
    // handled, so even a slow pass makes progress by at least one event.
    for (int handled = 0; handled < kMaxEventsAPass; ++handled) {
        xcb_generic_event_t* event = nextEvent();
        if (!event)
            break;
        handle(event);
        std::free(event);
        if (std::chrono::steady_clock::now() >= deadline)
            break;
    }
    if (!isUsable())
        connectionLost();
    reloadKeymapIfStale();
    deliverExposes();
    m_clipboard.claimIfPending();
    flush();
    // Events a reply read along wait in the connection's queue, where a
    // run loop's poll does not see them: a main-loop pass soon takes them.
    if (isUsable())
        if (xcb_generic_event_t* queued = xcb_poll_for_queued_event(m_connection)) {
            // XCB has no way to look at its queue without taking the event out, so the event found
            // is parked. nextEvent() returns it before the rest of XCB's queue, which keeps the
            // order.
            m_pending.push_back(queued);
            CMainLoop::get().post({});
        }
}

// Drops the connection when no window is registered, as after a query such as screens() that
// opened it.
void CX11WindowSystem::closeIdleConnection()
{
    if (m_windows.empty())
        disconnect();
}

// Handles events until one of them, or an expose, has been delivered, waiting at most once for up
// to maxWait. It returns false when nothing was delivered by then, even if other events were
// handled.
bool CX11WindowSystem::pumpEvents(CMainLoop::Duration maxWait)
{
    if (!m_connection)
        return false;
    // Events that leave m_deliveries unchanged are handled and passed over. Exposes are tried only
    // once the events have run out, so input goes ahead of painting.
    auto deliverOne = [this] {
        const uint64_t before = m_deliveries;
        while (xcb_generic_event_t* event = nextEvent()) {
            handle(event);
            std::free(event);
            if (m_deliveries != before)
                return true;
        }
        if (!isUsable())
            connectionLost();
        reloadKeymapIfStale();
        m_clipboard.claimIfPending();
        return deliverExposes();
    };
    if (deliverOne()) {
        flush();
        return true;
    }
    // The requests have to reach the server before the wait, or the events they would cause could
    // not arrive during it.
    flush();
    if (isUsable() && maxWait > CMainLoop::Duration::zero()) {
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        // Rounds up, since 0.3 ms cut down to 0 would make poll return at once. The bound below
        // keeps a very long wait from overflowing poll's int.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(maxWait).count();
        poll(&fd, 1, int(std::min<int64_t>(ms, INT32_MAX)));
    }
    return deliverOne();
}

// Waits up to ms for an event that accepts() agrees to, without handling the others: they are
// parked in m_pending in order of arrival, so no sink runs from here. The caller owns the returned
// event and frees it. Null means the time ran out or the connection was lost.
xcb_generic_event_t* CX11WindowSystem::waitForEvent(const std::function<bool(const xcb_generic_event_t&)>& accepts,
                                                    int ms)
{
    // An earlier wait or pass may have parked the wanted event already. These are tested once,
    // here; the loop below tests only new arrivals.
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
        if (accepts(**it)) {
            xcb_generic_event_t* event = *it;
            m_pending.erase(it);
            return event;
        }
    if (!isUsable())
        return nullptr;
    xcb_flush(m_connection);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if (accepts(*event))
                return event;
            m_pending.push_back(event);
        }
        // Measured after the queue was read, so a wait of 0 ms still looks at what has arrived.
        // The time left is worked out anew each round: with 50 ms asked for and an unwanted event
        // after 20, the next poll gets about 30.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !isUsable())
            return nullptr;
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        // The result is not needed. After a timeout, a signal or new data the loop reads the
        // connection and checks the time again.
        poll(&fd, 1, int(left.count()));
    }
}

} // namespace zel
