// A window nobody sees costs nothing: the product's editor whose window the
// host unmaps paints nothing (no put request reaches the X connection) and
// its render timer rests, whatever changes meanwhile; mapped again, one
// paint shows the latest values.

#include <gtest/gtest.h>

#include "Platform/X11/CX11Window.h"
#include "Platform/X11/X11Fixture.h"
#include "Support/AudioDataSet.h"
#include "Support/ConsoleCapture.h"
#include "Support/HeadlessEditor.h"
#include "UI/CUpdateTimer.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;

class X11HiddenEditor : public X11Test {};

TEST_F(X11HiddenEditor, PaintsNothingUntilShownThenTheLatestOnce)
{
    ConsoleCapture console;
    ProductSharedData shared;
    shared.folders().global();
    HeadlessEditor editor("UserInterface.xml", shared.root(), system.get());
    ASSERT_EQ(editor.loadError, "");
    auto* window = editor.find<CWindowRenderer>("ui.main-window.window-renderer");
    ASSERT_TRUE(window && window->nativeWindow && window->renderTimer);
    auto* native = dynamic_cast<CX11Window*>(window->nativeWindow);
    ASSERT_TRUE(native) << "the window is the X11 backend's";
    auto frames = [&] { editor.loop().advance(40ms); };
    ASSERT_TRUE(pumpUntil([&] { return window->paintCount > 0; }, frames));
    pumpIdle();
    EXPECT_TRUE(pumpUntil([&] { return window->renderTimer->isResting(); }, frames)) << "nothing to do: it rests";
    CView* header = editor.find<CView>("ui.main-window.header");
    ASSERT_TRUE(header);
    const int32_t hx = 300, hy = 1; // a pixel of the header's fill, above its controls
    auto headerPixel = [&] {
        system->sync();
        const std::vector<uint8_t> px = peer->imageRGB(native->id(), 620, 168);
        return std::vector<uint8_t>(px.begin() + (hy * 620 + hx) * 3, px.begin() + (hy * 620 + hx) * 3 + 3);
    };
    const std::vector<uint8_t> before = headerPixel();

    // The host hides the window.
    xcb_unmap_window(peer->c(), native->id());
    peer->sync();
    ASSERT_TRUE(pumpUntil([&] { return window->windowHidden; }, frames));
    pumpIdle();
    const uint64_t puts = system->putCount();
    const uint32_t paints = window->paintCount;
    // Values change meanwhile; only the last one counts.
    ASSERT_EQ(header->setAttrString(CString("color"), CString("Status"), 1), nullptr);
    ASSERT_EQ(header->setAttrString(CString("color"), CString("Button_Pushed"), 1), nullptr);
    for (int i = 0; i < 10; ++i) {
        frames();
        system->pumpEvents(5ms);
    }
    pumpIdle();
    EXPECT_TRUE(window->renderTimer->isResting());
    EXPECT_EQ(system->putCount(), puts) << "no put while unmapped";
    EXPECT_EQ(window->paintCount, paints);

    // Shown again: one paint, the latest values.
    xcb_map_window(peer->c(), native->id());
    peer->sync();
    ASSERT_TRUE(pumpUntil([&] { return window->paintCount > paints; }, frames));
    for (int i = 0; i < 10; ++i) {
        frames();
        system->pumpEvents(5ms);
    }
    pumpIdle();
    EXPECT_EQ(window->paintCount, paints + 1);
    EXPECT_GT(system->putCount(), puts);
    EXPECT_TRUE(window->renderTimer->isResting());
    const std::vector<uint8_t> shown = headerPixel();
    EXPECT_NE(shown, before);
    // What one more full paint would show: nothing newer is left out.
    ASSERT_EQ(paintWholeWindow(window), nullptr);
    pumpIdle();
    EXPECT_EQ(headerPixel(), shown);
    EXPECT_EQ(xErrors(), std::vector<std::string>{});
}

} // namespace
} // namespace zel::test
