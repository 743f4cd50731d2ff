/*
 * Reads the server's keymap into an xkbcommon context, keymap and state, and turns key events into
 * a special key or a piece of text. load() must succeed before translate() gives anything; it can
 * be called again for a changed keymap. The state object holds nothing between keys that matters:
 * translate() sets it from each event before asking it.
 */
#include "Platform/X11/CX11Keyboard.h"

#include <xkbcommon/xkbcommon-x11.h>

namespace zel {

CX11Keyboard::~CX11Keyboard() { release(); }

// The unref calls accept null and the pointers are cleared, so this may run on a half-loaded
// keyboard and again in the destructor.
void CX11Keyboard::release()
{
    xkb_state_unref(m_state);
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_context);
    m_state = nullptr;
    m_keymap = nullptr;
    m_context = nullptr;
}

bool CX11Keyboard::load(xcb_connection_t* connection)
{
    // The old keymap goes first: after a failed reload keys carry nothing rather than stale
    // meanings.
    release();
    // The other xkbcommon-x11 calls need the extension set up on this connection.
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return false;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0)
        return false;
    m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (m_context)
        m_keymap = xkb_x11_keymap_new_from_device(m_context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (m_keymap)
        m_state = xkb_state_new(m_keymap);
    // Each step needs the one before, so a missing state covers a failure of any of the three.
    if (!m_state) {
        release();
        return false;
    }
    return true;
}

// Keypad keysyms other than KP_Enter, such as KP_Home, give none.
CSpecialKey CX11Keyboard::specialKey(uint32_t keysym)
{
    switch (keysym) {
    case XKB_KEY_BackSpace: return CSpecialKey::backspace;
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab: return CSpecialKey::tab;
    case XKB_KEY_Return: return CSpecialKey::enter;
    case XKB_KEY_KP_Enter: return CSpecialKey::keypadEnter;
    case XKB_KEY_Escape: return CSpecialKey::escape;
    case XKB_KEY_Delete: return CSpecialKey::deleteKey;
    case XKB_KEY_Home: return CSpecialKey::home;
    case XKB_KEY_End: return CSpecialKey::end;
    case XKB_KEY_Prior: return CSpecialKey::pageUp;
    case XKB_KEY_Next: return CSpecialKey::pageDown;
    case XKB_KEY_Left: return CSpecialKey::left;
    case XKB_KEY_Right: return CSpecialKey::right;
    case XKB_KEY_Up: return CSpecialKey::up;
    case XKB_KEY_Down: return CSpecialKey::down;
    default: return CSpecialKey::none;
    }
}

void CX11Keyboard::translate(uint8_t keycode, uint16_t state, CRawInput& input) const
{
    if (!m_state)
        return;
    // Bits 13 and 14 of the event's state carry the keyboard group: 0x2000 is group 1.
    const xkb_layout_index_t group = (state >> 13) & 3;
    // The event's own modifiers, without Control: its text is the plain character.
    xkb_state_update_mask(m_state, state & 0xff & ~XCB_MOD_MASK_CONTROL, 0, 0, 0, 0, group);
    const xkb_layout_index_t layout = xkb_state_key_get_layout(m_state, keycode);
    const xkb_keysym_t* syms = nullptr;
    // Level 0 is the key without Shift, so Shift+Tab is still found as Tab. A special key returns
    // before any text is set, so input gets one or the other.
    if (layout != XKB_LAYOUT_INVALID &&
        xkb_keymap_key_get_syms_by_level(m_keymap, keycode, layout, 0, &syms) > 0) {
        input.special = specialKey(syms[0]);
        if (input.special != CSpecialKey::none)
            return;
    }
    char text[64] = {};
    const int n = xkb_state_key_get_utf8(m_state, keycode, text, sizeof text);
    // xkbcommon returns the length the text needs, so 64 or more means it was cut to fit the
    // buffer.
    if (n <= 0 || size_t(n) >= sizeof text)
        return;
    // The first character, whole: its first UTF-16 unit is what the editor reads.
    const auto lead = uint8_t(text[0]);
    // The lead byte tells the length: 0xC3 of "é" (C3 A9) gives 2. A continuation byte gives 0 and
    // is refused, as are control characters and DEL.
    const int length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
    if (length == 0 || length > n || (lead < 0x20 || lead == 0x7f))
        return;
    input.text.assign(text, size_t(length));
}

} // namespace zel
