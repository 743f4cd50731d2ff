#pragma once
// Where finished screen images are shown: the face of a window's content
// view. Its geometry is the desktop's usual one for views: points, origin at
// the bottom left, y growing upward; an image's own rectangles are in its
// pixels, also from the bottom left. A draw copies: the image's pixels
// replace what the surface held, with no blending. A source rectangle may
// reach outside the image (a screen bitmap snaps to its pixel grid): what
// lies outside draws nothing, and nothing is read there.
//
// Backends: CFramebufferSurface (headless, memory); the X11 one comes with
// the X11 window backend.

#include "Platform/CScreenImage.h"

namespace zel {

// x, y from the bottom left, width and height.
struct CSurfaceRect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
};

class CDrawSurface {
public:
    virtual ~CDrawSurface() = default;

    // [main thread] The height of the view's bounds, in points.
    virtual double boundsHeight() const = 0;
    // [main thread] The image's rectangle from, unscaled (one image pixel a
    // point), with its bottom-left corner at (x, y).
    virtual void drawAtPoint(const CScreenImage& image, double x, double y, const CSurfaceRect& from) = 0;
    // [main thread] The image's rectangle from, scaled to fill the rectangle to.
    virtual void drawInRect(const CScreenImage& image, const CSurfaceRect& to, const CSurfaceRect& from) = 0;
};

} // namespace zel
