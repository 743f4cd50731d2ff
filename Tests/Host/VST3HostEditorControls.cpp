// Every control of the product's window driven as a user would, by XTest
// input at its place in the layout table, with the host watching what the
// plug-in tells it: a gesture is beginEdit, performEdits and endEdit of its
// parameter before the host's next call; other editor-caused changes are
// one restart. A second instance that renders the same noise and gets the
// values through IParameterChanges at offset 0 must sound bit for bit like
// the edited one in the next block.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "HostDisplay.h"
#include "HostEditorDriver.h"
#include "HostInstance.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

namespace host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using ECall = CComponentHandler::ECall;

constexpr int32_t kBlock = 256;
constexpr int32_t kParams = 16;
constexpr ParamID kXOFreq = 1;

struct SRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
  int16_t cx() const { return int16_t(x + w / 2); }
  int16_t cy() const { return int16_t(y + h / 2); }
};

// The layout table's rectangle of name (points at UI scale 1, the editor's
// window at the root's 0, 0); an empty one when it is not listed.
SRect layout(const std::string& name) {
  std::ifstream in(ZEL_PRODUCT_LAYOUT);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string n;
    SRect r;
    fields >> n >> r.x >> r.y >> r.w >> r.h;
    if (!fields.fail() && n == name) return r;
  }
  return {};
}

enum class EInput { drag, wheel, typed, pick, click };

const char* inputName(EInput i) {
  switch (i) {
  case EInput::drag: return "drag";
  case EInput::wheel: return "wheel";
  case EInput::typed: return "typed";
  case EInput::pick: return "pick";
  case EInput::click: return "click";
  }
  return "";
}

struct SRow {
  ParamID id;
  const char* control;
  EInput input;
  const char* typed = nullptr;
  double typedPlain = 0;
};

class VST3HostEditorControls : public testing::Test {
protected:
  void SetUp() override {
    const std::string why = missingDisplay();
    if (!why.empty()) {
      if (displayRequired()) FAIL() << why << " (ZEL_REQUIRE_X11=1)";
      GTEST_SKIP() << why;
    }
    display = std::make_unique<CHostDisplay>();
    parent = display->makeParent(0, 0, 1280, 400);
    display->movePointer(1000, 390);
    for (SInstance* i : {&edited, &reference}) {
      ASSERT_EQ(i->create(), "");
      ASSERT_EQ(startAudio(*i, 48000, kSample32, kBlock, SpeakerArr::k71Cine, SpeakerArr::k71Cine), "");
    }
    for (CAudioRun* run : {&editedRun, &referenceRun}) run->fillNoise(7);
    view = IPtr<IPlugView>(edited.controller->createView(ViewType::kEditor), false);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->setFrame(frame), kResultTrue);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(uintptr_t(parent)), kPlatformTypeX11EmbedWindowID), kResultOk);
    idle = driver().runUntilPainted(620, 168);
    expectSameBlock(nullptr);
  }
  void TearDown() override {
    if (view) {
      view->removed();
      view->setFrame(nullptr);
    }
    view = nullptr;
    for (SInstance* i : {&edited, &reference})
      if (i->processor) stopAudio(*i);
    if (display) {
      EXPECT_EQ(display->takeErrors(), std::vector<std::string>{});
    }
  }
  CHostEditorDriver driver() const { return CHostEditorDriver(*display, *runLoop, parent); }

  // Turns of the host's loop until done says so, at most 400 (a few seconds
  // on a loaded machine); whether it did.
  template <class Done> bool turnUntil(Done done) {
    for (int turn = 0; turn < 400; ++turn) {
      if (done()) return true;
      runLoop->runOnce(10);
    }
    return done();
  }
  void turns(int n) {
    for (int i = 0; i < n; ++i) runLoop->runOnce(5);
  }
  bool gestureEnded() const {
    for (const auto& c : edited.handler->calls())
      if (c.call == CComponentHandler::kEndEdit) return true;
    return false;
  }
  std::string callText() const {
    std::string t;
    for (const auto& c : edited.handler->calls())
      t += " " + std::to_string(int(c.call)) + ":" + std::to_string(c.id) + "=" + std::to_string(c.value);
    return t;
  }
  std::vector<double> values() const {
    std::vector<double> v;
    for (int32_t id = 0; id < kParams; ++id) v.push_back(edited.controller->getParamNormalized(ParamID(id)));
    return v;
  }

  // One block of each instance; the reference gets points at offset 0.
  // Their outputs equal bit for bit.
  void expectSameBlock(const std::vector<SPoint>* points) {
    ASSERT_EQ(editedRun.process(edited.processor, 0, kBlock), kResultOk);
    ASSERT_EQ(referenceRun.process(reference.processor, 0, kBlock, points ? pointChanges(*points) : nullptr),
              kResultOk);
    for (int32_t c = 0; c < 8; ++c)
      for (int32_t i = 0; i < kBlock; ++i)
        if (editedRun.output(c, i) != referenceRun.output(c, i)) {
          ADD_FAILURE() << "channel " << c << " sample " << i << ": " << editedRun.output(c, i) << " against "
                        << referenceRun.output(c, i);
          return;
        }
  }

  // Every parameter whose value now differs from before, as points at 0.
  std::vector<SPoint> changedSince(const std::vector<double>& before) const {
    std::vector<SPoint> points;
    const std::vector<double> now = values();
    for (int32_t id = 0; id < kParams; ++id)
      if (now[size_t(id)] != before[size_t(id)]) points.push_back({ParamID(id), 0, now[size_t(id)]});
    return points;
  }

  void click(const SRect& r, uint8_t button = 1) {
    display->movePointer(r.cx(), r.cy());
    turns(3);
    display->button(button, true);
    display->button(button, false);
  }

  // The viewable windows on the root but the host's.
  std::vector<xcb_window_t> popups() const {
    std::vector<xcb_window_t> out;
    for (const xcb_window_t w : display->children(display->root())) {
      if (w == parent) continue;
      xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
          display->connection(), xcb_get_window_attributes(display->connection(), w), nullptr);
      if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) out.push_back(w);
      std::free(a);
    }
    return out;
  }

  std::unique_ptr<CHostDisplay> display;
  xcb_window_t parent = 0;
  SInstance edited, reference;
  CAudioRun editedRun{8, 8, kBlock, false}, referenceRun{8, 8, kBlock, false};
  IPtr<CRunLoop> runLoop = make<CRunLoop>();
  IPtr<CPlugFrame> frame = make<CPlugFrame>(runLoop);
  IPtr<IPlugView> view;
  SScreenshot idle;
  // The row's input at its control, and what the host and the audio see.
  void gesture(const SRow& row);
};

void VST3HostEditorControls::gesture(const SRow& row) {
  const std::string control =
      row.control ? row.control : "strips.strip-" + std::to_string(row.id - 8) + ".chn-mode";
  SCOPED_TRACE(control + " by " + inputName(row.input));
  const std::string target =
      row.input == EInput::drag ? control + ".knob-base"
      : row.input == EInput::wheel || row.input == EInput::typed ? control + ".knob-base.readout"
                                                                  : control;
  const SRect r = layout(target);
  ASSERT_GT(r.w, 0) << target << " is not in the layout table";
  ParameterInfo info{};
  ASSERT_EQ(edited.controller->getParameterInfo(int32(row.id), info), kResultOk);
  ASSERT_EQ(info.id, row.id);
  const double before = edited.controller->getParamNormalized(row.id);
  edited.handler->clear();
  switch (row.input) {
  case EInput::drag:
    // Down from near the top, as far as the first typed values allow, by
    // relative motion: the editor may warp the pointer meanwhile.
    display->movePointer(r.cx(), int16_t(r.y + 20));
    turns(3);
    display->button(1, true);
    turns(3);
    for (int step = 0; step < 3; ++step) {
      display->movePointerBy(0, 4);
      turns(2);
    }
    turns(5);
    display->button(1, false);
    break;
  case EInput::wheel:
    display->movePointer(r.cx(), r.cy());
    turns(3);
    display->button(4, true);
    display->button(4, false);
    break;
  case EInput::typed: {
    // A click opens the edit box with the text selected; what is typed
    // replaces it, Return applies it.
    click(r);
    turns(10);
    for (const char ch : std::string(row.typed)) ASSERT_TRUE(display->tap(uint32_t(uint8_t(ch)))) << ch;
    ASSERT_TRUE(display->tap(0xff0d)) << "Return";
    break;
  }
  case EInput::pick: {
    // The value list pops up below its opener; the item after the
    // current value is picked (the items share the list's height).
    const std::vector<xcb_window_t> open = popups();
    click(r);
    xcb_window_t list = 0;
    ASSERT_TRUE(turnUntil([&] {
      for (const xcb_window_t w : popups())
        if (std::find(open.begin(), open.end(), w) == open.end()) list = w;
      return list != 0;
    })) << "no value list";
    ASSERT_GT(info.stepCount, 1);
    const int32_t n = info.stepCount + 1;
    const int32_t pick = (int32_t(std::lround(before * info.stepCount)) + 1) % n;
    int16_t lx = 0, ly = 0;
    uint16_t lw = 0, lh = 0;
    ASSERT_TRUE(display->place(list, lx, ly));
    display->size(list, lw, lh);
    ASSERT_TRUE(turnUntil([&] { return !CHostEditorDriver::uniform(display->screenshot(list)); }));
    click({lx, int32_t(ly + lh * pick / n), lw, int32_t(lh / n)});
    turnUntil([&] { return gestureEnded(); });
    EXPECT_EQ(edited.controller->getParamNormalized(row.id), double(pick) / info.stepCount) << "item " << pick;
    break;
  }
  case EInput::click:
    click(r);
    break;
  }
  ASSERT_TRUE(turnUntil([&] { return gestureEnded(); }))
      << "no endEdit; " << edited.handler->calls().size() << " calls, value " << before << " -> "
      << edited.controller->getParamNormalized(row.id) << callText();
  // The whole gesture reaches the handler before the host's next call.
  turns(3);
  const std::vector<CComponentHandler::SCall> calls = edited.handler->calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front().call, CComponentHandler::kBeginEdit);
  EXPECT_EQ(calls.back().call, CComponentHandler::kEndEdit);
  double last = -1;
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].id, int64_t(row.id)) << "call " << i << callText();
    if (i > 0 && i + 1 < calls.size()) {
      EXPECT_EQ(calls[i].call, CComponentHandler::kPerformEdit) << "call " << i;
      last = calls[i].value;
    }
  }
  const double now = edited.controller->getParamNormalized(row.id);
  EXPECT_EQ(last, now);
  EXPECT_NE(now, before);
  if (row.input == EInput::typed) {
    EXPECT_NEAR(edited.controller->normalizedParamToPlain(row.id, now), row.typedPlain, 1e-6);
  }
  // Processing was paused through the gesture; the next block hears it.
  const std::vector<SPoint> points{{row.id, 0, now}};
  expectSameBlock(&points);
}

// Each host parameter by each input its control takes. The LFE channel's
// strip (the fourth at start) takes input once the LFE channel has moved on
// to the fifth. A knob drag starts within the screen's wrap margin, so the
// editor warps the pointer during it and the release lands on no view.
TEST_F(VST3HostEditorControls, EveryParameterByEveryInputIsOneGesture) {
  std::vector<SRow> rows;
  rows.push_back({0, "header.bypass", EInput::click});
  const struct {
    ParamID id;
    const char* knob;
    const char* typed;
    double plain;
  } knobs[] = {{1, "crossover.xo-freq", "150", 150},
               {3, "gains.mix-gain", "6", 6},
               {4, "lfe.lfe-gain", "-3.5", -3.5}};
  for (const auto& k : knobs)
    for (EInput in : {EInput::drag, EInput::wheel, EInput::typed}) rows.push_back({k.id, k.knob, in, k.typed, k.plain});
  rows.push_back({2, "crossover.xo-type", EInput::pick});
  rows.push_back({6, "lfe.lfe-options.def-chn-mode", EInput::pick});
  rows.push_back({7, "lfe.lfe-options.lfe-highs-mute", EInput::click});
  // Strips before and past the LFE channel's, which grows the stored
  // channel modes by the ones in between.
  for (ParamID k : {0, 1, 2, 5})
    rows.push_back({8 + k, nullptr, EInput::pick});
  rows.push_back({5, "lfe.lfe-options.lfe-chn-index", EInput::pick});
  for (ParamID k : {3, 6, 7})
    rows.push_back({8 + k, nullptr, EInput::pick});
  for (const SRow& row : rows) {
    gesture(row);
    if (HasFatalFailure()) return;
  }
}

// Undo and redo from the header reach the host as one restart each, with no
// edit calls; the audio follows. (A first switch to B changes no value: B
// starts as a copy of A, so the host sees only the program list change.)
TEST_F(VST3HostEditorControls, HistoryButtonsAreOneRestartEach) {
  gesture({kXOFreq, "crossover.xo-freq", EInput::wheel});
  if (HasFatalFailure()) return;
  for (const char* button : {"header.history.button-undo", "header.history.button-redo"}) {
    SCOPED_TRACE(button);
    turns(20);
    const std::vector<double> before = values();
    edited.handler->clear();
    click(layout(button));
    ASSERT_TRUE(turnUntil([&] { return !edited.handler->calls().empty(); }))
        << "no call; " << changedSince(before).size() << " values changed";
    turns(5);
    EXPECT_EQ(callText(), " " + std::to_string(int(CComponentHandler::kRestart)) + ":" +
                              std::to_string(int(kParamValuesChanged)) + "=0.000000");
    EXPECT_EQ(edited.handler->restarts(kParamValuesChanged), 1);
    const std::vector<SPoint> points = changedSince(before);
    EXPECT_FALSE(points.empty());
    expectSameBlock(&points);
  }
}

} // namespace
} // namespace host
