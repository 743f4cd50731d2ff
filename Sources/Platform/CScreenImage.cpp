#include "Platform/CScreenImage.h"

namespace zel {

CScreenImage::CScreenImage(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || int64_t(width) * 4 * height > INT32_MAX)
        return;
    // Blank, not left as the allocator found it: an image shown before
    // anything covered it (a sector no view fills) shows black, never the
    // stale bytes of freed memory.
    m_pixels.reset(new uint8_t[size_t(width) * 4 * size_t(height)]());
    m_width = width;
    m_height = height;
}

CScreenImage::~CScreenImage() = default;

} // namespace zel
