#include "Platform/X11/CX11DrawSurface.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZEL_X11_AVX2 1
#endif

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcbext.h>

#include "Core/CpuFeatures.h"
#include "Platform/X11/CX11WindowSystem.h"

namespace zel {

namespace {

uint32_t byteSwap(uint32_t v)
{
    return v >> 24 | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24;
}

#ifdef ZEL_X11_AVX2
// Every layout a visual may have is a byte shuffle of a pixel: each colour
// byte goes to the byte its shift (and the byte order) names, the rest are
// zero (a pick with the high bit set). The four picks as one little-endian
// word; 0 for a format whose colours share a byte (no shuffle picks byte 0
// for every out byte).
uint32_t shuffleOf(const CX11PixelFormat& format)
{
    const uint8_t shifts[3] = {format.redShift, format.greenShift, format.blueShift};
    uint8_t pick[4] = {0x80, 0x80, 0x80, 0x80};
    for (uint8_t colour = 0; colour < 3; ++colour) {
        if (shifts[colour] % 8 || shifts[colour] > 24)
            return 0;
        const int at = format.msbFirst ? 3 - shifts[colour] / 8 : shifts[colour] / 8;
        if (pick[at] != 0x80)
            return 0;
        pick[at] = colour;
    }
    return uint32_t(pick[0]) | uint32_t(pick[1]) << 8 | uint32_t(pick[2]) << 16 | uint32_t(pick[3]) << 24;
}

// The shuffle of the last format asked for: the writer asks for every row
// drawn, and the display's format does not change.
uint32_t keptShuffleOf(const CX11PixelFormat& format)
{
    static std::atomic<uint64_t> kept{0};
    // The top bit set: no key is the empty 0.
    const uint32_t key = 1u << 31 | uint32_t(format.msbFirst) << 24 | uint32_t(format.blueShift) << 16 |
                         uint32_t(format.greenShift) << 8 | format.redShift;
    uint64_t last = kept.load(std::memory_order_relaxed);
    if (uint32_t(last >> 32) != key) {
        last = uint64_t(key) << 32 | shuffleOf(format);
        kept.store(last, std::memory_order_relaxed);
    }
    return uint32_t(last);
}

__attribute__((target("avx2"))) void shuffleRowAVX2(uint32_t picks, const uint8_t* in, uint8_t* out, size_t count)
{
    // pshufb picks within each 16-byte lane: four pixels a lane, each pick
    // moved to its pixel (a pick with the high bit set keeps it).
    const __m256i mask = _mm256_add_epi8(_mm256_set1_epi32(int(picks)),
                                         _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0,
                                                          0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12));
    size_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x * 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4), _mm256_shuffle_epi8(v, mask));
    }
    if (x < count) {
        // The last pixels with a masked load and store: nothing past the
        // row is read or written.
        const __m256i left = _mm256_cmpgt_epi32(_mm256_set1_epi32(int(count - x)),
                                                _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i v = _mm256_maskload_epi32(reinterpret_cast<const int*>(in + x * 4), left);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(out + x * 4), left, _mm256_shuffle_epi8(v, mask));
    }
}
#endif

} // namespace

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

void CX11DrawSurface::beforeDraw()
{
    if (m_shmSegment) {
        // The server may still be reading the last put.
        if (m_shmBusy)
            takeCompletion();
        return;
    }
    if (!m_window || !m_system.isUsable() || !m_system.sharedMemoryOffered() || !attachSharedMemory())
        return;
    // From now on draws land in the segment in the server's layout: a put
    // sends what is there, with nothing to convert or copy.
    const CX11PixelFormat& f = m_system.pixelFormat();
    const int32_t width = m_shadow.width();
    for (int32_t y = 0; y < m_shadow.height(); ++y)
        convertRow(f, m_shadow.pixelAt(0, y), m_shmAddress + int64_t(y) * width * 4, size_t(width));
    m_shadow.setTarget(m_shmAddress, &CX11DrawSurface::writeRow, &f);
}

void CX11DrawSurface::writeRow(const void* format, const uint8_t* in, uint8_t* out, size_t count)
{
    convertRow(*static_cast<const CX11PixelFormat*>(format), in, out, count);
}

void CX11DrawSurface::drawAtPoint(const CScreenImage& image, double x, double y, const CSurfaceRect& from)
{
    beforeDraw();
    m_shadow.drawAtPoint(image, x, y, from);
    m_shadow.clearDraws();
    show({x, y, from.w, from.h});
}

void CX11DrawSurface::drawInRect(const CScreenImage& image, const CSurfaceRect& to, const CSurfaceRect& from)
{
    beforeDraw();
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

void CX11DrawSurface::convertRow(const CX11PixelFormat& format, const uint8_t* in, uint8_t* out, size_t count)
{
    // Short rows (a scaled draw writes a pixel at a time) are not worth the
    // kernel's set-up.
    if (count < 8 || !convertRowAVX2(format, in, out, count))
        convertRowPlain(format, in, out, count);
}

bool CX11DrawSurface::convertRowAVX2([[maybe_unused]] const CX11PixelFormat& format,
                                     [[maybe_unused]] const uint8_t* in, [[maybe_unused]] uint8_t* out,
                                     [[maybe_unused]] size_t count)
{
#ifdef ZEL_X11_AVX2
    const uint32_t picks = cpuHasAVX2() ? keptShuffleOf(format) : 0;
    if (!picks)
        return false;
    shuffleRowAVX2(picks, in, out, count);
    return true;
#else
    return false;
#endif
}

void CX11DrawSurface::convertRowPlain(const CX11PixelFormat& format, const uint8_t* in, uint8_t* out, size_t count)
{
    const uint32_t rs = format.redShift, gs = format.greenShift, bs = format.blueShift;
    const bool swap = format.msbFirst != (std::endian::native == std::endian::big);
    if constexpr (std::endian::native == std::endian::little) {
        // A whole pixel a step, so that the loop vectorises.
        if (!swap && rs == 16 && gs == 8 && bs == 0) {
            // The usual 24-bit layout, with shifts the compiler knows.
            for (size_t x = 0; x < count; ++x) {
                uint32_t v;
                std::memcpy(&v, in + x * 4, 4);
                v = (v & 0xFFu) << 16 | (v & 0xFF00u) | (v >> 16 & 0xFFu);
                std::memcpy(out + x * 4, &v, 4);
            }
            return;
        }
        if (!swap) {
            for (size_t x = 0; x < count; ++x) {
                uint32_t v;
                std::memcpy(&v, in + x * 4, 4);
                v = (v & 0xFFu) << rs | (v >> 8 & 0xFFu) << gs | (v >> 16 & 0xFFu) << bs;
                std::memcpy(out + x * 4, &v, 4);
            }
            return;
        }
    }
    for (size_t x = 0; x < count; ++x) {
        const uint32_t v = uint32_t(in[x * 4]) << rs | uint32_t(in[x * 4 + 1]) << gs | uint32_t(in[x * 4 + 2]) << bs;
        const uint32_t shown = swap ? byteSwap(v) : v;
        std::memcpy(out + x * 4, &shown, 4);
    }
}

void CX11DrawSurface::serverRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* out,
                                 int32_t outStride) const
{
    const size_t count = size_t(x1 - x0);
    if (m_shmSegment) {
        // The segment holds them in the server's layout already.
        for (int32_t y = y0; y < y1; ++y)
            std::memcpy(out + int64_t(y - y0) * outStride, m_shadow.pixelAt(x0, y), count * 4);
        return;
    }
    const CX11PixelFormat& f = m_system.pixelFormat();
    for (int32_t y = y0; y < y1; ++y)
        convertRow(f, m_shadow.pixelAt(x0, y), out + int64_t(y - y0) * outStride, count);
}

void CX11DrawSurface::put(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (!m_window || x1 <= x0 || y1 <= y0 || !m_system.isUsable())
        return;
    xcb_connection_t* c = m_system.connection();
    const CX11PixelFormat& f = m_system.pixelFormat();
    const int32_t width = m_shadow.width();
    const int32_t rowBytes = (x1 - x0) * 4;
    // A put goes as put-image only when it fits one request: a server with a
    // small request limit takes it through the segment.
    const size_t room = m_system.maxRequestBytes() > 64 ? m_system.maxRequestBytes() - 64 : 0;
    if (m_shmSegment && size_t(rowBytes) * size_t(y1 - y0) > std::min(kSmallPutBytes, room)) {
        // The server reads the segment while it runs the put. No completion
        // event is asked for: it would wake a host's loop once more a frame.
        // Any answer to a later request says the put has run (takeCompletion).
        m_putSequence = xcb_shm_put_image(c, m_window, m_gc, uint16_t(width), uint16_t(m_shadow.height()),
                                          uint16_t(x0), uint16_t(y0), uint16_t(x1 - x0), uint16_t(y1 - y0),
                                          int16_t(x0), int16_t(y0), f.depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                                          m_shmSegment, 0)
                            .sequence;
        ++m_system.m_puts;
        m_shmBusy = true;
        return;
    }
    // Bands of whole rows, each request under the server's limit. The
    // request holds a copy of the pixels once sent: a segment they came from
    // is not the server's (one a large put left busy stays so).
    const int32_t bandRows = int32_t(std::min<size_t>(room / size_t(rowBytes), size_t(y1 - y0)));
    if (bandRows < 1)
        return;
    for (int32_t y = y0; y < y1; y += bandRows) {
        const int32_t rows = std::min(bandRows, y1 - y);
        const uint8_t* data;
        if (m_shmSegment && x1 - x0 == width) {
            // Whole rows lie together in the segment.
            data = m_shadow.pixelAt(0, y);
        } else {
            m_band.resize(size_t(bandRows) * size_t(rowBytes));
            serverRows(x0, y, x1, y + rows, m_band.data(), rowBytes);
            data = m_band.data();
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, uint16_t(x1 - x0), uint16_t(rows), int16_t(x0),
                      int16_t(y), 0, f.depth, uint32_t(rows) * uint32_t(rowBytes), data);
        ++m_system.m_puts;
    }
}

void CX11DrawSurface::putCompleted(uint16_t sequence)
{
    // A completion of an earlier put (one waited for with a round trip) is
    // not this one's.
    if (m_shmBusy && sequence == uint16_t(m_putSequence))
        m_shmBusy = false;
}

void CX11DrawSurface::takeCompletion()
{
    if (!m_shmBusy)
        return;
    if (!m_system.isUsable()) {
        m_shmBusy = false;
        return;
    }
    // Known done when a later request was answered or an event came after
    // it (read without waiting); else one round trip.
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!xcb_poll_for_reply(m_system.connection(), m_putSequence, &reply, &error))
        m_system.roundTrip();
    std::free(reply);
    std::free(error);
    m_shmBusy = false;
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
    ++m_system.m_roundTrips;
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
    // Draws land in the surface's own pixels again (blank: the surface is
    // resized or its window gone).
    m_shadow.setTarget(nullptr, nullptr, nullptr);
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
