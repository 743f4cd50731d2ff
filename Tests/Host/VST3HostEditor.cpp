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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "HostDisplay.h"
#include "HostEditorDriver.h"
#include "HostInstance.h"
#include "Support/ThreadCpuClock.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

namespace host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// One event from another client of the display, the send-event way.
template <class Event>
void forge(xcb_connection_t* c, xcb_window_t to, const Event& event, uint32_t mask = XCB_EVENT_MASK_NO_EVENT) {
  char raw[32] = {};
  std::memcpy(raw, &event, sizeof event < sizeof raw ? sizeof event : sizeof raw);
  xcb_send_event(c, 0, to, mask, raw);
}

std::string sizeText(const ViewRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.getWidth()) + "x" +
         std::to_string(r.getHeight());
}

class VST3HostEditor : public testing::Test {
protected:
  void SetUp() override {
    ZEL_REQUIRE_DISPLAY();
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
  CHostEditorDriver driver() const { return CHostEditorDriver(*display, *runLoop, parent); }
  xcb_window_t editorWindow() const { return driver().editorWindow(); }
  SScreenshot runUntilPainted(uint16_t w, uint16_t h) { return driver().runUntilPainted(w, h); }
  SScreenshot runUntilPixelChanges(const SScreenshot& from, int32_t x, int32_t y) {
    return driver().runUntilPixelChanges(from, x, y);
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

// Twenty opens and closes while the host's audio thread processes blocks.
TEST_F(VST3HostEditor, TwentyCycles) {
  ASSERT_EQ(startAudio(instance, 48000, kSample32, 256), "");
  CAudioRun run(2, 2, 256, false);
  run.fillInput();
  std::atomic<bool> stop{false};
  std::atomic<int32_t> blocks{0};
  std::thread audio([&] {
    while (!stop) {
      run.process(instance.processor, 0, 256);
      ++blocks;
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 20 && !HasFailure(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(view->attached(parentId(), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(runLoop->runTimers(), 1);
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(runLoop->timerCount(), 0u);
    EXPECT_TRUE(display->children(parent).empty());
  }
  stop = true;
  audio.join();
  EXPECT_GT(blocks.load(), 0);
  stopAudio(instance);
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
  EXPECT_EQ(runLoop->watchCount(), 2u) << "the editor's connection to the display and its main loop's wake-ups";
  const SScreenshot first = runUntilPainted(620, 168);
  EXPECT_FALSE(CHostDisplay::save(first, "host-editor").empty());
  ASSERT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(display->children(parent).empty()) << "no window after removed";
  ASSERT_EQ(view->attached(parentId(), kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_TRUE(runUntilPainted(620, 168) == first);
  ASSERT_EQ(view->removed(), kResultOk);
}

// The pointer over a control (by XTest, at its place in the layout table):
// its pixels change to the hover colours, and no pixel outside it does but
// the status line's, which shows the control's hint: text brighter than the
// line's own face, as far to the right as the hint is long (the A/B copy
// button's hint is more than twice as long as the bypass button's).
TEST_F(VST3HostEditor, HoverChangesTheControlAndShowsItsHint) {
  display->movePointer(1000, 390);
  ASSERT_EQ(view->attached(parentId(), kPlatformTypeX11EmbedWindowID), kResultOk);
  const SScreenshot before = runUntilPainted(620, 168);
  // The status line "frame" in the layout table: 0 152 620 16.
  const int32_t statusTop = 152;
  const auto brightness = [](const uint8_t* p) { return int32_t(p[0]) + p[1] + p[2]; };
  int32_t face = 0;
  for (int32_t py = statusTop; py < before.height; ++py)
    for (int32_t px = 0; px < before.width; ++px) face = std::max(face, brightness(before.at(px, py)));
  // The rightmost status-line pixel brighter than the face, -1 for none.
  const auto hintEnd = [&](const SScreenshot& shot) {
    int32_t end = -1;
    for (int32_t py = statusTop; py < shot.height; ++py)
      for (int32_t px = 0; px < shot.width; ++px)
        if (brightness(shot.at(px, py)) > face + 60) end = std::max(end, px);
    return end;
  };
  EXPECT_EQ(hintEnd(before), -1) << "a hint before any hover";
  // header.ab-copy and header.bypass in the layout table.
  const struct {
    int32_t x, y, w, h;
    const char* name;
  } controls[] = {{284, 4, 36, 20, "host-editor-hover"}, {560, 4, 52, 20, "host-editor-hover-bypass"}};
  std::vector<int32_t> ends;
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    display->movePointer(int16_t(c.x + c.w / 2), int16_t(c.y + c.h / 2));
    const SScreenshot after = runUntilPixelChanges(before, c.x + c.w / 2, c.y + 2);
    ASSERT_EQ(after.width, before.width);
    // The hint follows within a few frames.
    SScreenshot shot = after;
    for (int turn = 0; turn < 100 && hintEnd(shot) < 0; ++turn) {
      runLoop->runOnce(10);
      shot = display->screenshot(editorWindow());
    }
    CHostDisplay::save(shot, c.name);
    int32_t inside = 0, outside = 0;
    for (int32_t py = 0; py < statusTop; ++py)
      for (int32_t px = 0; px < before.width; ++px) {
        if (std::memcmp(shot.at(px, py), before.at(px, py), 3) == 0) continue;
        const bool in = px >= c.x && px < c.x + c.w && py >= c.y && py < c.y + c.h;
        ++(in ? inside : outside);
      }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
    ends.push_back(hintEnd(shot));
    EXPECT_GT(ends.back(), 0) << "no hint text in the status line";
  }
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_GT(ends[0], ends[1] * 2) << "the hint shown is not the hovered control's";
  ASSERT_EQ(view->removed(), kResultOk);
}

// A press on a control shows its pushed colour, the release its hover
// colour again.
TEST_F(VST3HostEditor, PressAndReleaseShowPushed) {
  display->movePointer(1000, 390);
  ASSERT_EQ(view->attached(parentId(), kPlatformTypeX11EmbedWindowID), kResultOk);
  const SScreenshot idle = runUntilPainted(620, 168);
  // header.ab-copy in the layout table: 284 4 36 20.
  const int32_t cx = 284 + 18, cy = 4 + 2;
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

// A click on the preset's name opens the preset list, as one on the arrow
// beside it does; a second click there closes it.
TEST_F(VST3HostEditor, PresetNameAndArrowOpenThePresetList) {
  display->movePointer(1000, 390);
  ASSERT_EQ(view->attached(parentId(), kPlatformTypeX11EmbedWindowID), kResultOk);
  runUntilPainted(620, 168);
  const auto click = [&](int16_t x, int16_t y) {
    display->movePointer(x, y);
    for (int turn = 0; turn < 3; ++turn) runLoop->runOnce(5);
    display->button(1, true);
    display->button(1, false);
  };
  // header.preset-name and header.preset-popup in the layout table.
  const struct {
    int16_t x, y;
    const char* name;
  } openers[] = {{72 + 74, 14, "the name"}, {224 + 8, 14, "the arrow"}};
  for (const auto& opener : openers) {
    SCOPED_TRACE(opener.name);
    click(opener.x, opener.y);
    xcb_window_t list = 0;
    for (int turn = 0; turn < 400 && !list; ++turn) {
      runLoop->runOnce(10);
      for (const xcb_window_t w : display->viewableTopLevels(parent))
        if (!CHostEditorDriver::uniform(display->screenshot(w))) list = w;
    }
    ASSERT_NE(list, 0u) << "no preset list";
    click(opener.x, opener.y);
    for (int turn = 0; turn < 400 && !display->viewableTopLevels(parent).empty(); ++turn) runLoop->runOnce(10);
    ASSERT_EQ(display->viewableTopLevels(parent), std::vector<xcb_window_t>{}) << "the list stayed open";
  }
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

// Another client of the display ends the editor's window: the host's
// window destroyed, the plug-in's connection killed (xkill), or, forged and
// ignored, a DestroyNotify or "WM_DELETE_WINDOW". Every host call after it
// answers without touching what the window's end freed (ASan watches);
// removed and a new attached open a painting editor again. A killed
// connection no longer wakes the host's loop.
TEST_F(VST3HostEditor, EveryHostCallIsSafeAfterAnOutsideClose) {
  CHostDisplay outsider;
  xcb_connection_t* out = outsider.connection();
  struct SCase {
    const char* name;
    bool ends;
    bool lost;
    void (*act)(xcb_connection_t* out, xcb_window_t parent, xcb_window_t editor);
  };
  const SCase cases[] = {
      {"forged DestroyNotify", false, false,
       [](xcb_connection_t* out, xcb_window_t parent, xcb_window_t editor) {
         xcb_destroy_notify_event_t e{};
         e.response_type = XCB_DESTROY_NOTIFY;
         e.event = e.window = editor;
         forge(out, editor, e, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
         forge(out, parent, e, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
       }},
      {"WM_DELETE_WINDOW", false, false,
       [](xcb_connection_t* out, xcb_window_t, xcb_window_t editor) {
         forge(out, editor,
               clientMessage(editor, internAtom(out, "WM_PROTOCOLS"), {internAtom(out, "WM_DELETE_WINDOW")}));
       }},
      {"the host's window destroyed", true, false,
       [](xcb_connection_t* out, xcb_window_t parent, xcb_window_t) { xcb_destroy_window(out, parent); }},
      {"the connection killed", true, true,
       [](xcb_connection_t* out, xcb_window_t, xcb_window_t editor) { xcb_kill_client(out, editor); }},
  };
  FUnknownPtr<IPlugViewContentScaleSupport> scale(view);
  ASSERT_TRUE(scale);
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    parent = display->makeParent(0, 0, 1280, 400);
    ASSERT_EQ(view->attached(parentId(), kPlatformTypeX11EmbedWindowID), kResultOk);
    runUntilPainted(620, 168);
    const xcb_window_t editor = editorWindow();
    ASSERT_NE(editor, 0u);
    c.act(out, parent, editor);
    EXPECT_EQ(outsider.takeErrors(), std::vector<std::string>{});
    // Wake-ups of the host's loop by the editor's descriptor, turn by turn.
    int32_t lateWakeUps = 0;
    for (int turn = 0; turn < 30; ++turn) {
      const int32_t told = runLoop->runOnce(10);
      if (turn >= 5) lateWakeUps += told;
    }
    EXPECT_EQ(lateWakeUps, 0) << "the host's loop still wakes for the editor";
    // The editor's connection unless it was lost, and its main loop's wake-ups.
    EXPECT_EQ(runLoop->watchCount(), c.lost ? 1u : 2u);
    if (!c.ends) {
      EXPECT_EQ(editorWindow(), editor) << "the editor's window stays in the host's";
    }
    ViewRect r(0, 0, 620, 168);
    const tresult acting = c.ends ? kResultFalse : kResultOk;
    EXPECT_EQ(view->onWheel(1.0f), acting);
    EXPECT_EQ(view->onSize(&r), acting);
    EXPECT_EQ(scale->setContentScaleFactor(1.0f), c.ends ? kResultFalse : kResultOk);
    EXPECT_EQ(view->onKeyDown('a', 0, 0), kResultFalse);
    EXPECT_EQ(view->onKeyUp('a', 0, 0), kResultFalse);
    view->onFocus(true);
    EXPECT_EQ(view->getSize(&r), kResultTrue);
    EXPECT_EQ(sizeText(r), "0,0 620x168");
    EXPECT_EQ(view->checkSizeConstraint(&r), kResultOk);
    EXPECT_EQ(view->canResize(), kResultFalse);
    runLoop->runOnce(10);
    ASSERT_EQ(view->removed(), kResultOk);
    // Requests about the destroyed window met errors on the host's side.
    display->takeErrors();
    parent = display->makeParent(0, 0, 1280, 400);
    ASSERT_EQ(view->attached(parentId(), kPlatformTypeX11EmbedWindowID), kResultOk);
    runUntilPainted(620, 168);
    ASSERT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(display->children(parent).empty());
  }
}

// Forgeries and bursts from another client, at the editor's window and the
// host's: no turn of the host's loop runs long, the window keeps its size
// as the server has it, and the editor still answers the pointer.
TEST_F(VST3HostEditor, ForgedEventsLeaveTheEditorUsable) {
  display->movePointer(1000, 390);
  ASSERT_EQ(view->attached(parentId(), kPlatformTypeX11EmbedWindowID), kResultOk);
  const SScreenshot before = runUntilPainted(620, 168);
  const xcb_window_t editor = editorWindow();
  ASSERT_NE(editor, 0u);
  CHostDisplay outsider;
  xcb_connection_t* out = outsider.connection();
  xcb_configure_notify_event_t huge{};
  huge.response_type = XCB_CONFIGURE_NOTIFY;
  huge.event = huge.window = editor;
  huge.width = 32767;
  huge.height = 16383;
  xcb_destroy_notify_event_t destroy{};
  destroy.response_type = XCB_DESTROY_NOTIFY;
  destroy.event = destroy.window = editor;
  xcb_mapping_notify_event_t mapping{};
  mapping.response_type = XCB_MAPPING_NOTIFY;
  mapping.request = XCB_MAPPING_KEYBOARD;
  mapping.first_keycode = 8;
  mapping.count = 248;
  const xcb_client_message_event_t position =
      clientMessage(editor, internAtom(out, "XdndPosition"), {parent});
  const xcb_client_message_event_t deleteWindow =
      clientMessage(editor, internAtom(out, "WM_PROTOCOLS"), {internAtom(out, "WM_DELETE_WINDOW")});
  for (xcb_window_t to : {editor, parent}) {
    const uint32_t mask = to == editor ? XCB_EVENT_MASK_STRUCTURE_NOTIFY : XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    forge(out, to, huge, mask);
    forge(out, to, destroy, mask);
    forge(out, to, deleteWindow);
  }
  for (int i = 0; i < 2000; ++i) forge(out, editor, mapping);
  for (int i = 0; i < 20000; ++i) forge(out, editor, position);
  EXPECT_EQ(outsider.takeErrors(), std::vector<std::string>{});
  // The server delivers the burst as the loop turns; the editor takes a
  // bounded part of it a turn. A turn waits at most 1 ms for its descriptor.
  // A turn's cost is read from this thread's CPU clock: on a loaded machine
  // the wall clock also counts the time other processes ran.
  std::chrono::nanoseconds longest{0};
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
  while (std::chrono::steady_clock::now() < end) {
    const auto start = zel::test::threadCpuNow();
    runLoop->runOnce(1);
    longest = std::max<std::chrono::nanoseconds>(longest, zel::test::threadCpuNow() - start);
  }
  EXPECT_LT(longest, std::chrono::milliseconds(50));
  EXPECT_EQ(editorWindow(), editor);
  uint16_t w = 0, h = 0;
  display->size(editor, w, h);
  EXPECT_EQ(w, 620);
  EXPECT_EQ(h, 168);
  // header.ab-copy in the layout table: 284 4 36 20.
  display->movePointer(284 + 18, 4 + 10);
  runUntilPixelChanges(before, 284 + 18, 4 + 2);
  EXPECT_EQ(view->onWheel(1.0f), kResultOk);
  ASSERT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(display->children(parent).empty());
}

} // namespace
} // namespace host
