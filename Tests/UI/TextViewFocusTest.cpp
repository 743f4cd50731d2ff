// The text view's key focus and edit box: revert on Escape, the result of
// an edit, focus by Tab, "copy", the rename guard, the edit box result
// rules, "auto-click" into a sub-list and the delayed click-to-edit.

#include <gtest/gtest.h>

#include <chrono>

#include "Core/Clipboard.h"
#include "Support/ObjectTree.h"
#include "Support/TextViewBed.h"
#include "UI/CTextWrapper.h"

namespace zel {
namespace {

using test::TextViewBed;
using test::takeAllLines;

// Records the view's own events through the probe's handlers.
void follow(test::TextViewProbe* probe, CTextView* v, const char* event, const char* handler) {
  // The probe answers each heard event by running the named handler, which adds a line to
  // probe->lines starting with the handler's own name. Two events can only be told apart when they
  // are given different handlers, so "close-window" and "popup-result" below are just labels for
  // what the view sent.
  probe->listenObject(v->getFullName(), CString(event), CString(handler));
}

TEST(CTextViewFocus, EscapeThenBlurRestoresTheTextAtFocus) {
  TextViewBed bed;
  CTextView* v = bed.view("v", {{"is-read-only", "0"}, {"title", "old"}, {"paragraph-index", "2"}});
  test::TextViewProbe* probe = bed.probe("p");
  follow(probe, v, "text-changed", "close-window");
  follow(probe, v, "editbox-text-changed", "popup-result");
  ASSERT_EQ(TextViewBed::run(v, "focus", {{"is-tab", "1"}}), "");
  EXPECT_TRUE(v->focused);
  // Keycode 120 is 'x'. The focus came with is-tab=1, which selects the whole text, so the key
  // replaces "old" and the result is "x", not "oldx".
  ASSERT_EQ(TextViewBed::run(v, "key-press", {{"keycode", "120"}}), "");
  EXPECT_EQ(TextViewBed::texts(v)[0], "x");
  // The text is compared only after the blur that follows, so the test does not fix whether Escape
  // or the blur puts "old" back.
  ASSERT_EQ(TextViewBed::run(v, "key-press", {{"keycode", std::to_string(CTextWrapper::kKeyEscape)}}), "");
  ASSERT_EQ(TextViewBed::run(v, "blur"), "");
  EXPECT_FALSE(v->focused);
  EXPECT_EQ(TextViewBed::texts(v)[0], "old");
  // The whole list is compared: a cancelled edit must send no "text-changed", which would show as
  // a "close-window" line. The index 2 is the view's own paragraph-index attribute, handed back
  // with the result.
  EXPECT_EQ(probe->lines, std::vector<std::string>({"popup-result is-cancelled=1 paragraph-index=2 text=old"}));
}

TEST(CTextViewFocus, UnchangedBlurStillReportsTheText) {
  TextViewBed bed;
  CTextView* v = bed.view("v", {{"is-read-only", "0"}, {"title", "same"}});
  test::TextViewProbe* probe = bed.probe("p");
  follow(probe, v, "text-changed", "close-window");
  follow(probe, v, "editbox-text-changed", "popup-result");
  ASSERT_EQ(TextViewBed::run(v, "focus"), "");
  ASSERT_EQ(TextViewBed::run(v, "blur"), "");
  // The order counts: "text-changed" comes before the edit box result. With no paragraph-index set
  // on the view, the result carries 0.
  EXPECT_EQ(probe->lines,
            std::vector<std::string>({"close-window", "popup-result is-cancelled=0 paragraph-index=0 text=same"}));
}

TEST(CTextViewFocus, FocusByTabSelectsTheWholeText) {
  TextViewBed bed;
  CTextView* v = bed.view("v", {{"is-read-only", "0"}, {"title", "abc"}});
  ASSERT_EQ(TextViewBed::run(v, "focus", {{"is-tab", "0"}}), "");
  // Equal anchor and end mean an empty selection. The caret's position is left open.
  EXPECT_EQ(v->textModel->selectionAnchor.index, v->textModel->selectionEnd.index);
  ASSERT_EQ(TextViewBed::run(v, "blur"), "");
  ASSERT_EQ(TextViewBed::run(v, "focus", {{"is-tab", "1"}}), "");
  EXPECT_EQ(v->textModel->selectionAnchor.index, 0u);
  // The end index lies one past the last selected character, so 0 to 3 covers "abc".
  EXPECT_EQ(v->textModel->selectionEnd.index, 3u);
}

TEST(CTextViewFocus, CopyTakesTheWholeTextAndLeavesNoSelection) {
  TextViewBed bed;
  CTextView* v = bed.view("v", {{"is-read-only", "0"}, {"title", "whole"}});
  // The view has neither focus nor a selection here, so "copy" has to take the full text by
  // itself.
  ASSERT_EQ(TextViewBed::run(v, "copy"), "");
  CString copied;
  EXPECT_EQ(test::text(clipboardGetText(copied)), "whole");
  EXPECT_EQ(v->textModel->selectionAnchor.index, v->textModel->selectionEnd.index);
}

TEST(CTextViewFocus, RenameGuardDecidesAlone) {
  TextViewBed bed;
  test::TextViewProbe* guard = bed.probe("guard");
  CTextView* v = bed.view("v", {{"editbox-can-rename-event", "rename-check"}, {"editbox-can-rename-target", "ui.guard"}});
  // With true as the second argument the view asks the guard first. Asking starts nothing: the
  // edit becomes pending only when editParagraph is called again with false, which skips the
  // question.
  ASSERT_EQ(takeAllLines(v->editParagraph(1, true)), "");
  EXPECT_EQ(guard->lines, std::vector<std::string>({"rename-check"}));
  EXPECT_FALSE(v->editBoxPending);
  // The guard's answer.
  ASSERT_EQ(takeAllLines(v->editParagraph(1, false)), "");
  EXPECT_TRUE(v->editBoxPending);
  EXPECT_EQ(v->paragraphToEdit, 1);
  // A guard that is not there refuses quietly.
  CTextView* w = bed.view("w", {{"editbox-can-rename-event", "rename-check"}, {"editbox-can-rename-target", "ui.gone"}});
  // An empty error text and no pending edit together make the refusal quiet: a missing guard
  // counts as a no, not as a failure.
  ASSERT_EQ(takeAllLines(w->editParagraph(0, true)), "");
  EXPECT_FALSE(w->editBoxPending);
}

TEST(CTextViewFocus, EditBoxResults) {
  // The rows in order: a plain edit; an empty text, which becomes the editbox-empty-value; an
  // unchanged text, which sends no event; a cancelled edit, which drops "new"; and a view with
  // is-editbox-on-dblclick, where the result goes to paragraph 0 although the index sent is 1.
  const struct {
    const char* option;
    const char* text;
    const char* index;
    const char* cancelled;
    std::vector<std::string> after;
    std::vector<std::string> events;
  } cases[] = {
      {"", "new", "1", "0", {"a", "new"}, {"text-changed", "paragraph-text-changed paragraph-index=1"}},
      {"", "", "1", "0", {"a", "empty"}, {"text-changed", "paragraph-text-changed paragraph-index=1"}},
      {"", "b", "1", "0", {"a", "b"}, {}},
      {"", "new", "1", "1", {"a", "b"}, {}},
      {"is-editbox-on-dblclick", "new", "1", "0", {"new", "b"}, {"text-changed", "paragraph-text-changed paragraph-index=0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + c.option + c.cancelled);
    TextViewBed bed;
    test::Attributes attributes = {{"editbox-empty-value", "empty"}};
    // An empty option means no extra attribute; without the test an attribute with an empty name
    // would be added.
    if (*c.option) attributes.push_back({c.option, "1"});
    CTextView* v = bed.view("v", attributes);
    // A view without a title still holds one empty paragraph. Clearing it makes "a" index 0 and
    // "b" index 1, as the table assumes.
    v->textModel->clearParagraphs();
    v->textModel->addParagraph(CString("a"));
    v->textModel->addParagraph(CString("b"));
    test::TextViewProbe* probe = bed.probe("p");
    probe->listenObject(v->getFullName(), CString("text-changed"), CString("close-window"));
    probe->listenObject(v->getFullName(), CString("paragraph-text-changed"), CString("popup-result"));
    ASSERT_EQ(TextViewBed::run(v, "editbox-text-changed",
                               {{"text", c.text}, {"paragraph-index", c.index}, {"is-cancelled", c.cancelled}}),
              "");
    // Expected in all five cases, so a cancelled or unchanged result sets the flag too.
    EXPECT_TRUE(v->skipNextClickEdit);
    EXPECT_EQ(TextViewBed::texts(v), c.after);
    std::vector<std::string> events;
    // "popup-result" has 12 characters, so substr(12) keeps the arguments with their leading
    // blank: "popup-result paragraph-index=1" turns into "paragraph-text-changed
    // paragraph-index=1".
    for (const std::string& line : probe->lines)
      events.push_back(line == "close-window" ? "text-changed" : "paragraph-text-changed" + line.substr(12));
    EXPECT_EQ(events, c.events);
  }
}

TEST(CTextViewFocus, AutoClickOpensTheSubListOfAnotherItem) {
  TextViewBed bed;
  bed.editor.addWindow(bed.root);
  test::TextViewDynList* list = bed.dynList("dyn");
  list->items = {"a", "b", "c"};
  // Only row 2 has a sub-list; row 0, selected from the start, has none.
  list->withSubList = {2};
  CTextView* v = bed.view("v", {{"text-source", "ui.dyn"}, {"is-paragraph-selectable", "1"}, {"selected-paragraph", "0"}});
  auto* opener = bed.editor.find<test::EditorOpener>("ui.window-shared-data.window-opener");
  ASSERT_NE(opener, nullptr);
  // The already selected row: nothing further.
  ASSERT_EQ(TextViewBed::run(v, "auto-click", {{"x", "3"}, {"y", "3"}}), "");
  EXPECT_TRUE(opener->requests.empty());
  // Row 2 (lines 14 pixels apart).
  ASSERT_EQ(TextViewBed::run(v, "auto-click", {{"x", "3"}, {"y", "31"}}), "");
  // One request in total, so the click on row 0 added none later either.
  ASSERT_EQ(opener->requests.size(), 1u);
  EXPECT_NE(opener->requests[0].find("ui:window-app-popup-list"), std::string::npos);
  const auto& a = opener->attributes[0];
  // The parent id and item tell the new popup which list and which row it belongs to: item 2 is
  // the row under y = 31, as 31 lies between 28 and 42.
  EXPECT_EQ(a.at("popup-dynamic-list-parent-id"), "0");
  EXPECT_EQ(a.at("popup-dynamic-list-parent-item"), "2");
  EXPECT_EQ(a.at("popup-result-target-redirect-attr"), "original-opener");
  EXPECT_EQ(a.at("window-alignment"), "right");
  EXPECT_EQ(a.at("is-local-popup"), "1");
}

TEST(CTextViewFocus, ClickToEditFiresOnceAfterTheDelay) {
  TextViewBed bed;
  // Interval timers tick on their window's frames.
  test::TextViewProbe* window = bed.probe("win");
  test::setText(bed.root, "window", "ui.win");
  // Advancing the clock alone fires nothing; the "render" sent to the window afterwards is the
  // frame on which a due timer ticks.
  auto frameAfter = [&](auto duration) {
    bed.editor.loop().advance(duration);
    ASSERT_EQ(takeAllLines(window->sendEvent(CString("render"))), "");
  };
  CTextView* v = bed.view("v", {{"is-editbox-on-click", "1"}, {"is-paragraph-selectable", "1"},
                                {"is-paragraph-hoverable", "1"}});
  v->textModel->clearParagraphs();
  v->textModel->addParagraph(CString("a"));
  v->textModel->addParagraph(CString("b"));
  ASSERT_EQ(TextViewBed::run(v, "mouse-move", {{"x", "3"}, {"y", "3"}}), "");
  ASSERT_EQ(TextViewBed::run(v, "mouse-release", {{"x", "3"}, {"y", "3"}}), "");
  EXPECT_EQ(v->editDelayTimer, nullptr); // the first click selects
  // Row 0 is selected by now, and a release on the selected row is what starts the delay.
  ASSERT_EQ(TextViewBed::run(v, "mouse-release", {{"x", "3"}, {"y", "3"}}), "");
  ASSERT_NE(v->editDelayTimer, nullptr);
  // After 400 ms nothing has happened, after 550 ms in all the edit is pending, so the delay must
  // lie between the two.
  frameAfter(std::chrono::milliseconds(400));
  EXPECT_FALSE(v->editBoxPending);
  frameAfter(std::chrono::milliseconds(150));
  EXPECT_TRUE(v->editBoxPending);
  // The delayed edit names no paragraph: -1 stays here, where editParagraph(1, false) would leave
  // 1.
  EXPECT_EQ(v->paragraphToEdit, -1);
  EXPECT_EQ(v->editDelayTimer, nullptr);
  // Cleared by hand, so that a second firing within the next two seconds would set it again and be
  // caught.
  v->editBoxPending = false;
  bed.editor.loop().runPending();
  frameAfter(std::chrono::seconds(2));
  EXPECT_FALSE(v->editBoxPending);
}

} // namespace
} // namespace zel
