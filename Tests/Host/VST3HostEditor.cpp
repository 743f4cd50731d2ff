// The editor view as a Linux host drives it, on a display: its own frame
// and run loop (timers and watched descriptors), a window of its own as the
// parent, the size and its constraint, the host's content scale answered by
// a resize from the run loop, the first paint read back with get-image
// (written as PNG into snapshots/), and attach / remove cycles that leave
// no window and no X error behind. Without a display the cases skip, saying
// why (ZEL_REQUIRE_X11=1: they fail).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "HostDisplay.h"
#include "HostInstance.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

namespace host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

std::string sizeText(const ViewRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.getWidth()) + "x" +
         std::to_string(r.getHeight());
}

class VST3HostEditor : public testing::Test {
protected:
  void SetUp() override {
    const std::string why = missingDisplay();
    if (!why.empty()) {
      if (displayRequired()) FAIL() << why << " (ZEL_REQUIRE_X11=1)";
      GTEST_SKIP() << why;
    }
    display = std::make_unique<CHostDisplay>();
    parent = display->makeParent(0, 0, 1280, 400);
    ASSERT_EQ(instance.create(), "");
    view = IPtr<IPlugView>(instance.controller->createView(ViewType::kEditor), false);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->setFrame(frame), kResultTrue);
  }
  void TearDown() override {
    if (view) view->setFrame(nullptr);
    view = nullptr;
    if (display) {
      EXPECT_EQ(display->takeErrors(), std::vector<std::string>{});
    }
  }
  void* parentId() const { return reinterpret_cast<void*>(uintptr_t(parent)); }
  // The editor's window under the host's; 0 while there is none.
  xcb_window_t editorWindow() const {
    const std::vector<xcb_window_t> kids = display->children(parent);
    return kids.size() == 1 ? kids[0] : 0;
  }
  // Turns the host's loop until the editor's window of w x h pixels shows
  // more than one colour, at most 5 s; its screenshot.
  SScreenshot runUntilPainted(uint16_t w, uint16_t h) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    SScreenshot shot;
    while (std::chrono::steady_clock::now() < end) {
      runLoop->runOnce(10);
      if (const xcb_window_t window = editorWindow()) {
        shot = display->screenshot(window);
        if (shot.width == w && shot.height == h && !uniform(shot)) return shot;
      }
    }
    ADD_FAILURE() << "no paint of " << w << "x" << h << " within 5 s";
    return shot;
  }
  // Turns the host's loop until the pixel at (x, y) of the editor's window
  // differs from the one in from, at most 5 s; the screenshot then.
  SScreenshot runUntilPixelChanges(const SScreenshot& from, int32_t x, int32_t y) {
    SScreenshot shot;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      runLoop->runOnce(10);
      shot = display->screenshot(editorWindow());
      if (shot.width == from.width && shot.height == from.height &&
          std::memcmp(shot.at(x, y), from.at(x, y), 3) != 0)
        return shot;
    }
    ADD_FAILURE() << "the pixel at " << x << "," << y << " did not change within 5 s";
    return shot;
  }
  static bool uniform(const SScreenshot& s) {
    for (size_t i = 3; i + 2 < s.rgb.size(); i += 3)
      if (s.rgb[i] != s.rgb[0] || s.rgb[i + 1] != s.rgb[1] || s.rgb[i + 2] != s.rgb[2]) return false;
    return true;
  }

  std::unique_ptr<CHostDisplay> display;
  xcb_window_t parent = 0;
  SInstance instance;
  IPtr<CRunLoop> runLoop = make<CRunLoop>();
  IPtr<CPlugFrame> frame = make<CPlugFrame>(runLoop);
  IPtr<IPlugView> view;
};

TEST_F(VST3HostEditor, AttachesScalesAndCloses) {
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultTrue);
  EXPECT_EQ(sizeText(size), "0,0 620x168");
  EXPECT_EQ(view->canResize(), kResultFalse);
  // The product's minimum is its size: narrower rectangles are widened.
  ViewRect narrow(0, 0, 400, 250);
  EXPECT_EQ(view->checkSizeConstraint(&narrow), kResultOk);
  EXPECT_EQ(sizeText(narrow), "0,0 620x250");

  ASSERT_EQ(view->attached(parentId(), kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(runLoop->timerCount(), 1u);
  EXPECT_EQ(view->attached(parentId(), kPlatformTypeX11EmbedWindowID), kResultFalse) << "already open";
  runLoop->runTimers();

  FUnknownPtr<IPlugViewContentScaleSupport> scale(view);
  ASSERT_TRUE(scale);
  EXPECT_EQ(scale->setContentScaleFactor(8.0f), kResultFalse);
  frame->inHostCall = true;
  EXPECT_EQ(scale->setContentScaleFactor(2.0f), kResultOk);
  frame->inHostCall = false;
  EXPECT_TRUE(frame->resizes.empty());
  runLoop->runTimers();
  ASSERT_EQ(frame->resizes.size(), 1u);
  EXPECT_EQ(sizeText(frame->resizes[0]), "0,0 1240x336");
  EXPECT_EQ(frame->resizesInHostCall, 0);
  ASSERT_EQ(view->getSize(&size), kResultTrue);
  EXPECT_EQ(sizeText(size), "0,0 1240x336");
  ViewRect small(0, 0, 100, 100);
  EXPECT_EQ(view->checkSizeConstraint(&small), kResultOk);
  EXPECT_EQ(sizeText(small), "0,0 1240x336");

  EXPECT_EQ(view->onWheel(-1.0f), kResultOk);
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(runLoop->timerCount(), 0u);
}

// The size the host gives the editor holds every control of the product's
// window, as the layout table lists them (name, x, y, width, height in
// points at UI scale 1).
TEST_F(VST3HostEditor, SizeHoldsTheProductLayout) {
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultTrue);
  std::ifstream in(ZEL_PRODUCT_LAYOUT);
  ASSERT_TRUE(in.good()) << ZEL_PRODUCT_LAYOUT;
  int rows = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;
    fields >> name >> x >> y >> w >> h;
    ASSERT_FALSE(fields.fail()) << line;
    EXPECT_TRUE(x >= 0 && y >= 0 && x + w <= size.getWidth() && y + h <= size.getHeight()) << line;
    ++rows;
  }
  EXPECT_GT(rows, 0);
}

TEST_F(VST3HostEditor, TwentyCycles) {
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(view->attached(parentId(), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(runLoop->runTimers(), 1);
    ASSERT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(runLoop->timerCount(), 0u);
    EXPECT_TRUE(display->children(parent).empty());
  }
}

TEST_F(VST3HostEditor, NoRunLoopNoEditor) {
  IPtr<CPlugFrame> bare = make<CPlugFrame>();
  ASSERT_EQ(view->setFrame(bare), kResultTrue);
  EXPECT_EQ(view->attached(parentId(), kPlatformTypeX11EmbedWindowID), kResultFalse);
  // The host context's run loop serves as well.
  SInstance other;
  IPtr<CRunLoop> contextLoop = make<CRunLoop>();
  ASSERT_EQ(other.create(contextLoop), "");
  IPtr<IPlugView> otherView(other.controller->createView(ViewType::kEditor), false);
  ASSERT_TRUE(otherView);
  otherView->setFrame(bare);
  ASSERT_EQ(otherView->attached(parentId(), kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(contextLoop->timerCount(), 1u);
  EXPECT_EQ(otherView->removed(), kResultOk);
  EXPECT_EQ(contextLoop->timerCount(), 0u);
  otherView->setFrame(nullptr);
}

// The first paint in the host's window, read back; after removed no window
// is left; attached again paints the same picture.
TEST_F(VST3HostEditor, PaintsInTheHostsWindow) {
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeNSView), kResultFalse);
  ASSERT_EQ(view->attached(parentId(), kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(runLoop->watchCount(), 1u) << "the editor's connection to the display";
  const SScreenshot first = runUntilPainted(620, 168);
  EXPECT_FALSE(CHostDisplay::save(first, "host-editor").empty());
  ASSERT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(display->children(parent).empty()) << "no window after removed";
  ASSERT_EQ(view->attached(parentId(), kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_TRUE(runUntilPainted(620, 168) == first);
  ASSERT_EQ(view->removed(), kResultOk);
}

// The pointer over a control (by XTest, at its place in the layout table):
// its pixels change to the hover colours, and no pixel outside it does.
TEST_F(VST3HostEditor, HoverChangesTheControlAndNothingElse) {
  display->movePointer(1000, 390);
  ASSERT_EQ(view->attached(parentId(), kPlatformTypeX11EmbedWindowID), kResultOk);
  const SScreenshot before = runUntilPainted(620, 168);
  // header.ab in the layout table: 248 4 32 20.
  const int32_t x = 248, y = 4, w = 32, h = 20;
  display->movePointer(int16_t(x + w / 2), int16_t(y + h / 2));
  const SScreenshot after = runUntilPixelChanges(before, x + w / 2, y + 2);
  ASSERT_EQ(after.width, before.width);
  CHostDisplay::save(after, "host-editor-hover");
  int32_t inside = 0, outside = 0;
  for (int32_t py = 0; py < before.height; ++py)
    for (int32_t px = 0; px < before.width; ++px) {
      if (std::memcmp(after.at(px, py), before.at(px, py), 3) == 0) continue;
      const bool in = px >= x && px < x + w && py >= y && py < y + h;
      ++(in ? inside : outside);
    }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
  ASSERT_EQ(view->removed(), kResultOk);
}

// A press on a control shows its pushed colour, the release its hover
// colour again.
TEST_F(VST3HostEditor, PressAndReleaseShowPushed) {
  display->movePointer(1000, 390);
  ASSERT_EQ(view->attached(parentId(), kPlatformTypeX11EmbedWindowID), kResultOk);
  const SScreenshot idle = runUntilPainted(620, 168);
  // header.ab in the layout table: 248 4 32 20.
  const int32_t cx = 248 + 16, cy = 4 + 2;
  display->movePointer(int16_t(cx), int16_t(4 + 10));
  const SScreenshot hover = runUntilPixelChanges(idle, cx, cy);
  display->button(1, true);
  const SScreenshot pushed = runUntilPixelChanges(hover, cx, cy);
  CHostDisplay::save(pushed, "host-editor-pushed");
  EXPECT_NE(std::memcmp(pushed.at(cx, cy), idle.at(cx, cy), 3), 0) << "pushed is not the idle colour";
  display->button(1, false);
  const SScreenshot released = runUntilPixelChanges(pushed, cx, cy);
  EXPECT_EQ(std::memcmp(released.at(cx, cy), hover.at(cx, cy), 3), 0) << "hover again after the release";
  ASSERT_EQ(view->removed(), kResultOk);
}

// Content scale 2: the host is asked for twice the size, and the next
// picture has twice the pixels.
TEST_F(VST3HostEditor, ContentScaleTwoDoublesThePicture) {
  ASSERT_EQ(view->attached(parentId(), kPlatformTypeX11EmbedWindowID), kResultOk);
  runUntilPainted(620, 168);
  FUnknownPtr<IPlugViewContentScaleSupport> scale(view);
  ASSERT_TRUE(scale);
  ASSERT_EQ(scale->setContentScaleFactor(2.0f), kResultOk);
  const SScreenshot doubled = runUntilPainted(1240, 336);
  ASSERT_FALSE(frame->resizes.empty());
  EXPECT_EQ(sizeText(frame->resizes.back()), "0,0 1240x336");
  CHostDisplay::save(doubled, "host-editor-scale2");
  ASSERT_EQ(view->removed(), kResultOk);
}

} // namespace
} // namespace host
