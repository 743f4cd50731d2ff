// The X11 window system's desktop: the test display's one 1280 x 800
// monitor and its work area, the pointer warped and read back at scales 1
// and 2, the blank cursor, and a file dialog answered as cancelled.

#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/X11/CX11Window.h"
#include "Platform/X11/X11Fixture.h"
#include "Support/StubPrograms.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;

class X11System : public X11Test {};

TEST_F(X11System, OneMonitorAndTheWorkArea)
{
    // The peer asks the server over its own connection, so the decision to skip does not rest on
    // the window system under test.
    xcb_get_geometry_reply_t* root = xcb_get_geometry_reply(peer->c(), xcb_get_geometry(peer->c(), peer->root()), nullptr);
    ASSERT_TRUE(root);
    const bool testDisplay = root->width == 1280 && root->height == 800;
    // Freed before the skip, which returns from the test at once.
    std::free(root);
    if (!testDisplay)
        GTEST_SKIP() << "the display is not the tests' 1280 x 800 Xvfb screen";

    std::vector<CScreenInfo> screens = system->screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].frame.w, 1280);
    EXPECT_EQ(screens[0].frame.h, 800);
    EXPECT_EQ(screens[0].visibleFrame.h, 800);
    EXPECT_EQ(system->mainDisplayBounds().w, 1280);

    // A panel of 30 pixels at the top, then scale 2.
    const xcb_atom_t workarea = peer->atom("_NET_WORKAREA");
    // The order is x, y, width, height: a strip of 30 at the top leaves 800 - 30 = 770.
    const uint32_t area[] = {0, 30, 1280, 770};
    xcb_change_property(peer->c(), XCB_PROP_MODE_REPLACE, peer->root(), workarea, XCB_ATOM_CARDINAL, 32, 4, area);
    // The window system reads over another connection, so the server must have run the change
    // before it looks.
    peer->sync();
    system->setDefaultScale(2);
    screens = system->screens();
    // Removed before the first assertion. A failing ASSERT returns early and would otherwise leave
    // the work area on the root for later tests.
    xcb_delete_property(peer->c(), peer->root(), workarea);
    peer->sync();
    ASSERT_EQ(screens.size(), 1u);
    // The server's pixels are divided by the scale: 1280 x 800 becomes 640 x 400, the strip 30
    // becomes 15 and the height 770 becomes 385.
    EXPECT_EQ(screens[0].frame.w, 640);
    EXPECT_EQ(screens[0].frame.h, 400);
    EXPECT_EQ(screens[0].visibleFrame.y, 15);
    EXPECT_EQ(screens[0].visibleFrame.h, 385);
    EXPECT_EQ(screens[0].backingScale, 2);
}

TEST_F(X11System, WarpThenQuery)
{
    // The position goes in and comes out in scaled units, while the peer sees pixels: at scale 2
    // the pointer stands at 600, 400 on the root, still inside the test screen.
    for (double scale : {1.0, 2.0}) {
        system->setDefaultScale(scale);
        system->warpPointer({300, 200});
        const CScreenPoint p = system->pointerPosition();
        EXPECT_EQ(p.x, 300);
        EXPECT_EQ(p.y, 200);
        xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(peer->c(), xcb_query_pointer(peer->c(), peer->root()), nullptr);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->root_x, 300 * scale);
        EXPECT_EQ(reply->root_y, 200 * scale);
        std::free(reply);
        const CDeviceState state = system->deviceState();
        EXPECT_EQ(state.pointer.x, 300);
        EXPECT_EQ(state.buttons, 0u);
    }
}

TEST_F(X11System, HidingDefinesTheBlankCursor)
{
    CWindowStatus status;
    auto before = system->createTopLevel({0, 0, 50, 50}, CWindowKind::popup, nullptr, &sink, status);
    ASSERT_TRUE(before);
    // A window alone does not create the cursor; the first hiding does.
    EXPECT_EQ(system->blankCursor(), 0u);
    system->setCursorHidden(true);
    const xcb_cursor_t blank = system->blankCursor();
    EXPECT_NE(blank, 0u);
    // Made once; windows opened while hidden get it too.
    auto after = system->createTopLevel({0, 0, 50, 50}, CWindowKind::popup, nullptr, &sink, status);
    ASSERT_TRUE(after);
    system->setCursorHidden(false);
    system->setCursorHidden(true);
    // The same id after showing and hiding again means that the cursor was kept, not made anew.
    EXPECT_EQ(system->blankCursor(), blank);
    EXPECT_TRUE(system->isCursorHidden());
    system->setCursorHidden(false);
    EXPECT_FALSE(system->isCursorHidden());
    system->sync();
}

TEST_F(X11System, FileDialogThroughTheDesktopsChooser)
{
    ManualMainLoop loop;
    StubPrograms programs;
    // The stub takes zenity's place and supplies the path as its output, ending in a newline as a
    // program's line does.
    programs.add("zenity", "/tmp/a preset.cpf\n");
    int answers = 0;
    CFileDialogAnswer answer;
    CFileChooserRequest request;
    request.title = "Load";
    system->runFileDialog(request, [&](CFileDialogAnswer a) {
        ++answers;
        answer = std::move(a);
    });
    // The answer must not arrive from inside runFileDialog. It comes later, once the loop runs, so
    // a caller can finish its own work first.
    EXPECT_EQ(answers, 0);
    ASSERT_TRUE(runUntil(loop, [&] { return answers == 1; }));
    EXPECT_TRUE(answer.accepted) << answer.status.reason;
    // The newline is gone from the path and the space inside it is kept.
    EXPECT_EQ(answer.paths, std::vector<std::string>{"/tmp/a preset.cpf"});
    EXPECT_TRUE(programs.ran("zenity"));
}

} // namespace
} // namespace zel::test
