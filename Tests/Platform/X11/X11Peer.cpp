#include "Platform/X11/X11Peer.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include <poll.h>

namespace zel::test {

X11Peer::X11Peer()
{
    m_c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    m_root = screen->root;
    m_visual = screen->root_visual;
}

X11Peer::~X11Peer() { xcb_disconnect(m_c); }

xcb_atom_t X11Peer::atom(const char* name) const
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : 0;
    std::free(reply);
    return a;
}

xcb_window_t X11Peer::createWindow(int16_t x, int16_t y, uint16_t w, uint16_t h, bool map, uint32_t eventMask)
{
    const xcb_window_t id = xcb_generate_id(m_c);
    const uint32_t values[] = {1, eventMask};
    // Override-redirect: no window manager is asked, whatever the display runs.
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, id, m_root, x, y, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_visual,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    if (map)
        xcb_map_window(m_c, id);
    sync();
    return id;
}

std::vector<uint32_t> X11Peer::property32(xcb_window_t window, xcb_atom_t property) const
{
    std::vector<uint32_t> out;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    if (reply && reply->format == 32) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        out.assign(v, v + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return out;
}

std::vector<uint8_t> X11Peer::imageRGB(xcb_window_t window, uint16_t w, uint16_t h) const
{
    std::vector<uint8_t> out;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, w, h, ~0u), nullptr);
    if (!reply)
        return out;
    // The test display: 24-bit TrueColor, little-endian, red at bit 16.
    const uint8_t* p = xcb_get_image_data(reply);
    if (size_t(xcb_get_image_data_length(reply)) >= size_t(w) * h * 4) {
        out.reserve(size_t(w) * h * 3);
        for (size_t i = 0; i < size_t(w) * h; ++i, p += 4) {
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
        }
    }
    std::free(reply);
    return out;
}

uint8_t X11Peer::keycodeFor(uint32_t keysym) const
{
    const xcb_setup_t* setup = xcb_get_setup(m_c);
    const uint8_t first = setup->min_keycode, count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(m_c, xcb_get_keyboard_mapping(m_c, first, count), nullptr);
    uint8_t found = 0;
    if (reply) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        for (int i = 0; i < count && !found; ++i)
            if (syms[i * reply->keysyms_per_keycode] == keysym)
                found = uint8_t(first + i);
    }
    std::free(reply);
    return found;
}

void X11Peer::rootPosition(xcb_window_t window, int16_t& x, int16_t& y) const
{
    xcb_translate_coordinates_reply_t* reply =
        xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, window, m_root, 0, 0), nullptr);
    x = reply ? reply->dst_x : 0;
    y = reply ? reply->dst_y : 0;
    std::free(reply);
}

xcb_generic_event_t* X11Peer::waitFor(const std::function<bool(const xcb_generic_event_t&)>& accepts, int ms,
                                      const std::function<void(const xcb_generic_event_t&)>& others)
{
    xcb_flush(m_c);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
            if (accepts(*event))
                return event;
            if (others)
                others(*event);
            std::free(event);
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return nullptr;
        pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
        poll(&fd, 1, int(left.count()));
    }
}

void X11Peer::sync() const { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

xcb_window_t X11Peer::inputFocus() const
{
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
    const xcb_window_t at = reply ? reply->focus : xcb_window_t(XCB_NONE);
    std::free(reply);
    return at;
}

void X11Peer::setInputFocus(xcb_window_t window) const
{
    xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    sync();
}

void X11Peer::answerSelection(const xcb_selection_request_event_t& request, const std::string* bytes) const
{
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.time = request.time;
    if (bytes) {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, request.target, 8,
                            uint32_t(bytes->size()), bytes->data());
        notify.property = request.property;
    }
    char raw[32] = {};
    std::memcpy(raw, &notify, sizeof notify);
    xcb_send_event(m_c, 0, request.requestor, 0, raw);
    xcb_flush(m_c);
}

void X11Peer::sendMessage(xcb_window_t window, xcb_atom_t type, const uint32_t (&data)[5], uint32_t mask) const
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::memcpy(message.data.data32, data, sizeof data);
    char event[32] = {};
    std::memcpy(event, &message, sizeof message);
    xcb_send_event(m_c, 0, window, mask, event);
    xcb_flush(m_c);
}

} // namespace zel::test
