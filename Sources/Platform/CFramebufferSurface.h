#pragma once
// The headless draw surface, and the tests' double of a content view: a
// framebuffer of device pixels at a backing scale (device pixels a point)
// that records each draw call and copies the image into the framebuffer,
// nearest neighbour where the sizes differ. A device pixel is drawn when its
// centre lies in the destination; source pixels outside the image are
// skipped. Framebuffer rows run from the top, 4 bytes a pixel as the image's.
//
// Everything runs on the [main thread].

#include <cstdint>
#include <vector>

#include "Platform/CDrawSurface.h"

namespace zel {

// One recorded draw call: the destination in points (drawAtPoint's point
// with the source's size), the source rectangle and the image's size.
struct CSurfaceDraw {
    bool scaled = false; // drawInRect
    CSurfaceRect to;
    CSurfaceRect from;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
};

// Writes count pixels of an image's bytes to a framebuffer row in its own
// layout (context: the writer's data).
using CPixelRowWriter = void (*)(const void* context, const uint8_t* in, uint8_t* out, size_t count);

class CFramebufferSurface : public CDrawSurface {
public:
    // [main thread] width x height device pixels, all bytes 0; a size of 0
    // or less, or a framebuffer of 2^31 bytes or more, is none. A scale that
    // is not above 0 and finite counts as 1.
    CFramebufferSurface(int32_t width, int32_t height, double scale = 1.0);
    // A move takes the target along.
    CFramebufferSurface(const CFramebufferSurface&) = delete;
    CFramebufferSurface& operator=(const CFramebufferSurface&) = delete;
    CFramebufferSurface(CFramebufferSurface&& other) noexcept;
    CFramebufferSurface& operator=(CFramebufferSurface&& other) noexcept;

    // [main thread] height / scale.
    double boundsHeight() const override;
    // [main thread]
    void drawAtPoint(const CScreenImage& image, double x, double y, const CSurfaceRect& from) override;
    // [main thread]
    void drawInRect(const CScreenImage& image, const CSurfaceRect& to, const CSurfaceRect& from) override;

    // [main thread] The calls so far, in order.
    const std::vector<CSurfaceDraw>& draws() const { return m_draws; }
    // [main thread]
    void clearDraws() { m_draws.clear(); }
    // [main thread] Sets every byte of the framebuffer.
    void fill(uint8_t value);
    // [main thread] Draws land in pixels from now on (width x height x 4
    // bytes the caller keeps, rows from the top), written through writer;
    // null pixels: back to the surface's own, all 0. The X11 surface draws
    // straight into the memory it shares with the server, in its layout.
    void setTarget(uint8_t* pixels, CPixelRowWriter writer, const void* context);

    // [main thread]
    int32_t width() const { return m_width; }
    // [main thread]
    int32_t height() const { return m_height; }
    // [main thread]
    double scale() const { return m_scale; }
    // [main thread] Device pixel (x, y) from the top left; inside the framebuffer.
    const uint8_t* pixelAt(int32_t x, int32_t y) const { return m_target + (size_t(y) * size_t(m_width) + size_t(x)) * 4; }

private:
    void copy(const CScreenImage& image, const CSurfaceRect& to, const CSurfaceRect& from);

    int32_t m_width = 0;
    int32_t m_height = 0;
    double m_scale = 1.0;
    std::vector<uint8_t> m_pixels;
    // Where draws land: m_pixels' data or the caller's; null when none.
    uint8_t* m_target = nullptr;
    CPixelRowWriter m_writer = nullptr;
    const void* m_writerContext = nullptr;
    std::vector<CSurfaceDraw> m_draws;
    // The source column of each device column of a draw.
    std::vector<int32_t> m_columns;
};

} // namespace zel
