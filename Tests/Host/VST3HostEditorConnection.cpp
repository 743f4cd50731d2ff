// The editor's X connection as a host sees it. A host that destroys its own
// windows and only then removes the view (a GTK host closing its plug-in
// window) gets no X error line in its log: the plug-in sends no request to a
// host window it knows is gone, and a BadWindow for one that vanished before
// it knew is expected, not an error (another editor keeps the connection, so
// the errors are read). With the last editor removed, the plug-in's
// connection to the display is closed: nothing of it (its helper window
// included) stays on the display.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "HostDisplay.h"
#include "HostEditorDriver.h"
#include "HostInstance.h"
#include "HostStderr.h"

namespace host {
namespace {

using namespace Steinberg;

TEST(VST3HostEditorConnection, HostWindowsGoneFirstAndTheLastEditorRemoved) {
  ZEL_REQUIRE_DISPLAY();
  CHostDisplay display;
  IPtr<CRunLoop> runLoop = make<CRunLoop>();
  IPtr<CPlugFrame> frame = make<CPlugFrame>(runLoop);
  SInstance instance, other;
  ASSERT_EQ(instance.create(), "");
  ASSERT_EQ(other.create(), "");
  const std::vector<xcb_window_t> before = display.children(display.root());
  const xcb_window_t otherParent = display.makeParent(0, 400, 1280, 400);
  IPtr<IPlugView> otherView(other.controller->createView(Vst::ViewType::kEditor), false);
  ASSERT_TRUE(otherView);
  ASSERT_EQ(otherView->setFrame(frame), kResultTrue);
  ASSERT_EQ(otherView->attached(reinterpret_cast<void*>(uintptr_t(otherParent)), kPlatformTypeX11EmbedWindowID),
            kResultOk);
  CHostEditorDriver(display, *runLoop, otherParent).runUntilPainted(620, 168);
  for (int cycle = 0; cycle < 4; ++cycle) {
    SCOPED_TRACE(cycle);
    // The host's top-level window and the one it embeds the editor in.
    const xcb_window_t top = display.makeParent(0, 0, 1280, 400);
    const xcb_window_t socket = xcb_generate_id(display.connection());
    xcb_create_window(display.connection(), XCB_COPY_FROM_PARENT, socket, top, 0, 0, 1280, 400, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(display.connection(), socket);
    EXPECT_EQ(display.takeErrors(), std::vector<std::string>{});
    IPtr<IPlugView> view(instance.controller->createView(Vst::ViewType::kEditor), false);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->setFrame(frame), kResultTrue);
    CStderrCapture log;
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(uintptr_t(socket)), kPlatformTypeX11EmbedWindowID), kResultOk);
    CHostEditorDriver(display, *runLoop, socket).runUntilPainted(620, 168);
    // Gone with the host's windows; the view is removed afterwards. On odd
    // cycles the editor hears of it before.
    xcb_destroy_window(display.connection(), top);
    EXPECT_EQ(display.takeErrors(), std::vector<std::string>{});
    if (cycle % 2)
      for (int turn = 0; turn < 10; ++turn) runLoop->runOnce(10);
    EXPECT_EQ(view->removed(), kResultOk);
    view->setFrame(nullptr);
    view = nullptr;
    // The other editor's passes read what the server answered.
    for (int turn = 0; turn < 10; ++turn) runLoop->runOnce(10);
    const std::string text = log.take();
    EXPECT_EQ(text.find("X error"), std::string::npos) << text;
  }
  EXPECT_EQ(otherView->removed(), kResultOk);
  otherView->setFrame(nullptr);
  otherView = nullptr;
  xcb_destroy_window(display.connection(), otherParent);
  // Nothing of the plug-in's is left on the display.
  std::vector<xcb_window_t> after = display.children(display.root());
  EXPECT_EQ(after, before);
  EXPECT_EQ(display.takeErrors(), std::vector<std::string>{});
}

} // namespace
} // namespace host
