#pragma once
// One window of the window system: the content view an editor window draws
// in, either embedded in a host's window or a top-level window of its own.
// Geometry is in screen points with the origin at the top left; the backing
// scale says how many device pixels a point has. The window is the surface
// its screen bitmaps are shown on (surface()); invalidate asks the window
// system for an "expose" of that area.
//
// Created by CWindowSystem and used on the [main thread]. Destroying the
// object destroys the window; its sink hears nothing more.

#include <string>

#include "Platform/CDrawSurface.h"
#include "Platform/CRawInput.h"

namespace zel {

enum class CWindowKind : uint8_t {
    embedded,  // the content view inside a host's window
    main,      // a top-level window of a stand-alone editor
    child,     // stays above its owner and moves with it
    modal,     // blocks the editor's other windows
    popup,     // borderless, above every window
    auxiliary, // a tool window
};

class CNativeWindow {
public:
    virtual ~CNativeWindow() = default;

    // [main thread]
    virtual CWindowKind kind() const = 0;
    // [main thread] Moves and sizes the content to frame (screen points).
    virtual void setFrame(const CScreenRect& frame) = 0;
    // [main thread] The content's rectangle on the screen.
    virtual CScreenRect contentRectOnScreen() const = 0;
    // [main thread] Device pixels a point, above 0.
    virtual double backingScale() const = 0;
    // [main thread] The host's content scale for the window: device pixels a
    // point from now on (not above 0 or not finite: 1); the sink hears
    // "backingChanged".
    virtual void setBackingScale(double scale) = 0;
    // [main thread] Asks for an "expose" of the area (content points); areas
    // asked for before the expose is delivered are joined.
    virtual void invalidate(const CScreenRect& area) = 0;
    // [main thread] What drawToView shows screen images on.
    virtual CDrawSurface& surface() = 0;

    // [main thread]
    virtual void show() = 0;
    // [main thread]
    virtual void hide() = 0;
    // [main thread] Takes the window off the screen for good; it delivers
    // nothing more.
    virtual void close() = 0;
    // [main thread]
    virtual void minimize() = 0;
    // [main thread] Key input goes to this window until released.
    virtual void takeKeyFocus() = 0;
    // [main thread]
    virtual void releaseKeyFocus() = 0;
};

} // namespace zel
