// Every control of the product's window driven as a user would, by XTest
// input at its place in the layout table, with the host watching what the
// plug-in tells it: a gesture is beginEdit, performEdits and endEdit of its
// parameter before the host's next call; other editor-caused changes are
// one restart. A second instance that renders the same noise and gets the
// values through IParameterChanges at offset 0 must sound bit for bit like
// the edited one in the next block.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <filesystem>
#include <map>
#include <string>

#include "HostDisplay.h"
#include "HostEditorDriver.h"
#include "HostInstance.h"
#include "HostLayout.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <zlib.h>

namespace host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using ECall = CComponentHandler::ECall;

constexpr int32_t kBlock = 256;
constexpr int32_t kParams = 16;
constexpr ParamID kXOFreq = 1;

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

// The settings window and the preset manager opened from it, and the
// manager's place on the root.
struct SManagerWindows {
  xcb_window_t settings = 0, manager = 0;
  int16_t x = 0, y = 0;
};

class VST3HostEditorControls : public testing::Test {
protected:
  void SetUp() override {
    ZEL_REQUIRE_DISPLAY();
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
    return host::turnUntil([&] { runLoop->runOnce(10); }, done);
  }
  void turns(int n) {
    for (int i = 0; i < n; ++i) runLoop->runOnce(5);
  }
  bool gestureEnded() const { return edited.handler->hasEndedEdit(); }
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

  // The settings window from the header's button, then the preset
  // manager from its button.
  void openManager(SManagerWindows& w) {
    const std::vector<xcb_window_t> open = popups();
    click(layout("header.settings"));
    w.settings = newPopup(open);
    ASSERT_NE(w.settings, 0u) << "no settings window";
    turns(10);
    int16_t sx = 0, sy = 0;
    ASSERT_TRUE(display->place(w.settings, sx, sy));
    const std::vector<xcb_window_t> withSettings = popups();
    click({sx + 8, sy + 82, 117, 20});
    w.manager = newPopup(withSettings);
    ASSERT_NE(w.manager, 0u) << "no preset manager";
    turns(10);
    ASSERT_TRUE(display->place(w.manager, w.x, w.y));
    uint16_t width = 0, height = 0;
    display->size(w.manager, width, height);
    EXPECT_EQ(width, 600);
    EXPECT_EQ(height, 360);
    CHostDisplay::save(display->screenshot(w.manager), "host-preset-manager");
  }

  // The viewable windows on the root but the host's.
  std::vector<xcb_window_t> popups() const { return display->viewableTopLevels(parent); }

  // The one new viewable window on the root since open; 0 when none shows.
  xcb_window_t newPopup(const std::vector<xcb_window_t>& open) {
    xcb_window_t found = 0;
    turnUntil([&] {
      for (const xcb_window_t w : popups())
        if (std::find(open.begin(), open.end(), w) == open.end()) found = w;
      return found != 0 && !CHostEditorDriver::uniform(display->screenshot(found));
    });
    return found;
  }
  // A click on item k of a popup list of n items of one height.
  void clickItem(xcb_window_t list, int32_t k, int32_t n) {
    int16_t lx = 0, ly = 0;
    uint16_t lw = 0, lh = 0;
    ASSERT_TRUE(display->place(list, lx, ly));
    display->size(list, lw, lh);
    click({lx, int32_t(ly + lh * k / n), lw, int32_t(lh / n)});
  }
  // The pixels of r in shot.
  static std::vector<uint8_t> crop(const SScreenshot& shot, const SRect& r) {
    std::vector<uint8_t> out;
    for (int32_t y = r.y; y < r.y + r.h; ++y) out.insert(out.end(), shot.at(r.x, y), shot.at(r.x, y) + r.w * 3);
    return out;
  }
  SScreenshot editorShot() const { return display->screenshot(driver().editorWindow()); }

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
      row.control ? row.control : "strips.outputs.object" + std::to_string(row.id - 8) + ".chn-mode";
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

// A value typed with its unit (in any case) into the crossover's readout: the host sees
// beginEdit, one performEdit with the normalized value of 120 Hz and
// endEdit, and the audio follows. A text that is no value then reaches the
// host not at all and leaves 120 Hz showing (the status line's word on it
// is checked headless). The edit box gets the key focus as this host gives
// it: the pointer over the window.
TEST_F(VST3HostEditorControls, TypedValueWithItsUnitIsOneGestureAndNoValueIsRefused) {
  const SRect readout = layout("crossover.xo-freq.knob-base.readout");
  ASSERT_GT(readout.w, 0);
  // typing: the shot of the open box before Return, when asked for.
  const auto type = [&](const char* text, SScreenshot* typing = nullptr) {
    click(readout);
    turns(10);
    for (const char ch : std::string(text)) ASSERT_TRUE(display->tap(uint32_t(uint8_t(ch)))) << ch;
    if (typing) {
      turns(10);
      *typing = editorShot();
    }
    ASSERT_TRUE(display->tap(0xff0d)) << "Return";
  };
  edited.handler->clear();
  type("120 hz");
  ASSERT_TRUE(turnUntil([&] { return gestureEnded(); })) << callText();
  turns(3);
  const double expected = edited.controller->plainParamToNormalized(kXOFreq, 120.0);
  const std::vector<CComponentHandler::SCall> calls = edited.handler->calls();
  ASSERT_EQ(calls.size(), 3u) << callText();
  EXPECT_EQ(calls[0].call, CComponentHandler::kBeginEdit);
  EXPECT_EQ(calls[1].call, CComponentHandler::kPerformEdit);
  EXPECT_EQ(calls[2].call, CComponentHandler::kEndEdit);
  for (const auto& c : calls) EXPECT_EQ(c.id, int64_t(kXOFreq));
  EXPECT_NEAR(calls[1].value, expected, 1e-9);
  EXPECT_EQ(edited.controller->getParamNormalized(kXOFreq), calls[1].value);
  const std::vector<SPoint> points{{kXOFreq, 0, calls[1].value}};
  expectSameBlock(&points);

  // The editor with the pointer over the readout and its hint shown; then a
  // click elsewhere: a second click at the same spot soon after the first
  // would count as a double-click and open no box.
  turns(5);
  const SScreenshot before = editorShot();
  click(layout("crossover.xo-freq-label"));
  turns(5);
  edited.handler->clear();
  SScreenshot typing;
  type("abc", &typing);
  // The box was open with the text typed, and closes again; the status
  // line says why the value stayed (its words are checked headless).
  const SRect status = layout("frame.text");
  ASSERT_GT(status.w, 0);
  EXPECT_NE(crop(typing, readout), crop(before, readout));
  SScreenshot refused;
  EXPECT_TRUE(turnUntil([&] {
    refused = editorShot();
    return crop(refused, readout) != crop(typing, readout) && crop(refused, status) != crop(before, status);
  })) << "the box stayed open or the status line kept its text";
  CHostDisplay::save(refused, "host-typed-refusal");
  turns(20);
  EXPECT_TRUE(edited.handler->calls().empty()) << callText();
  EXPECT_EQ(edited.controller->getParamNormalized(kXOFreq), calls[1].value);
  expectSameBlock(nullptr);
}

// The strips are the outputs of the instance's bus: the 7.1 instance shows
// eight; a stereo one, opened in the same place, the same first two and
// nothing where the others stood.
TEST_F(VST3HostEditorControls, StripsFollowTheBusOutputs) {
  const auto strip = [](int k) { return layout("strips.outputs.object" + std::to_string(k)); };
  for (int k = 0; k < 8; ++k) ASSERT_GT(strip(k).w, 0) << k;
  // The counts the first block gave reach the editor within a few frames.
  turns(30);
  const SScreenshot eight = editorShot();
  CHostDisplay::save(eight, "host-strips-71");
  ASSERT_EQ(view->removed(), kResultOk);
  view->setFrame(nullptr);
  view = nullptr;

  // A stereo instance shows two, whether a block has run before the editor
  // opens or not: before the first block the busses tell the channels.
  for (const bool processed : {true, false}) {
    SCOPED_TRACE(processed ? "after a block" : "before any block");
    SInstance stereo;
    ASSERT_EQ(stereo.create(), "");
    ASSERT_EQ(startAudio(stereo, 48000, kSample32, kBlock, SpeakerArr::kStereo, SpeakerArr::kStereo), "");
    CAudioRun stereoRun{2, 2, kBlock, false};
    stereoRun.fillNoise(7);
    if (processed) ASSERT_EQ(stereoRun.process(stereo.processor, 0, kBlock), kResultOk);
    view = IPtr<IPlugView>(stereo.controller->createView(ViewType::kEditor), false);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->setFrame(frame), kResultTrue);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(uintptr_t(parent)), kPlatformTypeX11EmbedWindowID), kResultOk);
    driver().runUntilPainted(620, 168);
    // The outputs arrive from the audio side within a few frames.
    SScreenshot two;
    turnUntil([&] {
      two = editorShot();
      return crop(two, strip(1)) == crop(eight, strip(1)) && crop(two, strip(2)) != crop(eight, strip(2));
    });
    if (processed) CHostDisplay::save(two, "host-strips-stereo");
    for (int k = 0; k < 8; ++k) {
      SCOPED_TRACE(k);
      if (k < 2) {
        EXPECT_EQ(crop(two, strip(k)), crop(eight, strip(k)));
      } else {
        EXPECT_NE(crop(two, strip(k)), crop(eight, strip(k)));
      }
    }
    view->removed();
    view->setFrame(nullptr);
    view = nullptr;
    stopAudio(stereo);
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

// A/B and a factory preset from the preset popup load a preset into the
// current program: the program list change, one restart when values change,
// no edit call, and the next block equals the reference's that got the
// changed values at offset 0. A switch whose values equal the current ones
// (the first switch to B, which starts as a copy of A, or a switch after
// the copy) leaves the audio as it was. The copy changes no value: the
// host hears nothing of it.
TEST_F(VST3HostEditorControls, ABCopyAndAFactoryPresetAreOneRestartEach) {
  const std::string programs = " " + std::to_string(int(CComponentHandler::kProgramListChange)) + ":999=-1.000000";
  const std::string restart =
      " " + std::to_string(int(CComponentHandler::kRestart)) + ":" + std::to_string(int(kParamValuesChanged)) + "=0.000000";
  // act, then the host's calls; when values change, the audio follows.
  const auto step = [&](const char* what, const std::function<void()>& act, bool loads, bool changes) {
    SCOPED_TRACE(what);
    turns(20);
    const std::vector<double> before = values();
    edited.handler->clear();
    act();
    if (HasFatalFailure()) return;
    const size_t calls = (loads ? 1 : 0) + (changes ? 1 : 0);
    if (calls > 0) turnUntil([&] { return edited.handler->calls().size() >= calls; });
    turns(20);
    EXPECT_EQ(callText(), (loads ? programs : "") + (changes ? restart : ""));
    const std::vector<SPoint> points = changedSince(before);
    EXPECT_EQ(!points.empty(), changes) << points.size() << " values changed";
    expectSameBlock(&points);
  };
  const SRect ab = layout("header.ab"), copy = layout("header.ab-copy");
  step("A to B, B a copy of A", [&] { click(ab); }, true, false);
  gesture({kXOFreq, "crossover.xo-freq", EInput::wheel});
  if (HasFatalFailure()) return;
  const double inB = edited.controller->getParamNormalized(kXOFreq);
  step("B to A", [&] { click(ab); }, true, true);
  EXPECT_NE(edited.controller->getParamNormalized(kXOFreq), inB);
  step("A to B", [&] { click(ab); }, true, true);
  EXPECT_EQ(edited.controller->getParamNormalized(kXOFreq), inB);
  step("copy B to A", [&] { click(copy); }, false, false);
  step("B to A, now B's copy", [&] { click(ab); }, true, false);
  EXPECT_EQ(edited.controller->getParamNormalized(kXOFreq), inB);
  // The popup's first list names the banks; "Factory ROM" opens its
  // presets, the second of which ("2.1 Mastering") moves the LFE channel.
  step("a factory preset", [&] {
    const std::vector<xcb_window_t> open = popups();
    click(layout("header.preset-popup"));
    const xcb_window_t banks = newPopup(open);
    ASSERT_NE(banks, 0u) << "no preset popup";
    CHostDisplay::save(display->screenshot(banks), "host-editor-preset-banks");
    const std::vector<xcb_window_t> withBanks = popups();
    clickItem(banks, 1, 2);
    const xcb_window_t presets = newPopup(withBanks);
    ASSERT_NE(presets, 0u) << "no factory preset list";
    CHostDisplay::save(display->screenshot(presets), "host-editor-preset-factory");
    clickItem(presets, 1, 4);
  }, true, true);
  // The program took the preset's name before the host was told that the
  // list's names changed: the host reads it, also as the program's text.
  String128 name{};
  ASSERT_EQ(edited.units->getProgramName(999, 0, name), kResultOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name)), u"2.1 Mastering");
  ASSERT_EQ(edited.controller->getParamStringByValue(999, edited.controller->getParamNormalized(999), name), kResultOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name)), u"2.1 Mastering");
}

// "lf-gain" is no host parameter: its knob calls no handler method and
// changes no host value, yet the audio follows. The reference gets the
// value as a host would carry it over: the edited instance's state.
TEST_F(VST3HostEditorControls, LFGainKnobCallsNoHandlerAndTheAudioFollows) {
  const std::vector<double> before = values();
  const std::vector<uint8_t> stateBefore = savedState(edited);
  edited.handler->clear();
  const SRect r = layout("gains.lf-gain.knob-base.readout");
  ASSERT_GT(r.w, 0);
  // Down: the gain starts at its top, 0 dB.
  display->movePointer(r.cx(), r.cy());
  turns(3);
  display->button(5, true);
  display->button(5, false);
  ASSERT_TRUE(turnUntil([&] { return savedState(edited) != stateBefore; })) << "the wheel changed nothing";
  turns(10);
  EXPECT_EQ(callText(), "");
  EXPECT_TRUE(changedSince(before).empty());
  ASSERT_EQ(restore(reference, savedState(edited)), kResultOk);
  expectSameBlock(nullptr);
}

// Host automation of "XOFreq" while the editor is open, a value a block
// through IParameterChanges and the controller's setParamNormalized as
// hosts send it: the knob shows the latest value within two frames of the
// editor's run loop, and the host hears nothing back.
TEST_F(VST3HostEditorControls, HostAutomationMovesTheKnobWithinTwoFrames) {
  const SRect knob = layout("crossover.xo-freq");
  ASSERT_GT(knob.w, 0);
  const auto automate = [&](std::initializer_list<double> to) {
    for (const double v : to) {
      const std::vector<SPoint> points{{kXOFreq, 0, v}};
      ASSERT_EQ(editedRun.process(edited.processor, 0, kBlock, pointChanges(points)), kResultOk);
      ASSERT_EQ(referenceRun.process(reference.processor, 0, kBlock, pointChanges(points)), kResultOk);
      edited.controller->setParamNormalized(kXOFreq, v);
      reference.controller->setParamNormalized(kXOFreq, v);
    }
  };
  // The knob settled at 0.8, and at 0.2.
  edited.handler->clear();
  automate({0.8});
  turns(20);
  const std::vector<uint8_t> at08 = crop(editorShot(), knob);
  EXPECT_NE(at08, crop(idle, knob)) << "the knob did not move";
  automate({0.2});
  turns(20);
  EXPECT_NE(crop(editorShot(), knob), at08);
  // Through 0.5 to 0.8: two frames later the knob shows 0.8.
  automate({0.5, 0.8});
  // Two frames at the default 40 a second, as the editor's clock counts them.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  for (int turn = 0; turn < 2 || std::chrono::steady_clock::now() < end; ++turn) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    runLoop->runOnce(int(std::clamp<int64_t>(left.count(), 0, 25)));
  }
  const SScreenshot shot = editorShot();
  CHostDisplay::save(shot, "host-editor-automated");
  EXPECT_EQ(crop(shot, knob), at08);
  turns(10);
  EXPECT_EQ(callText(), "");
  EXPECT_EQ(edited.controller->getParamNormalized(kXOFreq), 0.8);
  expectSameBlock(nullptr);
}

// 175 % chosen in the settings window by the pointer: the host is asked
// for 1.75 times the size, the store holds "1.7500", and the editor opened
// again keeps the size. 100 % chosen there again leaves the store as the
// other cases expect it.
TEST_F(VST3HostEditorControls, ScaleChosenInTheSettingsWindowIsKept) {
  // The settings window from the header's button; its scale button (after
  // the "UI scale:" caption, 80 4 46 24 below the 20-point title at UI
  // scale 1) opens the list of the seven scales, one item a row.
  const auto choose = [&](double scale, int32_t item, const char* shot) {
    const SRect opener = layout("header.settings");
    const std::vector<xcb_window_t> open = popups();
    click({int32_t(opener.cx() * scale), int32_t(opener.cy() * scale), 1, 1});
    const xcb_window_t settings = newPopup(open);
    ASSERT_NE(settings, 0u) << "no settings window";
    turns(10);
    CHostDisplay::save(display->screenshot(settings), shot);
    int16_t sx = 0, sy = 0;
    ASSERT_TRUE(display->place(settings, sx, sy));
    const std::vector<xcb_window_t> withSettings = popups();
    click({sx + int32_t(103 * scale), sy + int32_t(36 * scale), 1, 1});
    const xcb_window_t list = newPopup(withSettings);
    ASSERT_NE(list, 0u) << "no scale list";
    clickItem(list, item, 7);
  };
  const auto stored = [] {
    // The local store's item: a 12-byte block head, then zlib; inside, the
    // string's u32 length and its UTF-8 text.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::getenv("XDG_CONFIG_HOME"))) {
      if (entry.path().filename() != "ui-scale") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<uint8_t> item((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (item.size() < 12) return std::string("(short)");
      std::vector<uint8_t> raw(64);
      uLongf size = raw.size();
      if (uncompress(raw.data(), &size, item.data() + 12, uLong(item.size() - 12)) != Z_OK || size < 4)
        return std::string("(damaged)");
      return std::string(raw.begin() + 4, raw.begin() + long(size));
    }
    return std::string("(none)");
  };
  choose(1, 6, "host-settings");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(turnUntil([&] { return !frame->resizes.empty(); })) << "no resize asked";
  const ViewRect asked = frame->resizes.back();
  EXPECT_EQ(asked.getWidth(), 1085);
  EXPECT_EQ(asked.getHeight(), 294);
  EXPECT_EQ(stored(), "1.7500");
  // Opened again, the editor keeps the scale.
  ASSERT_EQ(view->removed(), kResultOk);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(uintptr_t(parent)), kPlatformTypeX11EmbedWindowID), kResultOk);
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultTrue);
  EXPECT_EQ(size.getWidth(), 1085);
  EXPECT_EQ(size.getHeight(), 294);
  CHostDisplay::save(driver().runUntilPainted(1085, 294), "host-editor-175");
  // Back to 100 %.
  frame->resizes.clear();
  choose(1.75, 2, "host-settings-175");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(turnUntil([&] { return !frame->resizes.empty(); })) << "no resize asked";
  EXPECT_EQ(frame->resizes.back().getWidth(), 620);
  EXPECT_EQ(stored(), "1.0000");
}

// The product's local store as the plug-in keeps it under XDG_CONFIG_HOME:
// the item "shared-banks" of `banks` banks "Bank <i>", each of `presets`
// presets "B<i> P<j>" without values (loading one gives every parameter its
// default). An item is a 12-byte head (tag "alst", the raw size, the
// Adler-32 of the size's bytes), then zlib; inside, u32 counts and strings
// as a u32 length and UTF-8, little-endian.
void writeSharedBanks(int32_t banks, int32_t presets) {
  std::string raw;
  const auto u32 = [&raw](uint32_t v) {
    for (int k = 0; k < 4; ++k) raw.push_back(char((v >> (8 * k)) & 0xFF));
  };
  const auto text = [&](const std::string& t) {
    u32(uint32_t(t.size()));
    raw += t;
  };
  u32(uint32_t(banks));
  for (int32_t b = 1; b <= banks; ++b) {
    text("Bank " + std::to_string(b));
    u32(uint32_t(presets));
    for (int32_t p = 1; p <= presets; ++p) {
      text("5l8l:B" + std::to_string(b) + " P" + std::to_string(p));
      u32(0);
    }
  }
  std::vector<uint8_t> packed(compressBound(uLong(raw.size())));
  uLongf packedSize = packed.size();
  ASSERT_EQ(compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size())), Z_OK);
  uint8_t head[12] = {'a', 'l', 's', 't'};
  for (int k = 0; k < 4; ++k) head[4 + k] = uint8_t((raw.size() >> (8 * k)) & 0xFF);
  const uint32_t check = uint32_t(adler32(1, head + 4, 4));
  for (int k = 0; k < 4; ++k) head[8 + k] = uint8_t((check >> (8 * k)) & 0xFF);
  const std::filesystem::path folder =
      std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Dravlin" / "Audio Plug-Ins" / "QXR";
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / "shared-banks", std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(head), sizeof head);
  out.write(reinterpret_cast<const char*>(packed.data()), std::streamsize(packedSize));
}

// Places at UI scale 1 from the windows' tops: the settings' "Preset
// Manager" button at 8 82 117 20; in the manager the bank list at 8 26 196
// 258, the preset list at 224 26 356 254 with its bar at 580 26 12 254,
// "Activate" at 323 304 67 20.
//
// Forty banks of forty presets: the wheel over the bank list brings the
// fortieth bank into view, a click picks it, a drag of the preset list's
// thumb to the bottom brings its last preset into view, and "Activate"
// loads it: the host sees every value at its default again. Escape in the
// list closes the window.
TEST_F(VST3HostEditorControls, PresetManagerScrollsToTheLastBankAndLoadsItsLastPreset) {
  writeSharedBanks(40, 40);
  // The crossover away from its default first.
  gesture({kXOFreq, "crossover.xo-freq", EInput::wheel});
  ParameterInfo info{};
  ASSERT_EQ(edited.controller->getParameterInfo(int32(kXOFreq), info), kResultOk);
  ASSERT_NE(edited.controller->getParamNormalized(kXOFreq), info.defaultNormalizedValue);
  SManagerWindows w;
  openManager(w);
  if (HasFatalFailure()) return;
  const SScreenshot first = display->screenshot(w.manager);
  display->movePointer(int16_t(w.x + 106), int16_t(w.y + 155));
  turns(3);
  for (int turn = 0; turn < 30; ++turn) {
    display->button(5, true);
    display->button(5, false);
    turns(2);
  }
  turns(10);
  CHostDisplay::save(display->screenshot(w.manager), "host-preset-manager-banks-end");
  EXPECT_NE(display->screenshot(w.manager), first) << "the wheel scrolled nothing";
  // The last bank's row ends at the list's bottom.
  click({w.x + 8, w.y + 266, 196, 18});
  turns(10);
  // The preset list's thumb (at the top of its bar) dragged to the bottom.
  display->movePointer(int16_t(w.x + 586), int16_t(w.y + 40));
  turns(3);
  display->button(1, true);
  for (int step = 0; step < 8; ++step) {
    display->movePointerBy(0, 32);
    turns(2);
  }
  turns(5);
  display->button(1, false);
  turns(10);
  CHostDisplay::save(display->screenshot(w.manager), "host-preset-manager-presets-end");
  // The last preset's row ends at the list's bottom; picked, activated.
  click({w.x + 224, w.y + 262, 356, 18});
  turns(10);
  edited.handler->clear();
  click({w.x + 323, w.y + 304, 67, 20});
  EXPECT_TRUE(turnUntil([&] { return edited.controller->getParamNormalized(kXOFreq) == info.defaultNormalizedValue; }))
      << "the last preset did not load";
  CHostDisplay::save(display->screenshot(w.manager), "host-preset-manager-loaded");
  // Escape in the list (focused by a click on a row) closes the window.
  click({w.x + 224, w.y + 262, 356, 18});
  turns(10);
  ASSERT_TRUE(display->tap(0xff1b)); // Escape
  EXPECT_TRUE(turnUntil([&] {
    const std::vector<xcb_window_t> open = popups();
    return std::find(open.begin(), open.end(), w.manager) == open.end();
  })) << "Escape left the preset manager open";
}

// The windows the editor opened go with it: when the host unmaps its
// window (as a host hides an editor without removing it) and when the host
// removes the view.
TEST_F(VST3HostEditorControls, OpenedWindowsCloseWhenTheEditorIsHiddenOrRemoved) {
  SManagerWindows w;
  openManager(w);
  if (HasFatalFailure()) return;
  xcb_unmap_window(display->connection(), parent);
  xcb_flush(display->connection());
  EXPECT_TRUE(turnUntil([&] { return popups().empty(); })) << popups().size() << " windows left after the hide";
  xcb_map_window(display->connection(), parent);
  xcb_flush(display->connection());
  turns(20);
  openManager(w);
  if (HasFatalFailure()) return;
  ASSERT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(turnUntil([&] { return popups().empty(); })) << popups().size() << " windows left after removed";
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(uintptr_t(parent)), kPlatformTypeX11EmbedWindowID), kResultOk);
  driver().runUntilPainted(620, 168);
}

} // namespace
} // namespace host
