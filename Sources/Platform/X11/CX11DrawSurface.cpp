#include "Platform/X11/CX11DrawSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include "Platform/X11/CX11WindowSystem.h"

namespace zel {

CX11DrawSurface::CX11DrawSurface(CX11WindowSystem& system, xcb_window_t window, int32_t width, int32_t height,
                                 double scale)
    : m_system(system), m_window(window), m_shadow(width, height, scale)
{
    xcb_connection_t* c = m_system.connection();
    m_gc = xcb_generate_id(c);
    const uint32_t noExposures = 0;
    xcb_create_gc(c, m_gc, m_window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
}

CX11DrawSurface::~CX11DrawSurface()
{
    detachSharedMemory();
    if (m_gc)
        xcb_free_gc(m_system.connection(), m_gc);
}

void CX11DrawSurface::drawAtPoint(const CScreenImage& image, double x, double y, const CSurfaceRect& from)
{
    m_shadow.drawAtPoint(image, x, y, from);
    m_shadow.clearDraws();
    show({x, y, from.w, from.h});
}

void CX11DrawSurface::drawInRect(const CScreenImage& image, const CSurfaceRect& to, const CSurfaceRect& from)
{
    m_shadow.drawInRect(image, to, from);
    m_shadow.clearDraws();
    show(to);
}

void CX11DrawSurface::resize(int32_t width, int32_t height, double scale)
{
    m_pendingX1 = m_pendingX0;
    detachSharedMemory();
    m_shadow = CFramebufferSurface(width, height, scale);
}

void CX11DrawSurface::windowGone()
{
    m_pendingX1 = m_pendingX0;
    detachSharedMemory();
    m_window = 0;
}

void CX11DrawSurface::connectionDropped()
{
    windowGone();
    m_gc = 0;
}

void CX11DrawSurface::show(const CSurfaceRect& to)
{
    if (!(std::isfinite(to.x) && std::isfinite(to.y) && std::isfinite(to.w) && std::isfinite(to.h)) || to.w <= 0 ||
        to.h <= 0)
        return;
    // Every device pixel the rectangle touches, rows turned to top-down.
    const double s = m_shadow.scale();
    const double w = m_shadow.width(), h = m_shadow.height();
    const auto x0 = int32_t(std::clamp(std::floor(to.x * s), 0.0, w));
    const auto x1 = int32_t(std::clamp(std::ceil((to.x + to.w) * s), 0.0, w));
    const auto y0 = int32_t(std::clamp(h - std::ceil((to.y + to.h) * s), 0.0, h));
    const auto y1 = int32_t(std::clamp(h - std::floor(to.y * s), 0.0, h));
    if (x1 <= x0 || y1 <= y0)
        return;
    if (m_pendingX1 <= m_pendingX0) {
        m_pendingX0 = x0, m_pendingY0 = y0, m_pendingX1 = x1, m_pendingY1 = y1;
        return;
    }
    m_pendingX0 = std::min(m_pendingX0, x0), m_pendingY0 = std::min(m_pendingY0, y0);
    m_pendingX1 = std::max(m_pendingX1, x1), m_pendingY1 = std::max(m_pendingY1, y1);
}

void CX11DrawSurface::putPending()
{
    if (m_pendingX1 <= m_pendingX0)
        return;
    const int32_t x0 = m_pendingX0, y0 = m_pendingY0, x1 = m_pendingX1, y1 = m_pendingY1;
    m_pendingX1 = m_pendingX0;
    put(x0, y0, x1, y1);
}

void CX11DrawSurface::swizzle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* out, int32_t outStride) const
{
    const CX11PixelFormat& f = m_system.pixelFormat();
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* o = out + int64_t(y - y0) * outStride;
        const uint8_t* p = m_shadow.pixelAt(x0, y);
        for (int32_t x = x0; x < x1; ++x, p += 4, o += 4) {
            const uint32_t v = uint32_t(p[0]) << f.redShift | uint32_t(p[1]) << f.greenShift |
                               uint32_t(p[2]) << f.blueShift;
            if (f.msbFirst) {
                o[0] = uint8_t(v >> 24), o[1] = uint8_t(v >> 16), o[2] = uint8_t(v >> 8), o[3] = uint8_t(v);
            } else {
                o[0] = uint8_t(v), o[1] = uint8_t(v >> 8), o[2] = uint8_t(v >> 16), o[3] = uint8_t(v >> 24);
            }
        }
    }
}

void CX11DrawSurface::put(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (!m_window || x1 <= x0 || y1 <= y0 || !m_system.isUsable())
        return;
    xcb_connection_t* c = m_system.connection();
    const CX11PixelFormat& f = m_system.pixelFormat();
    const int32_t width = m_shadow.width();
    if (m_system.sharedMemoryOffered() && (m_shmSegment || attachSharedMemory())) {
        // The server reads the segment while it runs the put: wait for the
        // last one before writing again.
        if (m_shmBusy)
            m_system.roundTrip();
        swizzle(x0, y0, x1, y1, m_shmAddress + (int64_t(y0) * width + x0) * 4, width * 4);
        xcb_shm_put_image(c, m_window, m_gc, uint16_t(width), uint16_t(m_shadow.height()), uint16_t(x0),
                          uint16_t(y0), uint16_t(x1 - x0), uint16_t(y1 - y0), int16_t(x0), int16_t(y0), f.depth,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, m_shmSegment, 0);
        ++m_system.m_puts;
        m_shmBusy = true;
        return;
    }
    // Bands of whole rows, each request under the server's limit.
    const int32_t rowBytes = (x1 - x0) * 4;
    const size_t room = m_system.maxRequestBytes() > 64 ? m_system.maxRequestBytes() - 64 : 0;
    const int32_t bandRows = int32_t(std::min<size_t>(room / size_t(rowBytes), size_t(y1 - y0)));
    if (bandRows < 1)
        return;
    m_band.resize(size_t(bandRows) * size_t(rowBytes));
    for (int32_t y = y0; y < y1; y += bandRows) {
        const int32_t rows = std::min(bandRows, y1 - y);
        swizzle(x0, y, x1, y + rows, m_band.data(), rowBytes);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, uint16_t(x1 - x0), uint16_t(rows), int16_t(x0),
                      int16_t(y), 0, f.depth, uint32_t(rows) * uint32_t(rowBytes), m_band.data());
        ++m_system.m_puts;
    }
}

bool CX11DrawSurface::attachSharedMemory()
{
    const size_t bytes = size_t(m_shadow.width()) * size_t(m_shadow.height()) * 4;
    if (!bytes)
        return false;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        m_system.refuseSharedMemory("the shared-memory segment could not be made");
        return false;
    }
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        m_system.refuseSharedMemory("the shared-memory segment could not be mapped");
        return false;
    }
    xcb_connection_t* c = m_system.connection();
    const uint32_t segment = xcb_generate_id(c);
    xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, segment, uint32_t(id), 0));
    // Marked for removal now: it goes when both sides have let it go.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(address);
        m_system.refuseSharedMemory("the server could not attach the segment (a remote display?)");
        return false;
    }
    m_shmSegment = segment;
    m_shmAddress = static_cast<uint8_t*>(address);
    m_shmBusy = false;
    return true;
}

void CX11DrawSurface::detachSharedMemory()
{
    if (!m_shmSegment)
        return;
    if (m_system.isUsable()) {
        if (m_shmBusy)
            m_system.roundTrip();
        xcb_shm_detach(m_system.connection(), m_shmSegment);
        // The server lets go of the segment when it runs the detach.
        m_system.roundTrip();
    }
    shmdt(m_shmAddress);
    m_shmSegment = 0;
    m_shmAddress = nullptr;
    m_shmBusy = false;
}

} // namespace zel
