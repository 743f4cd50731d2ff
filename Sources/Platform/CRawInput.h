#pragma once
// One input event for a native window's sink, as the window system reports
// it: a button, a move, a wheel step, a key, the pointer entering or leaving,
// files dropped, an area to draw again ("expose"), a new backing scale, a
// request to close, the window becoming active or inactive, or hidden or
// shown. Positions and areas are in the window's content points
// with the origin at the top left and y growing downwards, whatever the
// window system's own geometry.
//
// Made and delivered on the [main thread].

#include <cstdint>
#include <string>
#include <vector>

namespace zel {

// Points on the screen or in a window, origin at the top left.
struct CScreenPoint {
    double x = 0;
    double y = 0;
};

// x, y of the top-left corner, width and height, in points.
struct CScreenRect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
};

// No positive width and height (NaN sides included).
inline bool isEmptyRect(const CScreenRect& r) { return !(r.w > 0 && r.h > 0); }

// The smallest rectangle holding both; an empty one adds nothing.
inline CScreenRect joinRects(const CScreenRect& a, const CScreenRect& b)
{
    const bool aEmpty = isEmptyRect(a), bEmpty = isEmptyRect(b);
    if (aEmpty || bEmpty)
        return aEmpty ? b : a;
    const double x0 = a.x < b.x ? a.x : b.x, y0 = a.y < b.y ? a.y : b.y;
    const double x1 = a.x + a.w > b.x + b.w ? a.x + a.w : b.x + b.w;
    const double y1 = a.y + a.h > b.y + b.h ? a.y + a.h : b.y + b.h;
    return {x0, y0, x1 - x0, y1 - y0};
}

enum class CRawInputKind : uint8_t {
    button,         // a press or release: button, down, clicks
    move,           // the pointer moved (buttons held say whether it drags)
    wheel,          // wheelStep
    key,            // a press or release: special key or text, down
    enter,          // the pointer entered the content
    exit,           // the pointer left the content
    drop,           // files dropped: paths
    expose,         // area must be drawn again
    backingChanged, // the window's backing scale changed
    closeRequest,   // the user asked to close a top-level window
    activate,       // the window (or the host window around it) became active
    deactivate,     // it is no longer active
    hidden,         // it cannot be seen: unmapped, its host's window unmapped, or fully covered
    shown,          // it can be seen again (an expose follows)
};

enum class CMouseButton : uint8_t { none, left, right, middle, extra1, extra2 };

// Keys that carry no text.
enum class CSpecialKey : uint8_t {
    none,
    escape,
    enter,
    keypadEnter,
    tab,
    backspace,
    deleteKey,
    left,
    right,
    up,
    down,
    home,
    end,
    pageUp,
    pageDown,
};

// Bits of CRawInput::buttonsHeld and CDeviceState::buttons.
inline constexpr uint32_t kButtonLeftBit = 1u << 0;
inline constexpr uint32_t kButtonRightBit = 1u << 1;
inline constexpr uint32_t kButtonMiddleBit = 1u << 2;

struct CRawInput {
    CRawInputKind kind = CRawInputKind::move;
    CMouseButton button = CMouseButton::none;
    bool down = false;
    int32_t clicks = 0;      // 1 for a single press, 2 for a double press
    // A left press that the window system reports as a right click (a
    // modifier held with the left button); its release comes as a left one.
    bool simulatedRight = false;
    double wheelStep = 0;    // steps; above 0 away from the user
    bool shift = false;
    bool control = false;
    bool alt = false;
    uint32_t buttonsHeld = 0; // kButton*Bit
    CSpecialKey special = CSpecialKey::none;
    std::string text;         // UTF-8 text of a key
    CScreenPoint position;    // content points
    std::vector<std::string> paths; // dropped files
    CScreenRect area;         // expose: content points
    // hidden: the window is still mapped and only covered by others (not
    // unmapped, nor its host's window).
    bool covered = false;
};

} // namespace zel
