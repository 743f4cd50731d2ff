// The X11 draw surface shows the same pixels as the headless framebuffer:
// one scripted scene of unscaled and scaled draws, partial and overhanging
// source rectangles, drawn on both, compared with get-image at backing
// scales 1 and 2, with MIT-SHM and with put-image in bands.

#include <gtest/gtest.h>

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
