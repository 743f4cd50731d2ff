/*
 * Draws images into a memory framebuffer, either its own or one the caller supplies, and records
 * each draw call. Both draw methods log the call and then share one copy routine, which turns
 * points into device pixels, picks the nearest source pixel for each and flips the bottom-up
 * coordinates to top-down rows. A null target stands for having no framebuffer, and drawing and
 * filling then leave memory alone.
 */
#include "Platform/CFramebufferSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zel {

namespace {

// The device pixels whose centres lie in [from, to): first and end.
void coveredRange(double from, double to, int32_t limit, int64_t& first, int64_t& end)
{
    // A centre is at i + 0.5, so 0.5 to 2.5 gives first 0 and end 2: pixels 0 and 1. The half-open
    // range keeps rectangles that share an edge from drawing a pixel twice. Clamping comes before
    // the cast so that huge values stay convertible.
    first = int64_t(std::clamp(std::ceil(from - 0.5), 0.0, double(limit)));
    end = int64_t(std::clamp(std::ceil(to - 0.5), 0.0, double(limit)));
}

bool usable(const CSurfaceRect& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h) && r.w > 0 && r.h > 0;
}

} // namespace

CFramebufferSurface::CFramebufferSurface(int32_t width, int32_t height, double scale)
    : m_scale(std::isfinite(scale) && scale > 0 ? scale : 1.0)
{
    // Returning here leaves the size 0 and the target null, which the other methods take as no
    // framebuffer.
    if (width <= 0 || height <= 0 || int64_t(width) * 4 * height > INT32_MAX)
        return;
    m_width = width;
    m_height = height;
    m_pixels.assign(size_t(width) * 4 * size_t(height), 0);
    m_target = m_pixels.data();
}

CFramebufferSurface::CFramebufferSurface(CFramebufferSurface&& other) noexcept
    : m_width(other.m_width), m_height(other.m_height), m_scale(other.m_scale), m_pixels(std::move(other.m_pixels)),
      m_target(other.m_target), m_writer(other.m_writer), m_writerContext(other.m_writerContext),
      m_draws(std::move(other.m_draws))
{
    // The moved vector keeps its storage, so the copied pointer stays valid here; the source must
    // let go of it or it would draw into pixels it no longer owns.
    other.m_target = nullptr;
}

CFramebufferSurface& CFramebufferSurface::operator=(CFramebufferSurface&& other) noexcept
{
    if (this == &other)
        return *this;
    m_width = other.m_width, m_height = other.m_height, m_scale = other.m_scale;
    m_pixels = std::move(other.m_pixels);
    m_target = other.m_target, m_writer = other.m_writer, m_writerContext = other.m_writerContext;
    m_draws = std::move(other.m_draws);
    other.m_target = nullptr;
    return *this;
}

void CFramebufferSurface::setTarget(uint8_t* pixels, CPixelRowWriter writer, const void* context)
{
    if (pixels) {
        // Swapping with an empty vector gives the memory back, which clear() would not.
        std::vector<uint8_t>().swap(m_pixels);
        m_target = pixels, m_writer = writer, m_writerContext = context;
        return;
    }
    if (m_width > 0)
        m_pixels.assign(size_t(m_width) * 4 * size_t(m_height), 0);
    // A surface without a size has no pixels, and its target must be null for the checks
    // elsewhere.
    m_target = m_pixels.empty() ? nullptr : m_pixels.data();
    m_writer = nullptr, m_writerContext = nullptr;
}

double CFramebufferSurface::boundsHeight() const
{
    return m_height / m_scale;
}

void CFramebufferSurface::fill(uint8_t value)
{
    if (m_target)
        std::memset(m_target, value, size_t(m_width) * 4 * size_t(m_height));
}

void CFramebufferSurface::drawAtPoint(const CScreenImage& image, double x, double y, const CSurfaceRect& from)
{
    const CSurfaceRect to{x, y, from.w, from.h};
    // Recorded before copy tests anything, so a draw that changes no pixel is still listed.
    m_draws.push_back({false, to, from, image.width(), image.height()});
    copy(image, to, from);
}

void CFramebufferSurface::drawInRect(const CScreenImage& image, const CSurfaceRect& to, const CSurfaceRect& from)
{
    m_draws.push_back({true, to, from, image.width(), image.height()});
    copy(image, to, from);
}

void CFramebufferSurface::copy(const CScreenImage& image, const CSurfaceRect& to, const CSurfaceRect& from)
{
    if (!usable(to) || !usable(from) || !image.bitmapData() || !m_target)
        return;
    // Device edges, bottom-up rows.
    const double left = to.x * m_scale, right = (to.x + to.w) * m_scale;
    const double bottom = to.y * m_scale, top = (to.y + to.h) * m_scale;
    int64_t i0, i1, j0, j1;
    coveredRange(left, right, m_width, i0, i1);
    coveredRange(bottom, top, m_height, j0, j1);
    // Source pixels per device pixel. A 4-pixel source over 4 points at scale 2 spans 8 device
    // pixels, so the step is 0.5 and the columns run 0, 0, 1, 1 and so on.
    const double stepX = from.w / (right - left), stepY = from.h / (top - bottom);
    if (i1 <= i0)
        return;
    // Each device column's source column (-1: outside the image) is the same
    // on every row: worked out once, and a run of consecutive ones (an
    // unscaled draw) is one copy a row.
    m_columns.resize(size_t(i1 - i0));
    bool consecutive = true;
    for (int64_t i = i0; i < i1; ++i) {
        const double sx = std::floor(from.x + (i + 0.5 - left) * stepX);
        // The range is tested on the double, before the cast, so a far-off position cannot
        // overflow the int32_t.
        const int32_t column = sx < 0 || sx >= image.width() ? -1 : int32_t(sx);
        m_columns[size_t(i - i0)] = column;
        // One column outside the image, repeated or skipped is enough to rule out the single-copy
        // path.
        consecutive = consecutive && column >= 0 && (i == i0 || column == m_columns[size_t(i - i0) - 1] + 1);
    }
    const size_t count = m_columns.size();
    for (int64_t j = j0; j < j1; ++j) {
        const double sy = std::floor(from.y + (j + 0.5 - bottom) * stepY);
        // Rows outside the image leave the framebuffer as it was.
        if (sy < 0 || sy >= image.height())
            continue;
        // sy counts from the bottom but rows are stored from the top: in an image 10 high, sy 0
        // reads row 9. The destination row is flipped the same way.
        const uint8_t* srcRow = image.bitmapData() + (int64_t(image.height()) - 1 - int64_t(sy)) * image.bytesPerRow();
        uint8_t* dstRow = m_target + (size_t(m_height - 1 - j) * size_t(m_width) + size_t(i0)) * 4;
        if (consecutive) {
            if (m_writer)
                m_writer(m_writerContext, srcRow + int64_t(m_columns[0]) * 4, dstRow, count);
            else
                std::memcpy(dstRow, srcRow + int64_t(m_columns[0]) * 4, count * 4);
            continue;
        }
        // Scaled or partly outside draws go pixel by pixel; a column of -1 keeps what the
        // framebuffer held.
        for (size_t k = 0; k < count; ++k) {
            if (m_columns[k] < 0)
                continue;
            if (m_writer)
                m_writer(m_writerContext, srcRow + int64_t(m_columns[k]) * 4, dstRow + k * 4, 1);
            else
                std::memcpy(dstRow + k * 4, srcRow + int64_t(m_columns[k]) * 4, 4);
        }
    }
}

} // namespace zel
