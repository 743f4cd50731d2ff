// The editor view as a Linux host drives it: its own frame and run loop, a
// made-up X11 window id, the size and its constraint, the host's content
// scale answered by a resize from the run loop, and attach / remove cycles.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "HostInstance.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

namespace host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// A window id no X server gave: the plug-in only hands it on.
void* const kWindowId = reinterpret_cast<void*>(uintptr_t(0x3e00011));

std::string sizeText(const ViewRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.getWidth()) + "x" +
         std::to_string(r.getHeight());
}

class VST3HostEditor : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(instance.create(), "");
    view = IPtr<IPlugView>(instance.controller->createView(ViewType::kEditor), false);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->setFrame(frame), kResultTrue);
  }
  void TearDown() override {
    if (view) view->setFrame(nullptr);
    view = nullptr;
  }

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

  ASSERT_EQ(view->attached(kWindowId, kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(runLoop->timerCount(), 1u);
  EXPECT_EQ(view->attached(kWindowId, kPlatformTypeX11EmbedWindowID), kResultFalse) << "already open";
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
    ASSERT_EQ(view->attached(kWindowId, kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(runLoop->runTimers(), 1);
    ASSERT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(runLoop->timerCount(), 0u);
  }
}

TEST_F(VST3HostEditor, NoRunLoopNoEditor) {
  IPtr<CPlugFrame> bare = make<CPlugFrame>();
  ASSERT_EQ(view->setFrame(bare), kResultTrue);
  EXPECT_EQ(view->attached(kWindowId, kPlatformTypeX11EmbedWindowID), kResultFalse);
  // The host context's run loop serves as well.
  SInstance other;
  IPtr<CRunLoop> contextLoop = make<CRunLoop>();
  ASSERT_EQ(other.create(contextLoop), "");
  IPtr<IPlugView> otherView(other.controller->createView(ViewType::kEditor), false);
  ASSERT_TRUE(otherView);
  otherView->setFrame(bare);
  ASSERT_EQ(otherView->attached(kWindowId, kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(contextLoop->timerCount(), 1u);
  EXPECT_EQ(otherView->removed(), kResultOk);
  EXPECT_EQ(contextLoop->timerCount(), 0u);
  otherView->setFrame(nullptr);
}

} // namespace
} // namespace host
