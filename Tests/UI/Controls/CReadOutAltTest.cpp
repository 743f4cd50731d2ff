// The editable readout on the parameter controls' bed: the value text as
// shown (length limit, accepted characters), commits at the blur and by
// "paste", the tab group's list and the compact width.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CCreatorTable.h"
#include "Core/Clipboard.h"
#include "Other/CFont.h"
#include "Support/ControlBed.h"
#include "Support/ObjectTree.h"
#include "Support/ParamControlFixture.h"
#include "Support/SyntheticFont.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/Controls/CReadOutAlt.h"

namespace zel {
namespace {

using test::AttributeList;
using test::takeAllLines;

// Counts the "editbox-text-changed" of what it listens to.
class EditCounter : public CObject {
public:
  static void registerHandlers(CClassTable& table) {
    CObject::registerHandlers(table);
    ZEL_EVENT_HANDLER(table, "seen", EditCounter, onSeen);
    ZEL_EVENT_HANDLER(table, "close-window", EditCounter, onCloseWindow);
  }
  [[nodiscard]] CError* onSeen() {
    ++count;
    return nullptr;
  }
  // Stands in for a keyboard window another field opened.
  [[nodiscard]] CError* onCloseWindow() {
    ++closes;
    return nullptr;
  }
  int count = 0;
  int closes = 0;

protected:
  ~EditCounter() override = default;
};

const CCreatorRecord kCounters[] = {
    {"test:edit-counter", &createObject<EditCounter>, &EditCounter::registerHandlers},
    {"", nullptr, nullptr},
};

struct SAltRig : test::ParamControlFixture {
  SAltRig() {
    test::registerOnce(kCounters);
    CObject* object = nullptr;
    EXPECT_EQ(takeAllLines(control->createChild(&object, CString("test:edit-counter"), CString("counter"), false,
                                                nullptr)),
              "");
    counter = dynamic_cast<EditCounter*>(object);
  }
  // A readout "name" made as the data makes it, under the control view.
  CReadOutAlt* add(const AttributeList& attributes, const char* name = "alt") {
    CAttrMap pending;
    pending.findOrInsert("ui-param-tag")->value.setFromText("ui:ui-param");
    pending.findOrInsert("value-list-manual-tag")->value.setFromText("ui:value-list-manual");
    for (const auto& [key, text] : attributes) pending.findOrInsert(key.c_str())->value.setFromText(text.c_str());
    CReadOutAlt* readout = nullptr;
    EXPECT_EQ(takeAllLines(control->createChild(&readout, CString("ui:readout-alt"), CString(name), false, &pending)),
              "");
    if (readout)
      counter->listenObject(readout->getFullName(), CString("editbox-text-changed"), CString("seen"));
    requests();
    return readout;
  }
  static std::string title(CReadOutAlt* r) { return test::text(r->getAttrString("title")); }
  // Focus, the text as typed, blur.
  static std::string edit(CReadOutAlt* r, const char* typed) {
    CAttrMap args;
    std::string error = takeAllLines(r->onFocus(args));
    error += takeAllLines(r->setText(CString(typed), true));
    error += takeAllLines(r->onBlur());
    return error;
  }
  EditCounter* counter = nullptr;
};

const AttributeList kLive = {{"bridge", "ui.live-bridge"}, {"group-selector", "0"}};

TEST(CReadOutAlt, ValueTextsKeepTheirCharactersTypedTextIsFiltered) {
  struct SCase {
    const char* name;
    AttributeList attributes;
    const char* shown;
    const char* typed;
    const char* kept;
  } const cases[] = {
      {"length 4", {{"max-paragraph-length", "4"}}, "-500", "123456", "1234"},
      {"digits only", {{"accept-chars", "0123456789"}}, "-500.000", "1x2 3", "123"},
      {"both", {{"accept-chars", "0123456789"}, {"max-paragraph-length", "3"}}, "-50", "98765", "987"},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    SAltRig rig;
    AttributeList attributes = kLive;
    attributes.insert(attributes.end(), k.attributes.begin(), k.attributes.end());
    CReadOutAlt* r = rig.add(attributes);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->uiParam, nullptr);
    test::ParamControlFixture::setValue(r->uiParam, 0, 0.25);
    EXPECT_EQ(SAltRig::title(r), k.shown);
    EXPECT_EQ(takeAllLines(r->setText(CString(k.typed), true)), "");
    EXPECT_EQ(test::text(r->text), k.kept);
    EXPECT_EQ(SAltRig::title(r), k.kept);
  }
}

TEST(CReadOutAlt, CommitsShowWhatTheParameterHolds) {
  SAltRig rig;
  CReadOutAlt* r = rig.add({{"bridge", "ui.live-bridge"}, {"group-selector", "0"}, {"default-value", "0"}});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(SAltRig::title(r), "0.000");

  ASSERT_EQ(SAltRig::edit(r, "250"), "");
  EXPECT_EQ(SAltRig::title(r), "250.000");
  EXPECT_EQ(rig.counter->count, 1);
  EXPECT_FALSE(rig.requests().empty());

  // Unparsable: the parameter keeps its value, and so does the field.
  ASSERT_EQ(SAltRig::edit(r, "abc"), "");
  EXPECT_EQ(SAltRig::title(r), "250.000");
  EXPECT_EQ(rig.counter->count, 2);
  rig.requests();

  // An unchanged blur raises nothing and applies nothing.
  ASSERT_EQ(SAltRig::edit(r, "250.000"), "");
  EXPECT_EQ(rig.counter->count, 2);
  EXPECT_TRUE(rig.requests().empty());

  // Empty: "default-value".
  ASSERT_EQ(SAltRig::edit(r, ""), "");
  EXPECT_EQ(SAltRig::title(r), "0.000");

  // "paste" commits at once, filtered, and raises nothing.
  clipboardPutText(CString("-125"));
  ASSERT_EQ(takeAllLines(r->runEvent(CString("paste"))), "");
  EXPECT_EQ(SAltRig::title(r), "-125.000");
  EXPECT_EQ(rig.counter->count, 3);

  ASSERT_EQ(takeAllLines(r->runEvent(CString("copy"))), "");
  CString copied;
  EXPECT_EQ(test::text(clipboardGetText(copied)), "-125.000");
}

TEST(CReadOutAlt, TabGroupOrderAndDetach) {
  SAltRig rig;
  CReadOutAlt* a = rig.add({{"tab-group", "g.1#x"}}, "a");
  CReadOutAlt* b = rig.add({{"tab-group", "g.1#x"}}, "b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  auto* list = rig.find<CValueList>("main.tab-group-value-list-g--1--x");
  ASSERT_NE(list, nullptr);
  auto names = [&] {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list->getValues().count; ++i) out.push_back(test::text(*list->getValues()[i]));
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{test::text(a->getFullName()), test::text(b->getFullName())}));
  const std::string bName = test::text(b->getFullName());
  a->release();
  EXPECT_EQ(names(), std::vector<std::string>{bName});
  EXPECT_EQ(rig.find<CValueList>("main.tab-group-value-list-g--1--x"), list);
}

TEST(CReadOutAlt, FixedCompactWidth) {
  SAltRig rig;
  CReadOutAlt* r = rig.add({{"width", "40"}});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(test::text(r->getAttrString("compact-width")), "40");
}

} // namespace
} // namespace zel

namespace zel {
namespace {

// 'A' advances 7.6 pixels, '?' 5; nothing else has a glyph.
struct SLayoutBed : test::ControlBed {
  SLayoutBed() {
    CFont font;
    font.setImage('A', test::syntheticImage(1, 1, 1.0, 7.6));
    font.setImage('?', test::syntheticImage(1, 1, 1.0, 5.0));
    font.ascent = 10;
    font.descent = 4;
    loadFont("altfont", font);
  }
  CReadOutAlt* field(const char* title, double width, test::Attributes more = {}) {
    test::Attributes attributes = {{"font-name", "altfont"}, {"title", title}};
    attributes.insert(attributes.end(), more.begin(), more.end());
    auto* r = add<CReadOutAlt>("ui:readout-alt", ("r" + std::to_string(count++)).c_str(), attributes);
    if (r) place(r, {0, 0, width, 20});
    return r;
  }
  int count = 0;
};

TEST(CReadOutAlt, LayoutMeasuresAndPlacesTheText) {
  SLayoutBed bed;
  CReadOutAlt* two = bed.field("AA", 40);
  ASSERT_NE(two, nullptr);
  // Every advance but the last is floored; the last is rounded.
  EXPECT_EQ(two->advances, (std::vector<double>{0, 7, 15}));
  EXPECT_EQ(two->textWidth, 15);
  EXPECT_EQ(two->lineHeight, 14);
  EXPECT_EQ(two->baseline, 10);
  // A character without a glyph takes the room of '?'.
  CReadOutAlt* missing = bed.field("AZA", 40);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->advances, (std::vector<double>{0, 7, 12, 20}));

  const struct {
    const char* alignment;
    double width;
    double left;
  } cases[] = {{"center", 40, 12.5}, {"Center", 40, 0}, {"right", 40, 23}, {"", 15, 0}, {"center", 14, -3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.alignment) + " " + std::to_string(c.width));
    CReadOutAlt* r = bed.field("AA", c.width, {{"text-alignment", c.alignment}});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->textLeft, c.left);
  }

  CReadOutAlt* compact = bed.field("AAA", 40, {{"width", "compact"}});
  ASSERT_NE(compact, nullptr);
  EXPECT_EQ(compact->getAttrDouble("compact-width"), 22);
  ASSERT_EQ(takeAllLines(compact->setText(CString("A"), false)), "");
  EXPECT_EQ(compact->getAttrDouble("compact-width"), 8);
}

} // namespace
} // namespace zel

namespace zel {
namespace {

std::vector<int32_t> glyphXs(CReadOutAlt* r) {
  EXPECT_TRUE(r->isDrawable());
  std::vector<int32_t> xs;
  for (const auto& g : r->glyphs) xs.push_back(g.x);
  return xs;
}

// Unfocused, an overflowing text shows its end behind three dots ('.'
// advances 2) and skips the glyphs that begin left of the dots' room.
TEST(CReadOutAlt, GlyphsAndOverflowDots) {
  SLayoutBed bed;
  CFont font;
  font.setImage('A', test::syntheticImage(1, 1, 1.0, 7.6));
  font.setImage('.', test::syntheticImage(1, 1, 1.0, 2.0));
  font.ascent = 10;
  font.descent = 4;
  bed.loadFont("dotfont", font);

  CReadOutAlt* fits = bed.field("AA", 40, {{"font-name", "dotfont"}});
  ASSERT_NE(fits, nullptr);
  EXPECT_EQ(glyphXs(fits), (std::vector<int32_t>{0, 7}));

  CReadOutAlt* wide = bed.field("AAAAA", 30, {{"font-name", "dotfont"}});
  ASSERT_NE(wide, nullptr);
  wide->viewArea->setInnerBorderLeft(4);
  test::ControlBed::place(wide, {0, 0, 30, 20});
  ASSERT_EQ(wide->overflowLeft, 4);
  // Width 36 in a box of 26 from x 4: text left 4 + 26 - 36 - 2 = -8; the
  // glyphs at -8, -1, 6 begin left of 4 + 3 x 2 and are skipped.
  EXPECT_EQ(wide->textLeft, -8);
  EXPECT_EQ(glyphXs(wide), (std::vector<int32_t>{13, 20, 11, 9, 7}));
}

} // namespace
} // namespace zel

namespace zel {
namespace {

// Steps of one editing script: a key ("c" a character; else a special code
// with Control and Shift), or setting the clipboard.
struct SKey {
  uint32_t code;
  bool ctrl = false;
  bool shift = false;
  const char* clipboard = nullptr;
};

std::string press(CReadOutAlt* r, const SKey& k) {
  if (k.clipboard) {
    clipboardPutText(CString(k.clipboard));
    return "";
  }
  CAttrMap args;
  args.findOrInsert("keycode")->value.setInt(int32_t(k.code));
  args.findOrInsert("is-ctrl")->value.setInt(k.ctrl);
  args.findOrInsert("is-shift")->value.setInt(k.shift);
  return takeAllLines(r->onKeyPress(args));
}

constexpr uint32_t kBackspace = 0xE004, kHome = 0xE007, kLeft = 0xE00B, kRight = 0xE00C, kPaste = 0xE017,
                   kUndo = 0xE018, kRedo = 0xE019, kEscape = 0xE001;

TEST(CReadOutAlt, EditingScripts) {
  struct SCase {
    const char* name;
    AttributeList attributes;
    const char* start;
    std::vector<SKey> keys;
    const char* text;
    int32_t caret;
    int32_t anchor = -1;
    int32_t end = -1;
  } const cases[] = {
      {"length 3 full, then Backspace", {{"max-paragraph-length", "3"}}, "", {{'1'}, {'2'}, {'3'}, {'4'}, {kBackspace}},
       "12", 2},
      {"five pasted digits keep three", {{"max-paragraph-length", "3"}}, "", {{0, false, false, "12345"}, {kPaste}},
       "123", 3},
      {"ab cd: undo", {{"word-break-chars", " "}}, "", {{'a'}, {'b'}, {' '}, {'c'}, {'d'}, {kUndo}}, "ab ", 3},
      {"ab cd: undo twice", {{"word-break-chars", " "}}, "", {{'a'}, {'b'}, {' '}, {'c'}, {'d'}, {kUndo}, {kUndo}},
       "", 0},
      {"ab cd: undo twice, redo twice",
       {{"word-break-chars", " "}},
       "",
       {{'a'}, {'b'}, {' '}, {'c'}, {'d'}, {kUndo}, {kUndo}, {kRedo}, {kRedo}},
       "ab cd",
       5},
      {"Escape", {}, "ab", {{'x'}, {'y'}, {kEscape}}, "ab", 2},
      {"Control+Right from a leading blank", {{"word-break-chars", " "}}, " ab cd", {{kHome}, {kRight, true}}, " ab cd",
       1},
      {"Control+Right twice, Control+Left",
       {{"word-break-chars", " "}},
       " ab cd",
       {{kHome}, {kRight, true}, {kRight, true}, {kLeft, true}},
       " ab cd",
       1},
      {"Control+Left to 0", {{"word-break-chars", " "}}, " ab cd", {{kHome}, {kRight, true}, {kLeft, true}}, " ab cd",
       0},
      {"Control+Backspace at the end", {{"word-break-chars", " "}}, "ab cd", {{kBackspace, true}}, "ab ", 3},
      {"Shift+Right twice", {}, "abc", {{kHome}, {kRight, false, true}, {kRight, false, true}}, "abc", 2, 0, 2},
      {"Shift+Right twice, then Left", {}, "abc", {{kHome}, {kRight, false, true}, {kRight, false, true}, {kLeft}},
       "abc", 0},
      {"a key without a caret works at the end", {}, "ab", {{'z'}}, "abz", 3},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    SAltRig rig;
    CReadOutAlt* r = rig.add(k.attributes);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(takeAllLines(r->setText(CString(k.start), false)), "");
    CAttrMap args;
    ASSERT_EQ(takeAllLines(r->onFocus(args)), "");
    for (const SKey& key : k.keys) ASSERT_EQ(press(r, key), "");
    EXPECT_EQ(test::text(r->text), k.text);
    EXPECT_EQ(r->caret, k.caret);
    EXPECT_EQ(r->anchor, k.anchor);
    EXPECT_EQ(r->selectionEnd, k.end);
  }
}

TEST(CReadOutAlt, ARefusedPastePushesNoState) {
  SAltRig rig;
  CReadOutAlt* r = rig.add({{"accept-chars", "0123456789"}});
  ASSERT_NE(r, nullptr);
  CAttrMap args;
  ASSERT_EQ(takeAllLines(r->onFocus(args)), "");
  ASSERT_EQ(press(r, {'1'}), "");
  const size_t states = r->history.states.size();
  ASSERT_EQ(press(r, {0, false, false, "abc"}), "");
  ASSERT_EQ(press(r, {kPaste}), "");
  EXPECT_EQ(r->history.states.size(), states);
  EXPECT_EQ(test::text(r->text), "1");
}

} // namespace
} // namespace zel

namespace zel {
namespace {

std::string mouse(CReadOutAlt* r, const char* event, double x, bool doubleClick = false) {
  CAttrMap args;
  args.findOrInsert("x")->value.setDouble(x);
  if (doubleClick) args.findOrInsert("is-double-click")->value.setInt(1);
  return takeAllLines(r->runEvent(CString(event), args));
}

// 'A' is 7 pixels wide at position 0: 60 % of it is 4.2.
TEST(CReadOutAlt, MouseSelection) {
  SLayoutBed bed;
  CReadOutAlt* r = bed.field("AA", 40);
  ASSERT_NE(r, nullptr);
  CAttrMap args;
  ASSERT_EQ(takeAllLines(r->onFocus(args)), "");
  for (auto [x, caret] : {std::pair{4.13, 0}, {4.27, 1}, {-3.0, 0}, {39.0, 2}}) {
    SCOPED_TRACE(x);
    ASSERT_EQ(mouse(r, "mouse-press", x), "");
    ASSERT_EQ(mouse(r, "mouse-release", x), "");
    EXPECT_EQ(r->caret, caret);
    EXPECT_EQ(r->anchor, caret);
  }
  // A drag from the start selects.
  ASSERT_EQ(mouse(r, "mouse-press", 0), "");
  ASSERT_EQ(mouse(r, "mouse-move", 12), "");
  ASSERT_EQ(mouse(r, "mouse-release", 12), "");
  EXPECT_EQ(std::pair(r->anchor, r->selectionEnd), std::pair(0, 2));
  ASSERT_EQ(mouse(r, "mouse-press", 4.27, true), "");
  EXPECT_EQ(std::pair(r->anchor, r->selectionEnd), std::pair(0, 2));

  // The click that gives a select-all focus keeps the selection.
  CReadOutAlt* all = bed.field("AA", 40, {{"is-select-all-on-focus", "true"}});
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(takeAllLines(all->onFocus(args)), "");
  ASSERT_EQ(mouse(all, "mouse-press", 1), "");
  ASSERT_EQ(mouse(all, "mouse-release", 1), "");
  EXPECT_EQ(std::tuple(all->caret, all->anchor, all->selectionEnd), std::tuple(2, 0, 2));
  ASSERT_EQ(mouse(all, "mouse-press", 1), "");
  EXPECT_EQ(all->caret, 0);
}

TEST(CReadOutAlt, TabMovesThroughTheGroup) {
  struct SCase {
    const char* name;
    std::vector<const char*> members;
    const char* skipped; // disabled, or hidden with "is-hidden"
    bool hidden;
    bool backward;
    const char* focused;
  } const cases[] = {
      {"Tab", {"a", "b", "c"}, nullptr, false, false, "b"},
      {"Shift+Tab wraps", {"a", "b", "c"}, nullptr, false, true, "c"},
      {"a disabled member is skipped", {"a", "b", "c"}, "b", false, false, "c"},
      {"Shift+Tab wraps over a hidden member", {"a", "b", "c"}, "c", true, true, "b"},
      {"one member keeps the focus", {"a"}, nullptr, false, false, "a"},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    SAltRig rig;
    std::vector<CReadOutAlt*> fields;
    for (const char* name : k.members) fields.push_back(rig.add({{"tab-group", "t"}, {"is-focusable", "true"}}, name));
    for (CReadOutAlt* f : fields) ASSERT_NE(f, nullptr);
    if (k.skipped) {
      auto* off = rig.find<CReadOutAlt>((std::string("main.control.") + k.skipped).c_str());
      if (k.hidden) {
        test::setText(off, "is-hidden", "true");
        ASSERT_EQ(takeAllLines(rig.root->viewArea->update()), "");
        ASSERT_FALSE(off->viewArea->visible);
      } else {
        ASSERT_EQ(takeAllLines(off->setDisabled(true)), "");
      }
    }
    ASSERT_EQ(takeAllLines(rig.editor.shared()->setKeyFocus(fields[0], false)), "");
    ASSERT_TRUE(fields[0]->focused);
    ASSERT_EQ(press(fields[0], {0xE005, false, k.backward}), "");
    for (size_t i = 0; i < fields.size(); ++i)
      EXPECT_EQ(fields[i]->focused, std::string(k.members[i]) == k.focused) << k.members[i];
  }
}

} // namespace
} // namespace zel

namespace zel {
namespace {

std::string virtualKey(CReadOutAlt* r, const char* key, const std::string& caps) {
  CAttrMap args;
  args.findOrInsert("key")->value.setFromText(key);
  args.findOrInsert("caps-button")->value.setFromText(caps.c_str());
  return takeAllLines(r->runEvent(CString("virtual-keyboard-press"), args));
}

TEST(CReadOutAlt, OnScreenKeys) {
  SAltRig rig;
  ASSERT_EQ(rig.load(R"(<ui:button-base name="caps"/>)"), "");
  const std::string caps = test::text(rig.find<CObject>("main.control.caps")->getFullName());
  CReadOutAlt* r = rig.add({{"is-focusable", "true"}});
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(takeAllLines(rig.editor.shared()->setKeyFocus(r, false)), "");
  ASSERT_TRUE(r->focused);
  ASSERT_EQ(virtualKey(r, "A", caps), "");
  ASSERT_EQ(virtualKey(r, "CAPS", caps), "");
  EXPECT_EQ(test::text(r->text), "a");
  EXPECT_TRUE(rig.find<CObject>("main.control.caps")->getAttrBool("is-active"));
  ASSERT_EQ(virtualKey(r, "A", caps), "");
  ASSERT_EQ(virtualKey(r, "ok", caps), "");
  EXPECT_EQ(test::text(r->text), "aAo");
  // The window ignores "focus-lost" until its clock has moved on.
  rig.editor.loop().advance(std::chrono::seconds(1));
  rig.editor.shared()->updateTime();
  ASSERT_EQ(virtualKey(r, "OK", caps), "");
  EXPECT_FALSE(r->focused);
  // A key after the blur, with no caret, lands at the end.
  ASSERT_EQ(virtualKey(r, "b", caps), "");
  EXPECT_EQ(test::text(r->text), "aAob");
  EXPECT_EQ(r->caret, 4);
}

// The keyboard another field opened closes when this field opens its own,
// at the layout pass after the focus.
TEST(CReadOutAlt, ASecondKeyboardClosesTheFirst) {
  SAltRig rig;
  CReadOutAlt* r = rig.add({{"is-focusable", "true"},
                            {"is-virtual-keyboard-allowed", "true"},
                            {"virtual-keyboard-tag", "ui:virtual-keyboard"}});
  ASSERT_NE(r, nullptr);
  auto* opener = rig.editor.find<test::EditorOpener>("ui.window-shared-data.window-opener");
  ASSERT_NE(opener, nullptr);
  opener->requests.clear();
  test::setText(rig.find<CObject>("global-data.show-virtual-keyboard"), "show-virtual-keyboard", "1");
  test::setText(rig.window, "last-virtual-keyboard", test::text(rig.counter->getFullName()).c_str());
  ASSERT_EQ(takeAllLines(rig.editor.shared()->setKeyFocus(r, false)), "");
  EXPECT_EQ(rig.counter->closes, 0) << "not before the layout pass";
  EXPECT_TRUE(opener->requests.empty());
  ASSERT_EQ(takeAllLines(rig.root->viewArea->update()), "");
  EXPECT_EQ(rig.counter->closes, 1);
  ASSERT_EQ(opener->requests.size(), 1u);
  EXPECT_NE(opener->requests[0].find(" ui:virtual-keyboard "), std::string::npos) << opener->requests[0];
  ASSERT_EQ(takeAllLines(rig.root->viewArea->update()), "");
  EXPECT_EQ(rig.counter->closes, 1) << "opened once per focus";
  EXPECT_EQ(opener->requests.size(), 1u);
}

} // namespace
} // namespace zel

namespace zel {
namespace {

// After a caret move the next tick only clears the hold: the caret stays
// on for a whole interval before it blinks.
TEST(CReadOutAlt, BlinkHoldsAfterAMove) {
  SAltRig rig;
  CReadOutAlt* r = rig.add({});
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(takeAllLines(r->setText(CString("ab"), false)), "");
  CAttrMap args;
  ASSERT_EQ(takeAllLines(r->onFocus(args)), "");
  ASSERT_EQ(press(r, {kHome}), "");
  std::vector<bool> phases;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(takeAllLines(r->runEvent(CString("cursor-timer"))), "");
    phases.push_back(r->caretPhase);
  }
  EXPECT_EQ(phases, (std::vector<bool>{true, false, true}));
}

TEST(CReadOutAlt, SharedAttributeNamesThatSpliceAReferenceAreRefused) {
  for (const char* name : {"a}b", "a b", "{x"}) {
    SCOPED_TRACE(name);
    SAltRig rig;
    CAttrMap pending;
    pending.findOrInsert("ui-param-tag")->value.setFromText("ui:ui-param");
    pending.findOrInsert("shared-attribute")->value.setFromText("ui.some-attribute");
    pending.findOrInsert("shared-attribute-name")->value.setRawText(CString(name));
    CReadOutAlt* r = nullptr;
    const std::string error =
        takeAllLines(rig.control->createChild(&r, CString("ui:readout-alt"), CString("alt"), false, &pending));
    EXPECT_NE(error.find("may hold no brace or blank"), std::string::npos) << error;
  }
}

} // namespace
} // namespace zel
