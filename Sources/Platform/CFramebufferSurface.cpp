#include "Platform/CFramebufferSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zel {

namespace {

// The device pixels whose centres lie in [from, to): first and end.
void coveredRange(double from, double to, int32_t limit, int64_t& first, int64_t& end)
{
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
    if (width <= 0 || height <= 0 || int64_t(width) * 4 * height > INT32_MAX)
        return;
    m_width = width;
    m_height = height;
    m_pixels.assign(size_t(width) * 4 * size_t(height), 0);
}

double CFramebufferSurface::boundsHeight() const
{
    return m_height / m_scale;
}

void CFramebufferSurface::fill(uint8_t value)
{
    std::memset(m_pixels.data(), value, m_pixels.size());
}

void CFramebufferSurface::drawAtPoint(const CScreenImage& image, double x, double y, const CSurfaceRect& from)
{
    const CSurfaceRect to{x, y, from.w, from.h};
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
    if (!usable(to) || !usable(from) || !image.bitmapData() || m_pixels.empty())
        return;
    // Device edges, bottom-up rows.
    const double left = to.x * m_scale, right = (to.x + to.w) * m_scale;
    const double bottom = to.y * m_scale, top = (to.y + to.h) * m_scale;
    int64_t i0, i1, j0, j1;
    coveredRange(left, right, m_width, i0, i1);
    coveredRange(bottom, top, m_height, j0, j1);
    const double stepX = from.w / (right - left), stepY = from.h / (top - bottom);
    for (int64_t j = j0; j < j1; ++j) {
        const double sy = std::floor(from.y + (j + 0.5 - bottom) * stepY);
        if (sy < 0 || sy >= image.height())
            continue;
        const uint8_t* srcRow = image.bitmapData() + (int64_t(image.height()) - 1 - int64_t(sy)) * image.bytesPerRow();
        uint8_t* dstRow = &m_pixels[size_t(m_height - 1 - j) * size_t(m_width) * 4];
        for (int64_t i = i0; i < i1; ++i) {
            const double sx = std::floor(from.x + (i + 0.5 - left) * stepX);
            if (sx < 0 || sx >= image.width())
                continue;
            std::memcpy(dstRow + i * 4, srcRow + int64_t(sx) * 4, 4);
        }
    }
}

} // namespace zel
