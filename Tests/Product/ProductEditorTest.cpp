// The product's editor in process: "UserInterface.xml" joined to a running
// instance of the product, driven by raw input at the controls' places as a
// window system delivers it. Each parameter's control changes the value the
// audio side holds, by each input the control takes, with one history entry
// a gesture; hover shows a control's hint in the status line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CAudioInterfaceClient.h"
#include "Other/CParamInterfaceClientConnectorUni.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CRawInput.h"
#include "Support/AudioDataSet.h"
#include "Support/ConsoleCapture.h"
#include "Support/HeadlessEditor.h"
#include "Support/ObjectTree.h"
#include "Support/PngSnapshot.h"
#include "Support/ProductEditorBed.h"
#include "Support/ProductWrapper.h"
#include "Support/WindowPixels.h"
#include "UI/CGlobalSettings.h"
#include "UI/CSectorMap.h"
#include "UI/CTextLine.h"
#include "UI/CTextView.h"
#include "UI/CTextLine.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CReadOut.h"
#include "UI/CUpdateTimer.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CScrollerBar.h"

namespace zel {
namespace {

using test::takeAllLines;
using test::bankListItem;
using test::paragraphPoint;
using test::storeSharedBanks;

class ProductEditorTest : public test::ProductEditorBed {
protected:
  // The strips whose mode box says "LFE", by index.
  std::vector<int32_t> lfeNotes() {
    std::vector<int32_t> shown;
    for (int32_t k = 0; k < 8; ++k) {
      CView* note = view("strips.outputs.object" + std::to_string(k) + ".lfe-note");
      EXPECT_NE(note, nullptr) << k;
      if (!note) continue;
      EXPECT_EQ(test::text(note->getAttrString("title")), "LFE");
      if (!note->getAttrBool("is-hidden")) shown.push_back(k);
    }
    return shown;
  }
};


TEST_F(ProductEditorTest, LoadsCleanAndOnlyTheLFEStripIsDisabled) {
  for (const std::string& line : console.lines()) {
    EXPECT_EQ(line.find("rror"), std::string::npos) << line;
    // Colours, targets, ranges and z-index targets.
    EXPECT_EQ(line.find("not found"), std::string::npos) << line;
    EXPECT_EQ(line.find("WRONG"), std::string::npos) << line;
  }
  // Every view below the window, disabled only inside the strip of the LFE
  // channel (the fourth at start).
  std::vector<CView*> pending{main};
  int32_t views = 0;
  while (!pending.empty()) {
    CView* v = pending.back();
    pending.pop_back();
    ++views;
    const std::string name = test::text(v->getFullName());
    const bool inLfeStrip = name.find("strips.outputs.object3") != std::string::npos;
    // Undo and redo wait for a history to move through.
    const bool inHistory = name.find("header.history.button-") != std::string::npos;
    EXPECT_EQ(v->isDisabledInTree(), inLfeStrip || inHistory) << name;
    for (CObject* child : v->getChildren())
      if (auto* c = dynamic_cast<CView*>(child)) pending.push_back(c);
  }
  EXPECT_GT(views, 100);
  // The disabled strip says which channel it is.
  EXPECT_EQ(lfeNotes(), std::vector<int32_t>{3});
}

// A knob's frames repaint only itself and what lies over it, its static
// part copied from what it keeps: after every change here (hover, disabled
// and enabled again, its colour, the light going, a panel's colour, the
// scale; each drops some of what is kept) and a few turns, by the wheel and
// by the host moving the value, the window equals a full redraw.
TEST_F(ProductEditorTest, KnobFramesEqualAFullRedraw) {
  CView* knob = view("crossover.xo-freq.knob-base");
  ASSERT_NE(knob, nullptr);
  CAudioParam* freq = editor.instance()->param("modQXRMod.xo-freq");
  ASSERT_NE(freq, nullptr);
  auto setAttr = [&](const char* path, const char* name, const char* text) {
    CObject* o = editor.root()->findObject(CString(path));
    ASSERT_NE(o, nullptr) << path;
    ASSERT_EQ(takeAllLines(o->setAttribute(CString(name), CString(text), 1)), "");
  };
  const CScreenRect k = rectOf("crossover.xo-freq.knob-base");
  const struct {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"as opened", [] {}},
      {"hovered", [&] { input(CRawInputKind::move, k.x + k.w / 2, k.y + 20); }},
      {"left", [&] { input(CRawInputKind::move, 2, 2); }},
      {"disabled", [&] { ASSERT_EQ(takeAllLines(knob->setDisabled(true)), ""); }},
      {"enabled", [&] { ASSERT_EQ(takeAllLines(knob->setDisabled(false)), ""); }},
      {"the knobs' colour", [&] { setAttr("ui.palette.Control", "tone", "8a5030"); }},
      {"the light off", [&] { setAttr("ui.main-window.overlay-global-light", "is-hidden", "true"); }},
      {"the panel's texture off", [&] { setAttr("ui.main-window.crossover.texture", "is-hidden", "true"); }},
      {"a panel's colour", [&] { setAttr("ui.palette.Section", "tone", "336699"); }},
      {"scale 1.25", [&] {
         ASSERT_EQ(takeAllLines(editor.root()->setAttrDouble(CString("VisualScale"), 1.25, 1)), "");
         ASSERT_EQ(takeAllLines(window->runEvent(CString("update-pixel-size"))), "");
       }},
  };
  std::vector<uint8_t> last = pixels();
  double hz = 60;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    settle();
    EXPECT_TRUE(&step == &steps[0] || pixels() != last) << "the change shows";
    const std::vector<uint8_t> before = pixels();
    // The host moves the value a few times, a frame each.
    for (int turn = 0; turn < 3; ++turn) {
      hz += 17;
      freq->setValue(0, nullptr, nullptr, hz);
      settle();
    }
    EXPECT_TRUE(pixels() != before) << "the knob turned";
    // The wheel turns an enabled knob once more.
    if (!knob->isDisabledInTree()) {
      const CScreenRect readout = rectOf("crossover.xo-freq.knob-base.readout");
      wheel(readout.x + readout.w / 2, readout.y + readout.h / 2, 1);
      settle();
    }
    const std::vector<uint8_t> turned = pixels();
    EXPECT_EQ(differingRows(turned, fullRedraw()), "");
    last = pixels();
  }
}

// The light hidden by the style and shown again: at either pixel ratio the
// window equals a full redraw after each, the status line above the light
// included.
TEST_F(ProductEditorTest, HiddenAndShownLightEqualsAFullRedraw) {
  CObject* style = editor.root()->findObject(CString("ui.style"));
  ASSERT_NE(style, nullptr);
  for (const double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    native->setBackingScale(ratio);
    settle();
    for (const char* hidden : {"1", "0"}) {
      SCOPED_TRACE(hidden);
      const std::vector<uint8_t> before = pixels();
      ASSERT_EQ(takeAllLines(style->setAttribute(CString("is-global-light-hidden"), CString(hidden), 1)), "");
      settle();
      const std::vector<uint8_t> painted = pixels();
      EXPECT_TRUE(painted != before) << "the change shows";
      EXPECT_EQ(differingRows(painted, fullRedraw()), "");
    }
  }
}

// The knobs: a drag on the knob, the wheel over its readout and a value
// typed into the readout's edit box, each a gesture of its own.
TEST_F(ProductEditorTest, KnobsTakeDragWheelAndTypedValues) {
  const struct {
    const char* path;
    const char* param;
    const char* typed;
    double typedValue;
  } knobs[] = {
      // With or without the unit the readout shows.
      {"crossover.xo-freq", "modQXRMod.xo-freq", "150 Hz", 150.0},
      {"gains.mix-gain", "modQXRMod.mix-gain", "6", std::pow(10.0, 6.0 / 20)},
      {"gains.lf-gain", "modQXRMod.lf-gain", "-12 dB", std::pow(10.0, -12.0 / 20)},
      {"lfe.lfe-gain", "modQXRMod.lfe-gain", "-3.5db", std::pow(10.0, -3.5 / 20)},
  };
  for (const auto& k : knobs) {
    SCOPED_TRACE(k.path);
    const CScreenRect knob = rectOf(std::string(k.path) + ".knob-base");
    const CScreenRect readout = rectOf(std::string(k.path) + ".knob-base.readout");
    ASSERT_GT(knob.w, 0);

    double before = audio(k.param);
    int32_t entries = history();
    drag(knob.x + knob.w / 2, knob.y + 20, 30);
    settle();
    EXPECT_LT(audio(k.param), before) << "drag down";
    EXPECT_EQ(history(), entries + 1) << "drag";

    before = audio(k.param);
    entries = history();
    wheel(readout.x + readout.w / 2, readout.y + readout.h / 2, 1);
    settle();
    EXPECT_GT(audio(k.param), before) << "wheel up";
    EXPECT_EQ(history(), entries + 1) << "wheel";

    // A single click opens the edit box over the value, with the key focus
    // and the text selected; what is typed replaces it, Enter applies it.
    entries = history();
    click(readout.x + readout.w / 2, readout.y + readout.h / 2);
    settle();
    const std::string path = std::string("ui.main-window.") + k.path + ".knob-base.readout.temp-editbox.readout";
    auto* box = editor.find<CTextView>(path.c_str());
    ASSERT_NE(box, nullptr) << "no edit box after a click";
    EXPECT_EQ(test::text(editor.shared()->getKeyFocusView()), path);
    for (const char ch : std::string(k.typed)) key(std::string(1, ch));
    EXPECT_EQ(test::text(box->textModel->getParagraph(0).text), k.typed);
    key("", CSpecialKey::enter);
    settle();
    EXPECT_EQ(editor.find<CTextView>(path.c_str()), nullptr) << "the box closes";
    EXPECT_NEAR(audio(k.param), k.typedValue, k.typedValue * 1e-6) << "typed " << k.typed;
    EXPECT_EQ(history(), entries + 1) << "typed";
  }
}

// A typed text that is no value leaves the value and the history as they
// were, opens no edit on the audio side, and the status line says so until
// the pointer moves on or the next entry is taken, the pointer still there.
TEST_F(ProductEditorTest, TypedTextThatIsNoValueIsRefused) {
  auto* status = editor.find<CView>("ui.main-window.frame.text");
  ASSERT_NE(status, nullptr);
  const CScreenRect readout = rectOf("crossover.xo-freq.knob-base.readout");
  EXPECT_EQ(test::text(view("crossover.xo-freq.knob-base.readout")->getAttrString("title")), "100 Hz");
  const double before = audio("modQXRMod.xo-freq");
  const int32_t entries = history();
  input(CRawInputKind::move, readout.x + readout.w / 2, readout.y + readout.h / 2);
  settle();
  const std::string hint = test::text(status->getAttrString("title"));
  EXPECT_NE(hint, "");
  auto enter = [&](const std::string& typed) {
    click(readout.x + readout.w / 2, readout.y + readout.h / 2);
    settle();
    for (const char ch : typed) key(std::string(1, ch));
    key("", CSpecialKey::enter);
    settle();
  };
  for (const char* typed : {"abc", "120 kg", "Hz"}) {
    SCOPED_TRACE(typed);
    enter(typed);
    EXPECT_EQ(audio("modQXRMod.xo-freq"), before);
    EXPECT_EQ(history(), entries);
    EXPECT_EQ(test::text(view("crossover.xo-freq.knob-base.readout")->getAttrString("title")), "100 Hz");
    EXPECT_EQ(test::text(status->getAttrString("title")),
              std::string("Not a value: \"") + typed + "\". It stays 100 Hz.");
  }
  enter("120");
  EXPECT_NEAR(audio("modQXRMod.xo-freq"), 120, 1e-6);
  EXPECT_EQ(test::text(status->getAttrString("title")), hint) << "the refusal outlived a taken entry";
  enter("abc");
  const CScreenRect other = rectOf("header.bypass");
  input(CRawInputKind::move, other.x + other.w / 2, other.y + 4);
  settle();
  EXPECT_EQ(status->getAttrString("title").compare(view("header.bypass")->getAttrString("hint")), 0);
}

// A preset's name is shown as it is written: "[B]x" is four characters,
// not an x in bold.
TEST_F(ProductEditorTest, PresetNamesShowAsWritten) {
  auto* name = dynamic_cast<CReadOut*>(view("header.preset-name"));
  ASSERT_TRUE(name && name->mainParam);
  name->mainParam->beginEdit();
  EXPECT_TRUE(name->mainParam->setValueText(0, CString("[B]x")));
  name->mainParam->endEdit();
  settle();
  EXPECT_EQ(test::text(CTextWrapper::plainText(name->getAttrString("title"))), "[B]x");
  name->textModel->updateLayout();
  ASSERT_EQ(name->textModel->getParagraph(0).lines.count, 1);
  const CTextLine& line = *name->textModel->getParagraph(0).lines[0];
  // As mark-up the line would hold one glyph, a bold x.
  EXPECT_EQ(line.glyphs.count, 4);
}

// A release ends the drag wherever the pointer is by then: over the knob,
// or away from every view (warped around the screen, beyond the window).
TEST_F(ProductEditorTest, AReleaseAnywhereEndsTheDrag) {
  const CScreenRect knob = rectOf("crossover.xo-freq.knob-base");
  const double x = knob.x + knob.w / 2, y = knob.y + 20;
  for (const double releaseY : {y + 8, y + 600}) {
    SCOPED_TRACE(releaseY);
    const int32_t entries = history();
    const double before = audio("modQXRMod.xo-freq");
    editor.instance()->takeCalls();
    input(CRawInputKind::move, x, y);
    input(CRawInputKind::button, x, y, CMouseButton::left, true, 0, kButtonLeftBit);
    input(CRawInputKind::move, x, y + 8, CMouseButton::none, false, 0, kButtonLeftBit);
    input(CRawInputKind::button, x, releaseY, CMouseButton::left, false, 0, 0);
    settle();
    EXPECT_LT(audio("modQXRMod.xo-freq"), before);
    EXPECT_EQ(history(), entries + 1);
    using Call = test::WrapperTestFace::Call;
    EXPECT_EQ(editor.instance()->count(Call::kBeginEdit), 1u);
    EXPECT_EQ(editor.instance()->count(Call::kEndEdit), 1u);
  }
}

// While the button is held a drag follows the pointer beyond the window,
// where the pointer wrap may take it: the knobs keep changing their values
// and the release out there ends the gesture.
TEST_F(ProductEditorTest, ADragFollowsThePointerOutsideTheWindow) {
  const double outside = native->contentRectOnScreen().w + 40; // beyond the right edge
  for (const char* path : {"crossover.xo-freq", "gains.mix-gain", "lfe.lfe-gain"}) {
    SCOPED_TRACE(path);
    const CScreenRect knob = rectOf(std::string(path) + ".knob-base");
    const std::string param = std::string("modQXRMod.") + (std::strchr(path, '.') + 1);
    const double x = knob.x + knob.w / 2, y = knob.y + 20;
    const int32_t entries = history();
    input(CRawInputKind::move, x, y);
    input(CRawInputKind::button, x, y, CMouseButton::left, true, 0, kButtonLeftBit);
    input(CRawInputKind::move, outside, y, CMouseButton::none, false, 0, kButtonLeftBit);
    settle();
    const double start = audio(param);
    // Up and down out there.
    input(CRawInputKind::move, outside, y - 10, CMouseButton::none, false, 0, kButtonLeftBit);
    settle();
    const double up = audio(param);
    EXPECT_GT(up, start);
    input(CRawInputKind::move, outside, y + 10, CMouseButton::none, false, 0, kButtonLeftBit);
    settle();
    EXPECT_LT(audio(param), up);
    input(CRawInputKind::button, outside, y + 10, CMouseButton::left, false, 0, 0);
    settle();
    EXPECT_EQ(history(), entries + 1);
    // Moves after the release reach the knob no more.
    const double released = audio(param);
    input(CRawInputKind::move, x, y);
    input(CRawInputKind::move, x, y + 20);
    settle();
    EXPECT_EQ(audio(param), released);
  }
}

// The gains are linked the other way round: a right-button drag on either
// moves the other one inversely, with Ctrl held the same way; a left drag
// with Ctrl moves both the same way, without it only the knob itself.
TEST_F(ProductEditorTest, LinkedGainsMoveTogether) {
  const struct {
    const char* path;
    const char* mine;
    const char* theirs;
  } knobs[] = {{"gains.mix-gain", "modQXRMod.mix-gain", "modQXRMod.lfe-gain"},
               {"lfe.lfe-gain", "modQXRMod.lfe-gain", "modQXRMod.mix-gain"}};
  const struct {
    const char* what;
    CMouseButton button;
    bool control;
    int otherWay; // the other knob's direction while this one goes down
  } drags[] = {{"right", CMouseButton::right, false, 1},
               {"right with Ctrl", CMouseButton::right, true, -1},
               {"left with Ctrl", CMouseButton::left, true, -1},
               {"left", CMouseButton::left, false, 0}};
  for (const auto& k : knobs)
    for (const auto& d : drags) {
      SCOPED_TRACE(std::string(k.path) + " " + d.what);
      // Both in the middle of their range first.
      for (const char* name : {k.mine, k.theirs})
        editor.instance()->param(name)->setValue(0, nullptr, nullptr, 1.0);
      settle();
      const double mine = audio(k.mine), theirs = audio(k.theirs);
      const CScreenRect knob = rectOf(std::string(k.path) + ".knob-base");
      drag(knob.x + knob.w / 2, knob.y + 20, 20, d.control, d.button);
      settle();
      EXPECT_LT(audio(k.mine), mine);
      const double now = audio(k.theirs);
      EXPECT_EQ((now > theirs) - (now < theirs), d.otherWay);
    }
}

// The enumerations: a click opens the value list (two values switch at
// once) and a pick there sets the value; the extra mouse buttons step; a
// right click puts the default and a second one the value before. Each is
// one history entry.
TEST_F(ProductEditorTest, EnumerationsTakePicksStepsAndDefaults) {
  struct Case {
    std::string path;
    const char* param;
    int32_t element;
    double defaultValue;
  };
  std::vector<Case> cases = {{"crossover.xo-type", "modQXRMod.xo-type", 0, 1},
                             {"lfe.lfe-options.lfe-highs-mute", "modQXRMod.lfe-highs-mute", 0, 0},
                             {"lfe.lfe-options.def-chn-mode", "modQXRMod.def-chn-mode", 0, 0}};
  for (int32_t k = 0; k < 8; ++k)
    if (k != 3) cases.push_back({"strips.outputs.object" + std::to_string(k) + ".chn-mode", "modQXRMod.chn-mode", k, -1});
  // Last: the LFE channel moves off the fourth strip, which then takes input.
  cases.push_back({"lfe.lfe-options.lfe-chn-index", "modQXRMod.lfe-chn-index", 0, 3});
  cases.push_back({"strips.outputs.object3.chn-mode", "modQXRMod.chn-mode", 3, -1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const CScreenRect r = rectOf(c.path);
    ASSERT_GT(r.w, 0);
    const double x = r.x + r.w / 2, y = r.y + r.h / 2;
    auto* button = editor.find<CView>(("ui.main-window." + c.path + ".object0.button").c_str());
    ASSERT_NE(button, nullptr);
    ASSERT_FALSE(button->isDisabledInTree());

    const double start = audio(c.param, c.element);
    int32_t entries = history();
    click(x, y);
    settle();
    if (button->localPopupName) {
      // The list pops up with the values; the next one is picked.
      auto* popup = editor.find<CWindowRenderer>(test::text(*button->localPopupName).c_str());
      ASSERT_NE(popup, nullptr);
      auto* list = dynamic_cast<CTextView*>(popup->getRootView()->findObject(CString(".list")));
      ASSERT_NE(list, nullptr);
      const int32_t n = list->textModel->getParagraphCount();
      EXPECT_GT(n, 2);
      // The list hands its choice to the view its window names as the
      // original opener, as a click on a paragraph does.
      CObject* opener = list->findObject(popup->getRootView()->getAttrString("original-opener"));
      ASSERT_EQ(opener, button) << test::text(popup->getRootView()->getAttrString("original-opener"));
      CAttrMap pick;
      pick.findOrInsert(CString("index"))->value.setInt((button->getAttrInt("selected-item") + 1) % n);
      ASSERT_EQ(takeAllLines(opener->runEvent(CString("popup-result"), pick)), "");
      settle();
    }
    const double picked = audio(c.param, c.element);
    EXPECT_NE(picked, start) << "pick";
    EXPECT_EQ(history(), entries + 1) << "pick";

    // The second extra button steps on to the next value.
    entries = history();
    input(CRawInputKind::button, x, y, CMouseButton::extra2, true);
    input(CRawInputKind::button, x, y, CMouseButton::extra2, false);
    settle();
    const double stepped = audio(c.param, c.element);
    EXPECT_NE(stepped, picked) << "step";
    EXPECT_EQ(history(), entries + 1) << "step";

    // A right click puts the default back, a second one the value before;
    // neither opens an edit gesture, so the history stays as it was.
    entries = history();
    click(x, y, CMouseButton::right);
    settle();
    EXPECT_EQ(audio(c.param, c.element), c.defaultValue) << "default";
    click(x, y, CMouseButton::right);
    settle();
    EXPECT_EQ(audio(c.param, c.element), stepped) << "default toggled back";
    EXPECT_EQ(history(), entries) << "right clicks";
  }
  // The strip's "LFE" went with the channel.
  EXPECT_EQ(lfeNotes(), std::vector<int32_t>{int32_t(audio("modQXRMod.lfe-chn-index"))});
}

TEST_F(ProductEditorTest, BypassSwitchesOnClick) {
  const CScreenRect r = rectOf("header.bypass");
  const double before = audio("bypass-enable");
  click(r.x + r.w / 2, r.y + r.h / 2);
  settle();
  EXPECT_NE(audio("bypass-enable"), before);
  click(r.x + r.w / 2, r.y + r.h / 2);
  settle();
  EXPECT_EQ(audio("bypass-enable"), before);
}

// Undo and redo in the header step the instance's history; A/B keeps a
// change made in B apart from A.
TEST_F(ProductEditorTest, UndoRedoAndABButtonsWork) {
  const CScreenRect knob = rectOf("crossover.xo-freq.knob-base");
  const auto dragDown = [&] {
    drag(knob.x + knob.w / 2, knob.y + 20, 30);
    settle();
  };
  const auto press = [&](const char* path) {
    const CScreenRect r = rectOf(path);
    click(r.x + r.w / 2, r.y + r.h / 2);
    settle();
  };
  const double before = audio("modQXRMod.xo-freq");
  dragDown();
  const double inA = audio("modQXRMod.xo-freq");
  ASSERT_NE(inA, before);
  press("header.history.button-undo");
  EXPECT_EQ(audio("modQXRMod.xo-freq"), before) << "undo";
  press("header.history.button-redo");
  EXPECT_EQ(audio("modQXRMod.xo-freq"), inA) << "redo";

  press("header.ab");
  EXPECT_EQ(audio("ab-state"), 1.0);
  dragDown();
  const double inB = audio("modQXRMod.xo-freq");
  ASSERT_NE(inB, inA);
  press("header.ab");
  EXPECT_EQ(audio("ab-state"), 0.0);
  EXPECT_EQ(audio("modQXRMod.xo-freq"), inA) << "back to A";
  press("header.ab");
  EXPECT_EQ(audio("modQXRMod.xo-freq"), inB) << "B again";
}

TEST_F(ProductEditorTest, HoverShowsTheHintAndKnobLabels) {
  auto* status = editor.find<CView>("ui.main-window.frame.text");
  ASSERT_NE(status, nullptr);
  for (const char* path : {"crossover.xo-freq.knob-base", "header.bypass", "strips.outputs.object5.chn-mode", "header.ab"}) {
    SCOPED_TRACE(path);
    const CScreenRect r = rectOf(path);
    input(CRawInputKind::move, r.x + r.w / 2, r.y + 4);
    settle();
    const std::string hint = test::text(view(path)->getAttrString("hint"));
    EXPECT_NE(hint, "");
    EXPECT_EQ(test::text(status->getAttrString("title")), hint);
  }
  // A hovered knob shows its seven value labels.
  const CScreenRect knob = rectOf("gains.mix-gain.knob-base");
  input(CRawInputKind::move, knob.x + knob.w / 2, knob.y + 30);
  settle();
  auto* labels = editor.find<CView>("ui.main-window.gains.mix-gain.knob-base.knob-labels");
  ASSERT_NE(labels, nullptr);
  int32_t captions = 0;
  for (CObject* child : labels->getChildren()) captions += dynamic_cast<CView*>(child) != nullptr;
  EXPECT_EQ(captions, 7);
  for (const std::string& line : console.lines()) EXPECT_EQ(line.find("not found"), std::string::npos) << line;
}

// The on-screen keyboard is off until the user turns it on in the global
// settings: a click on a readout opens its edit box alone. Turned on, the
// box opens the keyboard below the readout with every key drawn, its face
// and its caption; Escape closes both.
TEST_F(ProductEditorTest, OnScreenKeyboardOnlyWhenTurnedOnWithItsKeysDrawn) {
  auto* settings = editor.find<CGlobalSettings>("ui.global-settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_FALSE(settings->showVirtualKeyboard);
  const CScreenRect readout = rectOf("crossover.xo-freq.knob-base.readout");
  const char* boxPath = "ui.main-window.crossover.xo-freq.knob-base.readout.temp-editbox.readout";
  // The box's keyboard window, or null; the box must be open.
  const auto openBox = [&]() -> CWindowRenderer* {
    click(readout.x + readout.w / 2, readout.y + readout.h / 2);
    settle();
    auto* box = editor.find<CTextView>(boxPath);
    EXPECT_NE(box, nullptr) << "no edit box after a click";
    return box && box->localPopupName ? editor.find<CWindowRenderer>(test::text(*box->localPopupName).c_str())
                                      : nullptr;
  };
  EXPECT_EQ(openBox(), nullptr) << "a keyboard while the setting is off";
  key("", CSpecialKey::escape);
  settle();
  ASSERT_EQ(editor.find<CTextView>(boxPath), nullptr);

  CWindowRenderer* global = openWindow("ui:win-global-settings");
  ASSERT_NE(global, nullptr);
  clickIn(global, ".switches.show-virtual-keyboard");
  settle();
  ASSERT_TRUE(settings->showVirtualKeyboard);
  ASSERT_EQ(takeAllLines(global->runEvent(CString("close-window"))), "");
  settle();

  CWindowRenderer* keyboard = openBox();
  ASSERT_NE(keyboard, nullptr) << "no keyboard with the setting on";
  ASSERT_NE(keyboard->nativeWindow, nullptr);
  ASSERT_EQ(takeAllLines(test::paintWholeWindow(keyboard)), "");
  const std::vector<uint8_t> shown = test::windowPixels(keyboard);
  const int32_t width = static_cast<CHeadlessWindow*>(keyboard->nativeWindow)->framebuffer().width();
  // A key's pixels, row by row.
  const auto keyPixels = [&](const char* path) {
    std::vector<uint8_t> out;
    auto* v = dynamic_cast<CView*>(keyboard->getRootView()->findObject(CString(path)));
    EXPECT_NE(v, nullptr) << path;
    if (!v) return out;
    const CViewAreaRect& r = v->viewArea->totalRect;
    for (int32_t y = int32_t(r.y); y < int32_t(r.y + r.height); ++y) {
      const size_t at = (size_t(y) * size_t(width) + size_t(r.x)) * 4;
      if (at + size_t(r.width) * 4 <= shown.size()) out.insert(out.end(), &shown[at], &shown[at] + size_t(r.width) * 4);
    }
    return out;
  };
  const std::vector<uint8_t> q = keyPixels(".main.alpha.row-1.key-q"), w = keyPixels(".main.alpha.row-1.key-w");
  ASSERT_FALSE(q.empty());
  EXPECT_NE(q, w) << "the keys' captions are not drawn";
  bool flat = true;
  for (size_t i = 4; i < q.size(); ++i) flat = flat && q[i] == q[i % 4];
  EXPECT_FALSE(flat) << "a key is one flat colour";
  const std::string keyboardName = test::text(keyboard->getFullName());
  key("", CSpecialKey::escape);
  settle();
  EXPECT_EQ(editor.find<CTextView>(boxPath), nullptr);
  EXPECT_EQ(editor.find<CWindowRenderer>(keyboardName.c_str()), nullptr) << "the keyboard stays";
  expectCleanConsole();
}

// The settings button opens the settings window, whose buttons open the
// preset manager, the global settings and the colour editor; each window
// renders at the frame rate, has its cursor timer and closes from its
// button.
TEST_F(ProductEditorTest, SettingsWindowsOpenFromTheirButtonsAndClose) {
  CWindowRenderer* settings = openSettings();
  ASSERT_NE(settings, nullptr);
  ASSERT_NE(settings->nativeWindow, nullptr);
  const struct {
    const char* button;
    const char* tag;
    const char* close; // empty: the window has no close button of its own
  } windows[] = {{".global-settings", "ui:win-global-settings", ".buttons.close"},
                 {".color-editor", "ui:uicolor-editor", ".buttons.close"},
                 {".preset-manager", "ui:win-preset-manager", ".buttons.close"}};
  for (const auto& w : windows) {
    SCOPED_TRACE(w.tag);
    clickIn(settings, (std::string(".windows") + w.button).c_str());
    settle();
    CWindowRenderer* window = opened(w.tag);
    ASSERT_NE(window, nullptr);
    CView* root = window->getRootView();
    for (const char* timer : {".window-renderer.render-timer", ".window-renderer.cursor-timer"})
      EXPECT_NE(root->findObject(CString(timer)), nullptr) << timer;
    auto* render = dynamic_cast<CUpdateTimer*>(root->findObject(CString(".window-renderer.render-timer")));
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->getInterval(), 25) << "40 frames a second by default";
    if (*w.close) {
      clickIn(window, w.close);
    } else {
      ASSERT_EQ(takeAllLines(window->runEvent(CString("close-window"))), "");
    }
    settle();
    EXPECT_EQ(opened(w.tag), nullptr) << "closed";
  }
  clickIn(settings, ".buttons.close");
  settle();
  EXPECT_EQ(opened("ui:win-settings"), nullptr);
  expectCleanConsole();
}

// The global settings: a frame-rate button stores its rate, a checkbox
// switches its setting, a precision slider's wheel moves its precision.
TEST_F(ProductEditorTest, GlobalSettingsWindowChangesTheSharedSettings) {
  CWindowRenderer* window = openWindow("ui:win-global-settings");
  ASSERT_NE(window, nullptr);
  auto* settings = editor.find<CGlobalSettings>("ui.global-settings");
  ASSERT_NE(settings, nullptr);
  CObject* fps = window->getRootView()->findObject(CString(".fps.fps-selector"));
  ASSERT_NE(fps, nullptr);
  // The buttons "20" to "72": the third one (40) is active; "60" stores 60.
  CView* button60 = nullptr;
  for (CObject* child : fps->getChildren())
    if (auto* b = dynamic_cast<CView*>(child); b && test::text(b->getAttrString("title")) == "60") button60 = b;
  ASSERT_NE(button60, nullptr);
  const CViewAreaRect& b = button60->viewArea->totalRect;
  click(b.x + b.width / 2, b.y + b.height / 2, CMouseButton::left, static_cast<CHeadlessWindow*>(window->nativeWindow));
  settle();
  EXPECT_EQ(test::text(shared.folders().global().readString(CString("frames-per-second"), CString())), "60");
  EXPECT_EQ(editor.find<CUpdateTimer>("ui.main-window.window-renderer.render-timer")->getInterval(), 17);

  const bool labels = settings->showKnobLabels;
  clickIn(window, ".switches.show-knob-labels");
  settle();
  EXPECT_NE(settings->showKnobLabels, labels);
  clickIn(window, ".switches.show-knob-labels");
  settle();
  EXPECT_EQ(settings->showKnobLabels, labels);

  const double precision = settings->dragPrecision;
  auto* slider = dynamic_cast<CView*>(window->getRootView()->findObject(CString(".precisions.drag-precision.slider")));
  ASSERT_NE(slider, nullptr);
  const CViewAreaRect& s = slider->viewArea->totalRect;
  input(CRawInputKind::move, s.x + s.width / 2, s.y + s.height / 2, CMouseButton::none, false, 0, 0,
        static_cast<CHeadlessWindow*>(window->nativeWindow));
  input(CRawInputKind::wheel, s.x + s.width / 2, s.y + s.height / 2, CMouseButton::none, false, 1, 0,
        static_cast<CHeadlessWindow*>(window->nativeWindow));
  settle();
  // The slider shows the stored 0.5; a step up is a finer drag.
  EXPECT_GT(std::stod(test::text(shared.folders().global().readString(CString("drag-precision"), CString()))), 0.5);
  EXPECT_LT(settings->dragPrecision, precision);
  EXPECT_GT(settings->dragPrecision, 0.0);
  expectCleanConsole();
}

// "175%" picked in the settings window's scale list stores "1.7500" and
// rescales the open windows.
TEST_F(ProductEditorTest, ScaleChosenInTheSettingsWindowIsStoredAndApplied) {
  CWindowRenderer* settings = openSettings();
  ASSERT_NE(settings, nullptr);
  auto* button = dynamic_cast<CView*>(settings->getRootView()->findObject(CString(".scale.ui-scale-selector2.button")));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(test::text(button->getAttrString("title")), "100%");
  clickIn(settings, ".scale.ui-scale-selector2.button");
  settle();
  CWindowRenderer* popup = nullptr;
  CTextView* list = popupList(button, &popup);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->textModel->getParagraphCount(), 7);
  EXPECT_EQ(test::text(list->textModel->getParagraph(6).text), "175%");
  // The list's choice, as a click on its last paragraph hands it on.
  CObject* opener = list->findObject(popup->getRootView()->getAttrString("original-opener"));
  ASSERT_EQ(opener, button);
  CAttrMap pick;
  pick.findOrInsert(CString("index"))->value.setInt(6);
  pick.findOrInsert(CString("text"))->value.setFromText("175%;1.75");
  ASSERT_EQ(takeAllLines(opener->runEvent(CString("popup-result"), pick)), "");
  settle();
  EXPECT_EQ(test::text(shared.folders().local().readString(CString("ui-scale"), CString())), "1.7500");
  EXPECT_EQ(native->contentRectOnScreen().w, 620 * 1.75);
  EXPECT_EQ(test::text(button->getAttrString("title")), "175%");
  expectCleanConsole();
}

// The colour editor: a click on a colour in its list loads the colour into
// the picker (its web colour in the readout) and changes nothing.
TEST_F(ProductEditorTest, ColourEditorLoadsThePickedColour) {
  CWindowRenderer* window = openWindow("ui:uicolor-editor");
  ASSERT_NE(window, nullptr);
  CView* root = window->getRootView();
  auto* list = dynamic_cast<CTextView*>(root->findObject(CString(".c.colors.list")));
  auto* hex = dynamic_cast<CTextView*>(root->findObject(CString(".c.edit.tone.hex")));
  ASSERT_TRUE(list && hex);
  // The palette's list: "<swatch> <title>;<colour name>" for each editable colour.
  auto* colours = editor.find<CValueList>("ui.palette.color-list");
  ASSERT_NE(colours, nullptr);
  int32_t custom1 = -1;
  for (int32_t i = 0; i < colours->getValues().count; ++i) {
    const std::string item = test::text(*colours->getValues()[i]);
    if (item.ends_with(";Custom1")) custom1 = i;
    // Each colour shows its title beside its swatch.
    const size_t swatch = item.find("] "), end = item.rfind(';');
    ASSERT_NE(swatch, std::string::npos) << item;
    EXPECT_GT(end, swatch + 2) << item;
  }
  ASSERT_GE(custom1, 0);
  CObject* colour = editor.root()->findObject(CString("ui.palette.Custom1"));
  ASSERT_NE(colour, nullptr);
  const std::string tone = test::text(colour->getAttrString("tone"));
  const int32_t entries = history();
  ASSERT_EQ(list->textModel->getParagraphCount(), colours->getValues().count);
  settle();
  const CViewAreaRect& r = list->viewArea->totalRect;
  const double line = r.height / list->textModel->getParagraphCount();
  clickIn(window, ".c.colors.list"); // focus and layout first
  settle();
  click(r.x + r.width / 2, r.y + line * (custom1 + 0.5), CMouseButton::left,
        static_cast<CHeadlessWindow*>(window->nativeWindow));
  settle();
  ASSERT_EQ(list->textModel->selectedParagraph, custom1);
  EXPECT_EQ(test::text(hex->getAttrString("title")), tone);
  EXPECT_EQ(test::text(colour->getAttrString("tone")), tone);
  EXPECT_EQ(history(), entries);
  expectCleanConsole();
}

// The error window a view's error display opens: its message and a copy
// button unless hidden; it closes from its button.
TEST_F(ProductEditorTest, ErrorWindowShowsTheMessage) {
  main->showErrorPopup(CString("Disk full."), CString("Save"), false);
  settle();
  CWindowRenderer* window = opened("ui:win-error-message");
  ASSERT_NE(window, nullptr);
  CView* root = window->getRootView();
  EXPECT_NE(root->findObject(CString(".window-renderer.cursor-timer")), nullptr);
  auto* message = dynamic_cast<CTextView*>(root->findObject(CString(".message")));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(test::text(message->textModel->getParagraph(0).text), "Disk full.");
  auto* copy = dynamic_cast<CView*>(root->findObject(CString(".buttons.copy")));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->getAttrBool("is-hidden"));
  clickIn(window, ".buttons.close");
  settle();
  EXPECT_EQ(opened("ui:win-error-message"), nullptr);
  expectCleanConsole();
}

// A pick from an enumeration's value list closes the list.
TEST_F(ProductEditorTest, ValueListPickClosesItsPopup) {
  const CScreenRect r = rectOf("lfe.lfe-options.def-chn-mode");
  auto* button = editor.find<CView>("ui.main-window.lfe.lfe-options.def-chn-mode.object0.button");
  ASSERT_NE(button, nullptr);
  click(r.x + r.w / 2, r.y + r.h / 2);
  settle();
  ASSERT_NE(button->localPopupName, nullptr);
  const std::string name = test::text(*button->localPopupName);
  auto* popup = editor.find<CWindowRenderer>(name.c_str());
  ASSERT_NE(popup, nullptr);
  auto* list = dynamic_cast<CTextView*>(popup->getRootView()->findObject(CString(".list")));
  ASSERT_NE(list, nullptr);
  // A click on the second paragraph of the list.
  const CViewAreaRect& lr = list->viewArea->totalRect;
  const double line = lr.height / list->textModel->getParagraphCount();
  click(lr.x + lr.width / 2, lr.y + line * 1.5, CMouseButton::left, static_cast<CHeadlessWindow*>(popup->nativeWindow));
  settle();
  EXPECT_EQ(editor.find<CWindowRenderer>(name.c_str()), nullptr) << "the list stays open";
  expectCleanConsole();
}

// Forty banks of forty presets: the wheel over the bank list and a drag of
// the preset list's thumb bring the last ones into view; a click picks the
// fortieth bank, its last preset loads (the program takes its name); keys move the selection and keep
// it in view; the track pages; Escape closes the window.
TEST_F(ProductEditorTest, PresetManagerListsScrollToTheLastBankAndPreset) {
  storeSharedBanks(shared, 40, 40);
  CWindowRenderer* window = openWindow("ui:win-preset-manager");
  ASSERT_NE(window, nullptr);
  auto* w = static_cast<CHeadlessWindow*>(window->nativeWindow);
  CView* root = window->getRootView();
  auto* banks = dynamic_cast<CTextView*>(root->findObject(CString(".c.banks.frame.list")));
  auto* presets = dynamic_cast<CTextView*>(root->findObject(CString(".c.presets.frame.list")));
  auto* bankBar = dynamic_cast<CScrollerBar*>(root->findObject(CString(".c.banks.frame.list.scroller-v.bar")));
  auto* presetBar = dynamic_cast<CScrollerBar*>(root->findObject(CString(".c.presets.frame.list.scroller-v.bar")));
  ASSERT_TRUE(banks && presets && bankBar && presetBar);
  settle();
  ASSERT_EQ(banks->textModel->getParagraphCount(), 42); // the session bank, the factory presets, 40 banks
  EXPECT_LT(bankBar->ratio, 0.5);
  EXPECT_EQ(bankBar->offset, 0.0);
  EXPECT_TRUE(dynamic_cast<CView*>(bankBar->getParent())->isStateActive(CString("shown")));
  double x = 0, y = 0;
  EXPECT_FALSE(paragraphPoint(banks, 41, x, y)) << "the last bank is out of view at first";

  // The wheel over the bank list, towards the user, until the end.
  const CViewAreaRect& bc = banks->viewArea->clipRect;
  for (int turn = 0; turn < 40 && bankBar->offset + bankBar->ratio < 1.0 - 1e-9; ++turn) {
    input(CRawInputKind::move, bc.x + bc.width / 2, bc.y + bc.height / 2, CMouseButton::none, false, 0, 0, w);
    input(CRawInputKind::wheel, bc.x + bc.width / 2, bc.y + bc.height / 2, CMouseButton::none, false, -1, 0, w);
    settle();
  }
  EXPECT_NEAR(bankBar->offset + bankBar->ratio, 1.0, 1e-9);
  ASSERT_TRUE(paragraphPoint(banks, 41, x, y)) << "the wheel shows the last bank";
  click(x, y, CMouseButton::left, w);
  settle();
  ASSERT_EQ(banks->textModel->selectedParagraph, 41);
  ASSERT_EQ(presets->textModel->getParagraphCount(), 40);
  EXPECT_EQ(test::text(presets->textModel->getParagraph(39).text), "B40 P40");
  EXPECT_FALSE(paragraphPoint(presets, 39, x, y));

  // The preset list's thumb dragged to the bottom of its bar.
  const CViewAreaRect& bar = presetBar->viewArea->totalRect;
  const auto& thumb = presetBar->partRects[0];
  const double tx = bar.x + bar.width / 2, ty = bar.y + thumb.y + thumb.height / 2;
  input(CRawInputKind::move, tx, ty, CMouseButton::none, false, 0, 0, w);
  input(CRawInputKind::button, tx, ty, CMouseButton::left, true, 0, kButtonLeftBit, w);
  for (int k = 1; k <= 4; ++k)
    input(CRawInputKind::move, tx, ty + bar.height * k / 4, CMouseButton::none, false, 0, kButtonLeftBit, w);
  input(CRawInputKind::button, tx, ty + bar.height, CMouseButton::left, false, 0, 0, w);
  settle();
  EXPECT_NEAR(presetBar->offset + presetBar->ratio, 1.0, 1e-9);
  ASSERT_TRUE(paragraphPoint(presets, 39, x, y)) << "the drag shows the last preset";

  // Picked and activated, the last preset is the program: its name shows
  // in the header.
  click(x, y, CMouseButton::left, w);
  settle();
  ASSERT_EQ(presets->textModel->selectedParagraph, 39);
  clickIn(window, ".c.presets.buttons.activate");
  settle();
  auto* name = dynamic_cast<CTextView*>(view("header.preset-name"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(test::text(name->textModel->getParagraph(0).text), "B40 P40");

  // Keys in the bank list (focused by a click): Home goes to the top, End
  // back to the last bank, Up one bank back; the selection stays in view.
  ASSERT_TRUE(paragraphPoint(banks, 41, x, y));
  click(x, y, CMouseButton::left, w);
  settle();
  key("", CSpecialKey::home);
  settle();
  EXPECT_EQ(banks->textModel->selectedParagraph, 0);
  EXPECT_EQ(bankBar->offset, 0.0);
  key("", CSpecialKey::end);
  settle();
  key("", CSpecialKey::up);
  settle();
  EXPECT_EQ(banks->textModel->selectedParagraph, 40);
  EXPECT_TRUE(paragraphPoint(banks, 40, x, y));
  EXPECT_EQ(test::text(presets->textModel->getParagraph(0).text), "B39 P1");

  // A click on the track below the thumb pages down; above it, up.
  key("", CSpecialKey::home);
  settle();
  const CViewAreaRect& track = bankBar->viewArea->totalRect;
  click(track.x + track.width / 2, track.y + track.height - 2, CMouseButton::left, w);
  settle();
  EXPECT_GT(bankBar->offset, 0.0);
  const double paged = bankBar->offset;
  click(track.x + track.width / 2, track.y + 2, CMouseButton::left, w);
  settle();
  EXPECT_LT(bankBar->offset, paged);

  // Escape in the focused list closes the window; opened again, it shows
  // the bank it kept selected.
  ASSERT_TRUE(paragraphPoint(banks, 2, x, y));
  click(x, y, CMouseButton::left, w);
  settle();
  key("", CSpecialKey::end);
  settle();
  ASSERT_EQ(banks->textModel->selectedParagraph, 41);
  key("", CSpecialKey::escape);
  settle();
  EXPECT_EQ(opened("ui:win-preset-manager"), nullptr);
  window = openWindow("ui:win-preset-manager");
  ASSERT_NE(window, nullptr);
  banks = dynamic_cast<CTextView*>(window->getRootView()->findObject(CString(".c.banks.frame.list")));
  ASSERT_NE(banks, nullptr);
  settle();
  EXPECT_EQ(banks->textModel->selectedParagraph, 41);
  EXPECT_TRUE(paragraphPoint(banks, 41, x, y)) << "the kept bank is scrolled into view";
  expectCleanConsole();
}

// The preset manager's title moves its window: a press on it and a move
// take the window along.
TEST_F(ProductEditorTest, PresetManagerMovesByItsTitle) {
  CWindowRenderer* window = openWindow("ui:win-preset-manager");
  ASSERT_NE(window, nullptr);
  auto* w = static_cast<CHeadlessWindow*>(window->nativeWindow);
  auto* title = dynamic_cast<CView*>(window->getRootView()->findObject(CString(".title")));
  ASSERT_NE(title, nullptr);
  const CViewAreaRect& t = title->viewArea->totalRect;
  const CScreenRect before = w->contentRectOnScreen();
  const double x = t.x + t.width / 2, y = t.y + t.height / 2;
  input(CRawInputKind::move, x, y, CMouseButton::none, false, 0, 0, w);
  input(CRawInputKind::button, x, y, CMouseButton::left, true, 0, kButtonLeftBit, w);
  // The pointer moves on the screen; the window follows it.
  for (int k = 1; k <= 4; ++k) {
    const CScreenPoint at{before.x + x + 10.0 * k, before.y + y + 5.0 * k};
    editor.shared()->hidInfo.mouse = at;
    editor.windows().setPointer(at);
    CRawInput move;
    move.kind = CRawInputKind::move;
    move.position = {at.x - w->contentRectOnScreen().x, at.y - w->contentRectOnScreen().y};
    move.buttonsHeld = kButtonLeftBit;
    w->inject(move);
  }
  CRawInput release;
  release.kind = CRawInputKind::button;
  release.button = CMouseButton::left;
  release.position = {x, y};
  w->inject(release);
  settle();
  const CScreenRect after = w->contentRectOnScreen();
  EXPECT_EQ(after.x - before.x, 40);
  EXPECT_EQ(after.y - before.y, 20);
  expectCleanConsole();
}

// The windows the editor opened close when the host hides the editor (its
// window unmapped) and stay while other windows only cover it.
TEST_F(ProductEditorTest, OpenedWindowsCloseWhenTheEditorIsHidden) {
  for (const bool covered : {true, false}) {
    SCOPED_TRACE(covered ? "covered" : "hidden");
    if (!opened("ui:win-settings")) {
      ASSERT_NE(openSettings(), nullptr);
    }
    if (!opened("ui:win-preset-manager")) {
      ASSERT_NE(openWindow("ui:win-preset-manager"), nullptr);
    }
    CRawInput hidden;
    hidden.kind = CRawInputKind::hidden;
    hidden.covered = covered;
    native->inject(hidden);
    settle();
    EXPECT_EQ(opened("ui:win-settings") != nullptr, covered);
    EXPECT_EQ(opened("ui:win-preset-manager") != nullptr, covered);
    CRawInput shown;
    shown.kind = CRawInputKind::shown;
    native->inject(shown);
    settle();
  }
  expectCleanConsole();
}

// The colour editor's quick selector: titled with the scheme's name, a
// press lists the user's stored schemes (after the separator); "Manage"
// beside it opens the schemes' preset manager.
TEST_F(ProductEditorTest, ColourQuickSelectorListsTheStoredSchemes) {
  ASSERT_EQ(takeAllLines(shared.folders().global().store(CString("uicolor-presets-user"),
                                                         bankListItem({{"User", {"uicolor:Night", "uicolor:Day"}}}),
                                                         nullptr, kAppDataList)),
            "");
  CWindowRenderer* window = openWindow("ui:uicolor-editor");
  ASSERT_NE(window, nullptr);
  auto* selector = dynamic_cast<CView*>(window->getRootView()->findObject(CString(".buttons.presets")));
  ASSERT_NE(selector, nullptr);
  EXPECT_NE(test::text(selector->getAttrString("title")), "");
  for (const char* button : {".buttons.save-preset", ".buttons.load-preset"})
    EXPECT_NE(window->getRootView()->findObject(CString(button)), nullptr) << button;
  // The schemes' banks are kept in their preset manager, opened beside.
  clickIn(window, ".buttons.manage-presets");
  settle();
  CWindowRenderer* manager = opened("ui:win-uicolor-presets");
  if (!manager)
    if (auto* entry = window->getRootView()->popupWindows.find(CString("ui:win-uicolor-presets")))
      manager = editor.find<CWindowRenderer>(test::text(entry->value).c_str());
  ASSERT_NE(manager, nullptr) << "no colour preset manager";
  ASSERT_EQ(takeAllLines(manager->runEvent(CString("close-window"))), "");
  settle();
  clickIn(window, ".buttons.presets");
  settle();
  CTextView* items = popupList(selector);
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->textModel->getParagraphCount(), 3);
  EXPECT_EQ(test::text(items->textModel->getParagraph(1).text), "Night");
  EXPECT_EQ(test::text(items->textModel->getParagraph(2).text), "Day");
  expectCleanConsole();
}

// The preset popup's bank list with forty shared banks shows sixteen at a
// time and scrolls by the wheel; a short value list shows whole, without a
// scroller.
TEST_F(ProductEditorTest, PopupListsLongerThanSixteenItemsScroll) {
  storeSharedBanks(shared, 40, 2);
  auto* opener = view("header.preset-popup");
  ASSERT_NE(opener, nullptr);
  const CScreenRect r = rectOf("header.preset-popup");
  click(r.x + r.w / 2, r.y + r.h / 2);
  settle();
  CWindowRenderer* popup = nullptr;
  CTextView* list = popupList(opener, &popup);
  ASSERT_NE(list, nullptr);
  auto* bar = dynamic_cast<CScrollerBar*>(list->findObject(CString(".scroller-v.bar")));
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(list->textModel->getParagraphCount(), 42);
  EXPECT_NEAR(bar->ratio, 16.0 / 42.0, 0.05);
  EXPECT_LT(popup->getRootView()->viewArea->totalRect.height, list->viewArea->totalRect.height);
  const CViewAreaRect& c = list->viewArea->clipRect;
  input(CRawInputKind::move, c.x + c.width / 2, c.y + c.height / 2, CMouseButton::none, false, 0, 0,
        static_cast<CHeadlessWindow*>(popup->nativeWindow));
  input(CRawInputKind::wheel, c.x + c.width / 2, c.y + c.height / 2, CMouseButton::none, false, -1, 0,
        static_cast<CHeadlessWindow*>(popup->nativeWindow));
  settle();
  EXPECT_GT(bar->offset, 0.0);
  ASSERT_EQ(takeAllLines(popup->runEvent(CString("close-window"))), "");
  settle();

  const CScreenRect mode = rectOf("lfe.lfe-options.def-chn-mode");
  auto* button = editor.find<CView>("ui.main-window.lfe.lfe-options.def-chn-mode.object0.button");
  ASSERT_NE(button, nullptr);
  click(mode.x + mode.w / 2, mode.y + mode.h / 2);
  settle();
  CTextView* modes = popupList(button);
  ASSERT_NE(modes, nullptr);
  auto* modesBar = dynamic_cast<CScrollerBar*>(modes->findObject(CString(".scroller-v.bar")));
  ASSERT_NE(modesBar, nullptr);
  EXPECT_EQ(modesBar->ratio, 1.0);
  EXPECT_FALSE(dynamic_cast<CView*>(modesBar->getParent())->isStateActive(CString("shown")));
  expectCleanConsole();
}

// The preset manager's lists carry the decoration corners: a corner's
// stroke differs from the list's field, the middle of the bottom edge does
// not. The window is written as the snapshot
// "product-preset-manager".
TEST_F(ProductEditorTest, PresetManagerListsHaveDecorationCorners) {
  storeSharedBanks(shared, 40, 40);
  CWindowRenderer* window = openWindow("ui:win-preset-manager");
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(takeAllLines(test::paintWholeWindow(window)), "");
  CFramebufferSurface& fb = static_cast<CHeadlessWindow*>(window->nativeWindow)->framebuffer();
  test::writePngSnapshot("product-preset-manager", fb.pixelAt(0, 0), fb.width(), fb.height(), fb.width() * 4);
  for (const char* path : {".c.banks.frame", ".c.presets.frame"}) {
    SCOPED_TRACE(path);
    auto* frame = dynamic_cast<CView*>(window->getRootView()->findObject(CString(path)));
    ASSERT_NE(frame, nullptr);
    const CBitmapRect r = CView::roundRectToPixels(frame->viewArea->totalRect);
    const auto rgb = [&](int32_t x, int32_t y) {
      const uint8_t* p = fb.pixelAt(x, y);
      return std::vector<uint8_t>{p[0], p[1], p[2]};
    };
    // The bottom row of the list is clear of text and selections.
    const std::vector<uint8_t> field = rgb(r.x + r.w / 2, r.y + r.h - 6);
    EXPECT_NE(rgb(r.x + 1, r.y + r.h - 6), field) << "the bottom-left corner's stroke";
    EXPECT_NE(rgb(r.x + r.w - 2, r.y + r.h - 6), field) << "the bottom-right corner's stroke";
    EXPECT_EQ(rgb(r.x + r.w / 2, r.y + r.h - 3), field) << "no edge between the corners";
  }
  expectCleanConsole();
}

} // namespace
} // namespace zel
