#pragma once
// The keyboard of the X11 backend: the server's keymap read with
// xkbcommon, turning a key event's code and state into the editor's key
// input. The 14 keys without text are found by their unshifted keysym
// (BackSpace, Tab, Return, KP_Enter, Escape, Delete, Home, End, Prior, Next
// and the arrows); any other key gives the text it types without Control,
// cut to its first character, so Control+C reads 'c' with control set.
//
// Everything runs on the [main thread].

#include <cstdint>

#include <xcb/xcb.h>

#include "Platform/CRawInput.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace zel {

class CX11Keyboard {
public:
    CX11Keyboard() = default;
    ~CX11Keyboard();
    CX11Keyboard(const CX11Keyboard&) = delete;
    CX11Keyboard& operator=(const CX11Keyboard&) = delete;

    // Reads the keymap of the connection's core keyboard (again); false
    // when the server offers no XKB, and keys then carry nothing.
    bool load(xcb_connection_t* connection);
    // Sets input.special or input.text for the key.
    void translate(uint8_t keycode, uint16_t state, CRawInput& input) const;
    // The special key of a keysym; none for the others.
    static CSpecialKey specialKey(uint32_t keysym);

private:
    void release();

    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_state = nullptr;
};

} // namespace zel
