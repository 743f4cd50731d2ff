// The product's window drawn by the editor through the X11 backend: its
// first frame, read back with get-image, has the pixels of the same window
// drawn headless, at pixel ratios 1 and 2, with and without MIT-SHM. The
// frame reaches the screen the way a desktop asks for it: the server's
// expose of the mapped window becomes one "paint".

#include <gtest/gtest.h>

#include "Platform/CHeadlessWindow.h"
#include "Platform/X11/CX11Window.h"
#include "Platform/X11/X11Fixture.h"
#include "Support/AudioDataSet.h"
#include "Support/ConsoleCapture.h"
#include "Support/HeadlessEditor.h"
#include "Support/ObjectTree.h"
#include "Support/PngSnapshot.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"

namespace zel::test {
namespace {

struct Case {
    double scale;
    bool sharedMemory;
};

class X11ProductWindow : public X11Test, public ::testing::WithParamInterface<Case> {
protected:
    // The preferences shared by the maker's editors live in the global store.
    static CObject* withGlobalStore(ProductSharedData& data)
    {
        data.folders().global();
        return data.root();
    }
};

TEST_P(X11ProductWindow, SamePixelsAsHeadless)
{
    const Case& param = GetParam();
    ConsoleCapture console;
    ProductSharedData shared;
    std::vector<uint8_t> reference;
    int32_t width = 0, height = 0;
    {
        HeadlessEditor editor("UserInterface.xml", withGlobalStore(shared));
        ASSERT_EQ(editor.loadError, "");
        auto* window = editor.find<CWindowRenderer>("ui.main-window.window-renderer");
        ASSERT_TRUE(window && window->nativeWindow);
        window->nativeWindow->setBackingScale(param.scale);
        // The layout at the new ratio, as the render timer runs it before a frame.
        ASSERT_EQ(takeAllLines(editor.find<CView>("ui.main-window")->viewArea->update()), "");
        ASSERT_EQ(takeAllLines(paintWholeWindow(window)), "");
        const CFramebufferSurface& fb = static_cast<CHeadlessWindow*>(window->nativeWindow)->framebuffer();
        width = fb.width();
        height = fb.height();
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                reference.insert(reference.end(), fb.pixelAt(x, y), fb.pixelAt(x, y) + 3);
    }
    ASSERT_EQ(width, int32_t(620 * param.scale));

    system->setSharedMemoryAllowed(param.sharedMemory);
    system->setDefaultScale(param.scale);
    HeadlessEditor editor("UserInterface.xml", withGlobalStore(shared), system.get());
    ASSERT_EQ(editor.loadError, "");
    auto* window = editor.find<CWindowRenderer>("ui.main-window.window-renderer");
    ASSERT_TRUE(window && window->nativeWindow);
    auto* native = dynamic_cast<CX11Window*>(window->nativeWindow);
    ASSERT_TRUE(native) << "the window is the X11 backend's";
    // Mapped by the editor: the server's expose is its first paint.
    ASSERT_TRUE(pumpUntil([&] { return window->paintCount > 0; }));
    pumpIdle();
    system->sync();
    const std::vector<uint8_t> shown = peer->imageRGB(native->id(), uint16_t(width), uint16_t(height));
    ASSERT_EQ(shown.size(), reference.size());
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i] != reference[i] && !differing++)
            first = i / 3;
    EXPECT_EQ(differing, 0u) << "first at " << first % size_t(width) << "," << first / size_t(width);
    std::vector<uint8_t> rgbx;
    for (size_t i = 0; i < shown.size(); i += 3)
        rgbx.insert(rgbx.end(), {shown[i], shown[i + 1], shown[i + 2], 0});
    writePngSnapshot("x11-product-window-" + std::to_string(int(param.scale)), rgbx.data(), width, height, width * 4);
}

INSTANTIATE_TEST_SUITE_P(ScalesAndPuts, X11ProductWindow,
                         ::testing::Values(Case{1, true}, Case{1, false}, Case{2, true}, Case{2, false}),
                         [](const auto& info) {
                             return "Scale" + std::to_string(int(info.param.scale)) +
                                    (info.param.sharedMemory ? "Shm" : "PutImage");
                         });

} // namespace
} // namespace zel::test
