#pragma once
// The X11 draw surface: the face of a CX11Window. Draws land in a shadow
// framebuffer of the window's device pixels (the headless surface, so both
// backends sample images alike); the rectangles the draws of a pass touched
// are joined, and when the system sends its requests (flush, sync, the end
// of a dispatch pass) put on the window once. Where the server offers
// MIT-SHM the shadow's pixels are a shared-memory segment, written in the
// display's TrueColor layout as they are drawn. A large put sends them as
// they lie: the server reads the segment later, and until it is known to
// have done so no draw writes there. The put asks for no completion event,
// which would wake a host's loop once more a frame: the system's next
// dispatch pass, or else the next draw, learns that the server has read
// them from an answer to a later request, or makes one round trip. A small
// put (a knob's frame) carries its pixels in a put-image instead: they are
// copied into the request, so the segment is free at once and a series of
// small frames costs no round trip.
// Else the pixels are converted and put with put-image in bands of rows
// under the server's request limit. A paint of many sectors thus costs one
// put.
//
// Everything runs on the [main thread].

#include <cstdint>
#include <vector>

#include <xcb/xcb.h>

#include "Platform/CFramebufferSurface.h"

namespace zel {

class CX11WindowSystem;

// How a shown pixel is laid out: a 32-bit value with 8 bits a colour at
// these shifts, in the server's image byte order.
struct CX11PixelFormat {
    uint8_t depth = 24;
    uint8_t redShift = 16;
    uint8_t greenShift = 8;
    uint8_t blueShift = 0;
    bool msbFirst = false;
};

class CX11DrawSurface : public CDrawSurface {
public:
    // Puts of at most this many bytes of pixels (and within one request)
    // go as put-image, also from a shared-memory segment.
    static constexpr size_t kSmallPutBytes = 64 * 1024;

    // width x height device pixels at scale, shown on window.
    CX11DrawSurface(CX11WindowSystem& system, xcb_window_t window, int32_t width, int32_t height, double scale);
    ~CX11DrawSurface() override;
    CX11DrawSurface(const CX11DrawSurface&) = delete;
    CX11DrawSurface& operator=(const CX11DrawSurface&) = delete;

    double boundsHeight() const override { return m_shadow.boundsHeight(); }
    void drawAtPoint(const CScreenImage& image, double x, double y, const CSurfaceRect& from) override;
    void drawInRect(const CScreenImage& image, const CSurfaceRect& to, const CSurfaceRect& from) override;

    // The window's new size or scale: the pixels start blank.
    void resize(int32_t width, int32_t height, double scale);
    // Puts what was drawn since the last put; nothing when nothing was.
    void putPending();
    // The window is gone: nothing more is sent for it.
    void windowGone();
    // The connection is dropped: gone, and its graphics context with it.
    void connectionDropped();
    // The server has read the shared-memory put of this request sequence
    // (its low 16 bits).
    void putCompleted(uint16_t sequence);
    // Makes sure the server has read the last shared-memory put: known
    // from what the connection has read, else one round trip.
    void takeCompletion();

    // count pixels of the shadow's bytes (red, green, blue, unused) as the
    // server shows them in format: the AVX2 kernel where the processor has
    // it, else the plain one, with the same bytes.
    static void convertRow(const CX11PixelFormat& format, const uint8_t* in, uint8_t* out, size_t count);
    static void convertRowPlain(const CX11PixelFormat& format, const uint8_t* in, uint8_t* out, size_t count);
    // False, with nothing written, where the processor lacks AVX2.
    static bool convertRowAVX2(const CX11PixelFormat& format, const uint8_t* in, uint8_t* out, size_t count);

    // Reads for tests. The shadow's bytes are in the server's layout while
    // it lies in the segment.
    const CFramebufferSurface& shadow() const { return m_shadow; }
    bool usesSharedMemory() const { return m_shmSegment != 0; }
    // Whether the server may still be reading the segment.
    bool isSegmentBusy() const { return m_shmBusy; }

private:
    // Joins the device pixels under the rectangle of points (bottom-left
    // origin) to what the next put shows.
    void show(const CSurfaceRect& to);
    void put(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // The rows y0 to y1 of columns x0 to x1 in the server's layout, rows of
    // outStride bytes.
    void serverRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* out, int32_t outStride) const;
    // Before a draw: the segment attached (once) and free to write.
    void beforeDraw();
    static void writeRow(const void* format, const uint8_t* in, uint8_t* out, size_t count);
    bool attachSharedMemory();
    void detachSharedMemory();

    CX11WindowSystem& m_system;
    xcb_window_t m_window;
    xcb_gcontext_t m_gc = 0;
    CFramebufferSurface m_shadow;
    std::vector<uint8_t> m_band;
    // Device pixels drawn and not yet put; empty when x1 <= x0.
    int32_t m_pendingX0 = 0, m_pendingY0 = 0, m_pendingX1 = 0, m_pendingY1 = 0;
    // MIT-SHM: the segment of width x height pixels, its address, and
    // whether the server may still be reading it.
    uint32_t m_shmSegment = 0;
    uint8_t* m_shmAddress = nullptr;
    bool m_shmBusy = false;
    // The request sequence of the last shared-memory put.
    unsigned int m_putSequence = 0;
};

} // namespace zel
