// A value typed into a readout while the host holds the keyboard, as a host
// whose own window keeps the X input focus does: the host's window speaks
// XEMBED, answers a focus request with "focus-in" but leaves the X focus
// where it is, and takes every key that reaches it as its own (a host
// drops a marker on Return). Its keys go to a focus window of its own
// beside the editor's, and like a toolkit answering the window manager's
// take-focus for a click, it focuses that window with the click's time
// once the editor has handled the click. A click opens the readout's edit
// box; while it is open the editor holds the keyboard, and gives it back
// when it closes. Keys are XTest's, as a keyboard types them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "HostDisplay.h"
#include "HostEditorDriver.h"
#include "HostInstance.h"
#include "HostLayout.h"

namespace host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr ParamID kCrossover = 1;
constexpr uint32_t kXEmbedEmbeddedNotify = 0;
constexpr uint32_t kXEmbedRequestFocus = 3;
constexpr uint32_t kXEmbedFocusIn = 4;
constexpr uint32_t kReturn = 0xff0d, kKeypadEnter = 0xff8d, kEscape = 0xff1b;

class VST3HostEditorTyping : public testing::Test {
protected:
  void SetUp() override {
    ZEL_REQUIRE_DISPLAY();
    display = std::make_unique<CHostDisplay>();
    c = display->connection();
    host = display->makeParent(0, 0, 1280, 400);
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    xcb_change_window_attributes(c, host, XCB_CW_EVENT_MASK, &mask);
    xembed = internAtom(c, "_XEMBED");
    display->movePointer(1000, 390);
    ASSERT_EQ(instance.create(), "");
    view = IPtr<IPlugView>(instance.controller->createView(ViewType::kEditor), false);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->setFrame(frame), kResultTrue);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(uintptr_t(host)), kPlatformTypeX11EmbedWindowID), kResultOk);
    CHostEditorDriver(*display, *runLoop, host).runUntilPainted(620, 168);
    editor = CHostEditorDriver(*display, *runLoop, host).editorWindow();
    ASSERT_NE(editor, 0u);
    focusWindow = xcb_generate_id(c);
    xcb_create_window(c, 0, focusWindow, host, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &mask);
    xcb_map_window(c, focusWindow);
    // The host's window has the keyboard and embeds the editor's.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, focusWindow, XCB_CURRENT_TIME);
    tell(kXEmbedEmbeddedNotify, host);
    turns(5);
    ASSERT_EQ(inputFocus(), focusWindow);
  }
  void TearDown() override {
    if (view) {
      view->removed();
      view->setFrame(nullptr);
    }
    view = nullptr;
    if (display) {
      EXPECT_EQ(display->takeErrors(), std::vector<std::string>{});
    }
  }

  // An XEMBED message from the host to the editor's window.
  void tell(uint32_t message, uint32_t data1) {
    const xcb_client_message_event_t m = clientMessage(editor, xembed, {XCB_CURRENT_TIME, message, 0, data1});
    xcb_send_event(c, 0, editor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    xcb_flush(c);
  }
  // One turn of the host: the editor's run loop, then the host's own
  // events: keys it takes, focus requests it answers.
  void turn() {
    runLoop->runOnce(10);
    if (clickTime && inputFocus() == editor) {
      xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, focusWindow, clickTime);
      clickTime = 0;
    }
    for (const xcb_generic_event_t& e : display->takeEvents()) {
      const uint8_t type = e.response_type & 0x7f;
      if (type == XCB_KEY_PRESS) {
        ++hostKeys;
      } else if (type == XCB_CLIENT_MESSAGE) {
        const auto& m = reinterpret_cast<const xcb_client_message_event_t&>(e);
        if (m.type == xembed && m.data.data32[1] == kXEmbedRequestFocus) {
          ++focusRequests;
          tell(kXEmbedFocusIn, 0);
        }
      }
    }
  }
  // A left click where the pointer is; the host's late focus answer to it
  // is due.
  void click() {
    display->button(1, true);
    display->button(1, false);
    clickTime = display->serverTime();
  }
  void turns(int n) {
    for (int i = 0; i < n; ++i) turn();
  }
  template <class Done> bool turnUntil(Done done) {
    return host::turnUntil([&] { turn(); }, done);
  }
  xcb_window_t inputFocus() const {
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t w = r ? r->focus : xcb_window_t(XCB_NONE);
    std::free(r);
    return w;
  }
  bool gestureEnded() const { return instance.handler->hasEndedEdit(); }
  // The viewable windows on the root but the host's.
  std::vector<xcb_window_t> popups() const { return display->viewableTopLevels(host); }
  // The pixels of the readout's rectangle in the editor's window.
  std::vector<uint8_t> readoutPixels() const {
    const SScreenshot shot = display->screenshot(editor);
    std::vector<uint8_t> out;
    if (shot.width < readout.x + readout.w || shot.height < readout.y + readout.h) return out;
    for (int32_t y = readout.y; y < readout.y + readout.h; ++y)
      out.insert(out.end(), shot.at(readout.x, y), shot.at(readout.x, y) + readout.w * 3);
    return out;
  }
  // What the readout shows over a little more than two blinks of the caret.
  std::set<std::vector<uint8_t>> readoutLooks() {
    std::set<std::vector<uint8_t>> looks;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    while (std::chrono::steady_clock::now() < end) {
      turn();
      looks.insert(readoutPixels());
    }
    return looks;
  }

  std::unique_ptr<CHostDisplay> display;
  xcb_connection_t* c = nullptr;
  xcb_window_t host = 0, focusWindow = 0, editor = 0;
  xcb_atom_t xembed = 0;
  int32_t hostKeys = 0, focusRequests = 0;
  // The time of a click the host has yet to answer; 0 when none.
  uint32_t clickTime = 0;
  SInstance instance;
  IPtr<CRunLoop> runLoop = make<CRunLoop>();
  IPtr<CPlugFrame> frame = make<CPlugFrame>(runLoop);
  IPtr<IPlugView> view;
  const SRect readout = layout("crossover.xo-freq.knob-base.readout");
};

// A click on the crossover's readout opens its edit box with the text
// selected; digits replace it. Return and the keypad's Enter commit it as
// one gesture, Escape puts the old value back and tells the host nothing.
// No key reaches the host's window meanwhile, the box shows the typed text
// alone (the same, whatever number it covers), no other window opens (the
// on-screen keyboard is off unless the user turns it on), and the host has
// the keyboard again once the box is closed, on the window that had it.
TEST_F(VST3HostEditorTyping, EnterAndKeypadEnterCommitEscapeCancels) {
  ASSERT_GT(readout.w, 0);
  const struct {
    const char* typed;
    uint32_t end;
    const char* endName;
    bool commits;
  } rows[] = {{"150", kReturn, "Return", true}, {"120", kKeypadEnter, "keypad Enter", true},
              {"150", kEscape, "Escape", false}};
  std::vector<std::set<std::vector<uint8_t>>> looks;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.typed) + " then " + row.endName);
    const double before = instance.controller->getParamNormalized(kCrossover);
    instance.handler->clear();
    hostKeys = focusRequests = 0;
    display->movePointer(readout.cx(), readout.cy());
    turns(3);
    click();
    ASSERT_TRUE(turnUntil([&] { return inputFocus() == editor && !clickTime; })) << "the host kept the keyboard";
    EXPECT_GT(focusRequests, 0) << "no XEMBED focus request";
    turns(5);
    ASSERT_EQ(inputFocus(), editor) << "the host's answer to the click took the keyboard back";
    for (const char ch : std::string(row.typed)) ASSERT_TRUE(display->tap(uint32_t(uint8_t(ch)))) << ch;
    looks.push_back(readoutLooks());
    EXPECT_EQ(popups(), std::vector<xcb_window_t>{}) << "a window opened with the edit box";
    ASSERT_TRUE(display->tap(row.end));
    ASSERT_TRUE(turnUntil([&] { return inputFocus() == focusWindow; })) << "the host's keys stay elsewhere";
    if (row.commits) {
      ASSERT_TRUE(turnUntil([&] { return gestureEnded(); })) << "no endEdit";
    }
    turns(20);
    const std::vector<CComponentHandler::SCall> calls = instance.handler->calls();
    const double now = instance.controller->getParamNormalized(kCrossover);
    if (row.commits) {
      ASSERT_EQ(calls.size(), 3u);
      EXPECT_EQ(calls[0].call, CComponentHandler::kBeginEdit);
      EXPECT_EQ(calls[1].call, CComponentHandler::kPerformEdit);
      EXPECT_EQ(calls[2].call, CComponentHandler::kEndEdit);
      for (const auto& call : calls) EXPECT_EQ(call.id, int64_t(kCrossover));
      EXPECT_EQ(calls[1].value, now);
      EXPECT_NEAR(instance.controller->normalizedParamToPlain(kCrossover, now), std::atof(row.typed), 1e-6);
    } else {
      EXPECT_TRUE(calls.empty()) << calls.size() << " calls";
      EXPECT_EQ(now, before);
    }
    EXPECT_EQ(hostKeys, 0) << "keys reached the host's window";
  }
  // "150" over 100 and over 120: the same pixels at some phase of the caret;
  // "120" looks otherwise.
  ASSERT_EQ(looks.size(), 3u);
  bool same = false;
  for (const auto& look : looks[0]) same = same || looks[2].count(look) > 0;
  EXPECT_TRUE(same) << "the number under the box shows through";
  for (const auto& look : looks[1]) EXPECT_EQ(looks[0].count(look), 0u) << "the typed text does not show";
}

// The host takes the keyboard back while the box is open (a click in its
// own window does): a click into the box takes it again, and Escape still
// ends the edit there.
TEST_F(VST3HostEditorTyping, AClickInTheOpenBoxTakesTheKeyboardBack) {
  ASSERT_GT(readout.w, 0);
  const double before = instance.controller->getParamNormalized(kCrossover);
  display->movePointer(readout.cx(), readout.cy());
  turns(3);
  click();
  ASSERT_TRUE(turnUntil([&] { return inputFocus() == editor && !clickTime; })) << "the host kept the keyboard";
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, host, XCB_CURRENT_TIME);
  turns(5);
  ASSERT_EQ(inputFocus(), host);
  click();
  ASSERT_TRUE(turnUntil([&] { return inputFocus() == editor && !clickTime; }))
      << "the click left the keyboard to the host";
  turns(5);
  ASSERT_EQ(inputFocus(), editor) << "the host's answer to the click took the keyboard back";
  hostKeys = 0;
  ASSERT_TRUE(display->tap('7'));
  ASSERT_TRUE(display->tap(kEscape));
  ASSERT_TRUE(turnUntil([&] { return inputFocus() == host; })) << "the editor kept the keyboard";
  turns(20);
  EXPECT_EQ(hostKeys, 0);
  EXPECT_TRUE(instance.handler->calls().empty());
  EXPECT_EQ(instance.controller->getParamNormalized(kCrossover), before);
}

} // namespace
} // namespace host
