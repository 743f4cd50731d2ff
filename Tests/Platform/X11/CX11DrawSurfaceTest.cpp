// The X11 draw surface shows the same pixels as the headless framebuffer:
// one scripted scene of unscaled and scaled draws, partial and overhanging
// source rectangles, drawn on both, compared with get-image at backing
// scales 1 and 2, with MIT-SHM and with put-image in bands.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "Platform/CHeadlessWindowSystem.h"
#include "Platform/X11/CX11Window.h"
#include "Platform/X11/X11Fixture.h"

namespace zel::test {
namespace {

void fillPattern(CScreenImage& image, uint32_t seed)
{
    uint8_t* p = image.bitmapData();
    for (int32_t y = 0; y < image.height(); ++y)
        for (int32_t x = 0; x < image.width(); ++x, p += 4) {
            p[0] = uint8_t(x * 7 + seed);
            p[1] = uint8_t(y * 11 + seed * 3);
            p[2] = uint8_t((x ^ y) * 5 + seed * 5);
            p[3] = 0xff;
        }
}

// The scene: a backdrop, tiles at points, a stretched and a shrunk copy,
// a source rectangle reaching past the image, and a draw partly off the
// surface.
void drawScene(CDrawSurface& surface, double scale)
{
    CScreenImage backdrop(int32_t(240 * scale), int32_t(150 * scale));
    CScreenImage tile(40, 30);
    fillPattern(backdrop, 1);
    fillPattern(tile, 77);
    surface.drawAtPoint(backdrop, 0, 0, {0, 0, 240 * scale, 150 * scale});
    surface.drawAtPoint(tile, 10, 12, {0, 0, 40, 30});
    surface.drawAtPoint(tile, 60.5, 40.25, {5, 5, 30, 20});
    surface.drawInRect(tile, {100, 60, 90, 55}, {0, 0, 40, 30});
    surface.drawInRect(tile, {20, 90, 17, 13}, {0, 0, 40, 30});
    surface.drawInRect(tile, {150, 10, 40, 40}, {20, 10, 40, 40});
    surface.drawAtPoint(tile, 225, 140, {0, 0, 40, 30});
}

struct ParityCase {
    double scale;
    bool sharedMemory;
};

class X11Parity : public X11Test, public ::testing::WithParamInterface<ParityCase> {};

TEST_P(X11Parity, SamePixelsAsHeadless)
{
    const ParityCase& param = GetParam();
    CHeadlessWindowSystem headless;
    LoggingSink headlessSink;
    CWindowStatus status;
    auto reference = headless.createTopLevel({0, 0, 240, 150}, CWindowKind::popup, nullptr, &headlessSink, status);
    ASSERT_TRUE(reference);
    reference->setBackingScale(param.scale);
    drawScene(reference->surface(), param.scale);

    system->setSharedMemoryAllowed(param.sharedMemory);
    system->setDefaultScale(param.scale);
    auto made = system->createTopLevel({30, 20, 240, 150}, CWindowKind::popup, nullptr, &sink, status);
    ASSERT_TRUE(made) << status.reason;
    // Put-image: bands of a few dozen rows.
    system->limitRequestBytes(64 * 1024);
    auto& window = static_cast<CX11Window&>(*made);
    window.show();
    pumpIdle();
    drawScene(window.surface(), param.scale);
    system->sync();
    EXPECT_EQ(window.drawSurface().usesSharedMemory(), param.sharedMemory);

    const auto& fb = static_cast<CHeadlessWindow&>(*reference).framebuffer();
    const auto w = uint16_t(fb.width()), h = uint16_t(fb.height());
    ASSERT_EQ(w, uint16_t(240 * param.scale));
    const std::vector<uint8_t> shown = peer->imageRGB(window.id(), w, h);
    ASSERT_EQ(shown.size(), size_t(w) * h * 3);
    int32_t differing = 0, firstX = -1, firstY = -1;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* want = fb.pixelAt(x, y);
            const uint8_t* got = &shown[(size_t(y) * w + x) * 3];
            if (want[0] != got[0] || want[1] != got[1] || want[2] != got[2]) {
                if (!differing++)
                    firstX = x, firstY = y;
            }
        }
    EXPECT_EQ(differing, 0) << "first at " << firstX << "," << firstY;
}

INSTANTIATE_TEST_SUITE_P(ScalesAndPuts, X11Parity,
                         ::testing::Values(ParityCase{1, true}, ParityCase{1, false}, ParityCase{2, true},
                                           ParityCase{2, false}),
                         [](const auto& info) {
                             return "Scale" + std::to_string(int(info.param.scale)) +
                                    (info.param.sharedMemory ? "Shm" : "PutImage");
                         });

} // namespace
} // namespace zel::test

namespace zel::test {
namespace {

// Only TrueColor visuals of 8-bit colours in 32-bit pixels are shown; any
// other display refuses the editor's windows with the reason.
TEST(CX11PixelFormat, VisualsTakenAndRefused)
{
    struct Case {
        uint8_t visualClass, depth, bitsPerPixel;
        uint32_t r, g, b;
        bool ok;
        uint8_t rShift, bShift;
    };
    const Case cases[] = {
        {XCB_VISUAL_CLASS_TRUE_COLOR, 24, 32, 0xff0000, 0xff00, 0xff, true, 16, 0},
        {XCB_VISUAL_CLASS_TRUE_COLOR, 32, 32, 0xff0000, 0xff00, 0xff, true, 16, 0},
        {XCB_VISUAL_CLASS_TRUE_COLOR, 24, 32, 0xff, 0xff00, 0xff0000, true, 0, 16},
        {XCB_VISUAL_CLASS_TRUE_COLOR, 16, 16, 0xf800, 0x7e0, 0x1f, false, 0, 0},
        {XCB_VISUAL_CLASS_TRUE_COLOR, 24, 24, 0xff0000, 0xff00, 0xff, false, 0, 0},
        {XCB_VISUAL_CLASS_TRUE_COLOR, 30, 32, 0x3ff00000, 0xffc00, 0x3ff, false, 0, 0},
        {XCB_VISUAL_CLASS_TRUE_COLOR, 24, 32, 0xff0000, 0xff0000, 0xff, false, 0, 0},
        {XCB_VISUAL_CLASS_PSEUDO_COLOR, 8, 8, 0, 0, 0, false, 0, 0},
        {XCB_VISUAL_CLASS_DIRECT_COLOR, 24, 32, 0xff0000, 0xff00, 0xff, false, 0, 0},
    };
    for (const Case& k : cases) {
        CX11PixelFormat format;
        const CWindowStatus status =
            CX11WindowSystem::pixelFormatOf(k.visualClass, k.depth, k.bitsPerPixel, k.r, k.g, k.b, false, format);
        EXPECT_EQ(status.ok(), k.ok) << int(k.visualClass) << " " << int(k.depth);
        if (k.ok) {
            EXPECT_EQ(format.redShift, k.rShift);
            EXPECT_EQ(format.blueShift, k.bShift);
            EXPECT_EQ(format.depth, k.depth);
        } else {
            EXPECT_EQ(status.code, kWindowSystemError);
            EXPECT_NE(status.reason.find("not 24- or 32-bit TrueColor"), std::string::npos) << status.reason;
        }
    }
}

} // namespace
} // namespace zel::test

namespace zel::test {
namespace {

// The shadow's red, green, blue (and unused) bytes land where the server's
// visual and image byte order put them.
TEST(CX11PixelFormat, PixelsConvertedToTheServersLayout)
{
    const uint8_t in[] = {0x11, 0x22, 0x33, 0x44, 0xA1, 0xB2, 0xC3, 0xD4};
    struct Case {
        const char* name;
        CX11PixelFormat format;
        std::vector<uint8_t> out;
    };
    const Case cases[] = {
        {"RGB, least significant byte first", {24, 16, 8, 0, false}, {0x33, 0x22, 0x11, 0, 0xC3, 0xB2, 0xA1, 0}},
        {"RGB, most significant byte first", {24, 16, 8, 0, true}, {0, 0x11, 0x22, 0x33, 0, 0xA1, 0xB2, 0xC3}},
        {"BGR, least significant byte first", {24, 0, 8, 16, false}, {0x11, 0x22, 0x33, 0, 0xA1, 0xB2, 0xC3, 0}},
        {"BGR, most significant byte first", {32, 0, 8, 16, true}, {0, 0x33, 0x22, 0x11, 0, 0xC3, 0xB2, 0xA1}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(8, 0xEE);
        CX11DrawSurface::convertRow(c.format, in, out.data(), 2);
        EXPECT_EQ(out, c.out) << c.name;
        // A row long enough for the vector loops converts each pixel alike.
        std::vector<uint8_t> row, wide(37 * 4, 0xEE);
        for (int i = 0; i < 37; ++i) row.insert(row.end(), in + (i % 2) * 4, in + (i % 2) * 4 + 4);
        CX11DrawSurface::convertRow(c.format, row.data(), wide.data(), 37);
        for (int i = 0; i < 37; ++i)
            EXPECT_TRUE(std::equal(wide.begin() + i * 4, wide.begin() + i * 4 + 4, c.out.begin() + (i % 2) * 4))
                << c.name << " pixel " << i;
    }
}

} // namespace
} // namespace zel::test

namespace zel::test {
namespace {

// After a shared-memory put (a frame larger than a small put) the segment is
// the server's until the put is known to have run. No completion event is
// asked for (it would wake a host's loop once more a frame): the next
// dispatch pass learns it, and a draw that comes sooner waits, so what the
// window shows is the later draw.
TEST_F(X11Test, SegmentFreedWithoutACompletionEvent)
{
    CWindowStatus status;
    auto made = system->createTopLevel({30, 20, 160, 120}, CWindowKind::popup, nullptr, &sink, status);
    ASSERT_TRUE(made) << status.reason;
    auto& window = static_cast<CX11Window&>(*made);
    window.show();
    pumpIdle();
    CScreenImage first(160, 120), second(160, 120);
    fillPattern(first, 1);
    fillPattern(second, 2);
    CX11DrawSurface& surface = window.drawSurface();
    surface.drawAtPoint(first, 0, 0, {0, 0, 160, 120});
    if (!surface.usesSharedMemory())
        GTEST_SKIP() << "the display offers no MIT-SHM";
    system->flush();
    EXPECT_TRUE(surface.isSegmentBusy());
    system->dispatchPending();
    EXPECT_FALSE(surface.isSegmentBusy()) << "a pass learns that the put has run";
    system->sync();
    int completions = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(system->connection())) {
        completions += system->isShmCompletion(*event);
        std::free(event);
    }
    EXPECT_EQ(completions, 0);

    surface.drawAtPoint(first, 0, 0, {0, 0, 160, 120});
    system->flush();
    surface.drawAtPoint(second, 0, 0, {0, 0, 160, 120});
    system->sync();
    const std::vector<uint8_t> shown = peer->imageRGB(window.id(), 160, 120);
    ASSERT_EQ(shown.size(), 160u * 120 * 3);
    for (int32_t y = 0; y < 120; y += 7)
        for (int32_t x = 0; x < 160; x += 9) {
            const uint8_t* want = second.bitmapData() + y * second.bytesPerRow() + x * 4;
            const uint8_t* got = &shown[(size_t(y) * 160 + x) * 3];
            EXPECT_EQ((std::vector<uint8_t>{got[0], got[1], got[2]}), (std::vector<uint8_t>{want[0], want[1], want[2]}))
                << x << "," << y;
        }
}

} // namespace
} // namespace zel::test

namespace zel::test {
namespace {

// The AVX2 kernel writes the plain kernel's bytes for every layout a visual
// may have, at every row length (whole vector steps and a masked tail) and
// at unaligned addresses, and nothing past the row.
TEST(CX11PixelFormat, AVX2RowsMatchThePlainOnes)
{
    const CX11PixelFormat formats[] = {
        {24, 16, 8, 0, false}, {24, 16, 8, 0, true}, {24, 0, 8, 16, false},
        {32, 0, 8, 16, true},  {32, 24, 16, 8, false}, {32, 8, 16, 24, true},
    };
    const size_t widths[] = {0, 1, 7, 8, 9, 31, 33, 64, 100};
    const size_t offsets[] = {0, 1, 3, 5};
    std::vector<uint8_t> in(120 * 4);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i * 37 + 11);
    for (const CX11PixelFormat& f : formats)
        for (size_t width : widths)
            for (size_t offset : offsets) {
                std::vector<uint8_t> plain(width * 4 + 16, 0xEE), fast(plain.size(), 0xEE);
                CX11DrawSurface::convertRowPlain(f, in.data() + offset, plain.data() + offset, width);
                if (!CX11DrawSurface::convertRowAVX2(f, in.data() + offset, fast.data() + offset, width))
                    GTEST_SKIP() << "the processor has no AVX2";
                EXPECT_EQ(fast, plain) << "shifts " << int(f.redShift) << "," << int(f.greenShift) << ","
                                       << int(f.blueShift) << (f.msbFirst ? " msb" : " lsb") << " width " << width
                                       << " offset " << offset;
                std::fill(fast.begin(), fast.end(), 0xEE);
                CX11DrawSurface::convertRow(f, in.data() + offset, fast.data() + offset, width);
                EXPECT_EQ(fast, plain) << "convertRow, width " << width << " offset " << offset;
            }
}

} // namespace
} // namespace zel::test

namespace zel::test {
namespace {

// Frames of a few knobs' pixels go as put-image, so the segment is free
// again at once: a series of them (a knob following automation) makes no
// round trip, each is one put, and the window shows them exactly, at odd
// places and as whole rows. A whole frame still goes from the segment.
TEST_F(X11Test, SmallPutsNeedNoRoundTrip)
{
    CHeadlessWindowSystem headless;
    LoggingSink headlessSink;
    CWindowStatus status;
    auto reference = headless.createTopLevel({0, 0, 200, 150}, CWindowKind::popup, nullptr, &headlessSink, status);
    ASSERT_TRUE(reference);
    auto made = system->createTopLevel({30, 20, 200, 150}, CWindowKind::popup, nullptr, &sink, status);
    ASSERT_TRUE(made) << status.reason;
    auto& window = static_cast<CX11Window&>(*made);
    window.show();
    pumpIdle();
    CX11DrawSurface& surface = window.drawSurface();
    CScreenImage backdrop(200, 150), tile(37, 23);
    fillPattern(backdrop, 3);
    for (CDrawSurface* s : {&reference->surface(), static_cast<CDrawSurface*>(&surface)})
        s->drawAtPoint(backdrop, 0, 0, {0, 0, 200, 150});
    if (!surface.usesSharedMemory())
        GTEST_SKIP() << "the display offers no MIT-SHM";
    system->sync();
    EXPECT_TRUE(surface.isSegmentBusy()) << "a whole frame goes from the segment";

    const uint64_t trips = system->roundTripCount(), puts = system->putCount();
    constexpr int kFrames = 12;
    for (int k = 0; k < kFrames; ++k) {
        fillPattern(tile, uint32_t(10 + k));
        for (CDrawSurface* s : {&reference->surface(), static_cast<CDrawSurface*>(&surface)})
            s->drawAtPoint(tile, 3 + k * 13, 5 + k * 9, {0, 0, 37, 23});
        system->dispatchPending();
        EXPECT_FALSE(surface.isSegmentBusy()) << "frame " << k;
    }
    // A strip of whole rows goes straight from the segment.
    for (CDrawSurface* s : {&reference->surface(), static_cast<CDrawSurface*>(&surface)})
        s->drawAtPoint(backdrop, 0, 61, {0, 7, 200, 20});
    system->dispatchPending();
    EXPECT_FALSE(surface.isSegmentBusy());
    EXPECT_EQ(system->roundTripCount(), trips);
    EXPECT_EQ(system->putCount() - puts, uint64_t(kFrames + 1));

    system->sync();
    const auto& fb = static_cast<CHeadlessWindow&>(*reference).framebuffer();
    const std::vector<uint8_t> shown = peer->imageRGB(window.id(), 200, 150);
    ASSERT_EQ(shown.size(), 200u * 150 * 3);
    int32_t differing = 0;
    for (int32_t y = 0; y < 150; ++y)
        for (int32_t x = 0; x < 200; ++x)
            differing += !std::equal(fb.pixelAt(x, y), fb.pixelAt(x, y) + 3, &shown[(size_t(y) * 200 + x) * 3]);
    EXPECT_EQ(differing, 0);
}

} // namespace
} // namespace zel::test
