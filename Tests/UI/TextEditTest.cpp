// Editing the text model with keys: one table of key sequences from a
// starting text and caret to the texts, caret, selection and clipboard they
// leave, over typing limits, deletion and joins, word moves, tags, the
// clipboard in both directions, the accept set, line moves, undo and redo.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Core/Clipboard.h"
#include "Support/TextModel.h"
#include "UI/CTextWrapper.h"

namespace zel {
namespace {

using test::TextModel;

using enum CTextWrapper::Key;

// Plays key sequences through handleKey and compares the texts, caret, selection and clipboard
// they leave. Small helpers build the key lists, and one loop runs the table: it sets up a fresh
// model, places the caret, fills the clipboard, sends the keys, then reads positions back as pairs
// of paragraph and index. The clipboard outlives each model, so every case has to fill it again.
// The later tests cover what the table leaves out: the end of an edit, ignored keys, and the
// accept set and word distance called directly.
struct Key {
  int32_t code;
  bool command = false;
  bool shift = false;
};
using Keys = std::vector<Key>;

// Makes one key per code point, without modifiers. A code point above U+FFFF would stay a single
// key, so the surrogate case in the table writes its two units out by hand.
Keys typed(const std::u32string& text) {
  Keys keys;
  for (char32_t c : text) keys.push_back({int32_t(c)});
  return keys;
}
// The left list is taken by value and extended, so neither operand changes. A bare braced list
// cannot be an operand of +, which is why the table spells out Keys{...} there.
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Key cmd(int32_t code) { return {code, true, false}; }
Key shifted(int32_t code) { return {code, false, true}; }

using Place = std::pair<int32_t, uint32_t>;

// The index counts from the start of the paragraph, not of the line, with line feeds and tag
// characters included: behind the line feed in "ab\ncd" it is 3. A position without a line gives
// paragraph -1, which no expected caret uses.
Place where(CTextWrapper& model, const CTextPosition& p) {
  CTextLine* line = model.getPositionLine(p, true);
  return {line ? int32_t(line->paragraph) : -1, p.index};
}

std::string clipboardText() {
  CString text;
  return TextModel::utf8(clipboardGetText(text));
}

// A blank starts a new undo step: "ab cd" undone once is "ab", and a second undo finds nothing
// older. Each backspace is a step of its own, so "abc" after two of them and one undo is "ab". A
// paste is cut to the room left, not refused: "xyz" into "ab" with a limit of 3 gives "abx". With
// the accept set "abc", pasting "a\nbz" loses the line feed and the z, so no paragraph is split,
// and typing "zc" then adds only the c.
TEST(TextEdit, KeySequences) {
  struct Case {
    const char* name;
    std::vector<std::u32string> start;
    Place caret;
    Keys keys;
    std::vector<std::string> texts;
    Place wantCaret;
    Place wantAnchor = {-1, 0}; // -1: the selection is collapsed on the caret
    // 0 sets no limit.
    int32_t maxLength = 0;
    const char* accept = "";
    // Null puts a filler text on the clipboard instead.
    const char* clipboardIn = nullptr;
    const char* clipboardOut = nullptr; // null: not looked at
  } cases[] = {
      {"typing at max length", {U"abc"}, {0, 3}, typed(U"x"), {"abc"}, {0, 3}, {-1, 0}, 3},
      {"typing up to max length", {U"ab"}, {0, 2}, typed(U"xy"), {"abx"}, {0, 3}, {-1, 0}, 3},
      {"pasting up to max length", {U"ab"}, {0, 2}, {{kKeyPaste}}, {"abx"}, {0, 3}, {-1, 0}, 3, "", "xyz"},
      {"backspace joins paragraphs", {U"ab", U"cd"}, {1, 0}, {{kKeyBackspace}}, {"abcd"}, {0, 2}},
      {"delete at the end joins the next", {U"ab", U"cd"}, {0, 2}, {{kKeyDelete}}, {"abcd"}, {0, 2}},
      {"command left", {U"ab cd"}, {0, 5}, {cmd(kKeyLeft)}, {"ab cd"}, {0, 3}},
      {"command right", {U"ab cd"}, {0, 0}, {cmd(kKeyRight)}, {"ab cd"}, {0, 2}},
      {"command backspace", {U"ab cd"}, {0, 5}, {cmd(kKeyBackspace)}, {"ab "}, {0, 3}},
      {"left and right", {U"abc"}, {0, 1}, {{kKeyRight}, {kKeyRight}, {kKeyRight}, {kKeyLeft}}, {"abc"}, {0, 2}},
      // The rest of the tag then shows as text.
      {"backspace behind a tag", {U"[B]x"}, {0, 3}, {{kKeyBackspace}}, {"[Bx"}, {0, 2}},
      {"copy one paragraph", {U"a\nb c"}, {0, 0}, {{kKeySelectAll}, {kKeyCopy}}, {"a\nb c"}, {0, 1}, {0, 0}, 0, "", nullptr,
       "a\nb c"},
      {"copy across paragraphs",
       {U"ab", U"c\nd", U"ef"},
       {0, 1},
       {shifted(kKeyDown), shifted(kKeyDown), shifted(kKeyDown), {kKeyCopy}},
       {"ab", "c\nd", "ef"},
       {2, 1},
       {0, 1},
       0,
       "",
       nullptr,
       "b\r\nc[BR]d\r\ne"},
      {"cut", {U"abcd"}, {0, 1}, {shifted(kKeyRight), shifted(kKeyRight), {kKeyCut}}, {"ad"}, {0, 1}, {-1, 0}, 0, "", nullptr,
       "bc"},
      {"paste splits at line feeds", {U""}, {0, 0}, {{kKeyPaste}}, {"a", "b\nc"}, {1, 3}, {-1, 0}, 0, "", "a\r\nb[BR]c"},
      {"paste drops bare empty lines", {U""}, {0, 0}, {{kKeyPaste}}, {"x", "y"}, {1, 1}, {-1, 0}, 0, "", "x\n\ny"},
      {"paste keeps CR-LF empty lines", {U""}, {0, 0}, {{kKeyPaste}}, {"x", "", "y"}, {2, 1}, {-1, 0}, 0, "",
       "x\r\n\r\ny"},
      {"paste over a selection", {U"abcd"}, {0, 1}, {shifted(kKeyRight), {kKeyPaste}}, {"axycd"}, {0, 3}, {-1, 0}, 0, "",
       "xy"},
      {"accept set without line feed", {U""}, {0, 0}, Keys{{kKeyPaste}} + typed(U"zc"), {"abc"}, {0, 3}, {-1, 0}, 0,
       "abc", "a\nbz"},
      {"up and down keep the remembered x",
       {U"mmmmm", U"a", U"mmmmm"},
       {0, 3},
       {{kKeyDown}, {kKeyDown}},
       {"mmmmm", "a", "mmmmm"},
       {2, 3}},
      {"through the short line", {U"mmmmm", U"a", U"mmmmm"}, {0, 3}, {{kKeyDown}}, {"mmmmm", "a", "mmmmm"}, {1, 1}},
      {"up on the first line", {U"ab"}, {0, 1}, {{kKeyUp}}, {"ab"}, {0, 0}},
      {"down on the last line", {U"ab"}, {0, 1}, {{kKeyDown}}, {"ab"}, {0, 2}},
      {"page down", {U"a", U"b", U"c", U"d", U"e", U"f", U"g", U"h", U"i", U"j", U"k", U"l"}, {0, 0}, {{kKeyPageDown}},
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}, {10, 0}},
      {"home and end", {U"ab cd"}, {0, 2}, {{kKeyEnd}}, {"ab cd"}, {0, 5}},
      {"home", {U"ab cd"}, {0, 2}, {{kKeyHome}}, {"ab cd"}, {0, 0}},
      {"command end", {U"ab", U"cd"}, {0, 1}, {cmd(kKeyEnd)}, {"ab", "cd"}, {1, 2}},
      {"shift extends from the anchor", {U"abcd"}, {0, 1}, {shifted(kKeyRight), shifted(kKeyRight)}, {"abcd"}, {0, 3},
       {0, 1}},
      {"an arrow without shift collapses", {U"abcd"}, {0, 1}, {shifted(kKeyRight), {kKeyRight}}, {"abcd"}, {0, 3}},
      {"typing over a selection", {U"abcd"}, {0, 1}, {shifted(kKeyRight), shifted(kKeyRight), {'x'}}, {"axd"}, {0, 2}},
      {"enter splits", {U"abcd"}, {0, 2}, {{kKeyEnter}}, {"ab", "cd"}, {1, 0}},
      {"command enter inserts a line feed", {U"abcd"}, {0, 2}, {cmd(kKeyEnter)}, {"ab\ncd"}, {0, 3}},
      {"tab inserts four blanks", {U"ab"}, {0, 1}, {cmd(kKeyTab)}, {"a    b"}, {0, 5}},
      {"undo after typing", {U""}, {0, 0}, typed(U"ab cd") + Keys{{kKeyUndo}}, {"ab"}, {0, 2}},
      {"a second undo does nothing", {U""}, {0, 0}, typed(U"ab cd") + Keys{{kKeyUndo}, {kKeyUndo}}, {"ab"}, {0, 2}},
      {"redo returns to the newest edit", {U""}, {0, 0}, typed(U"ab cd") + Keys{{kKeyUndo}, {kKeyRedo}, {kKeyRedo}}, {"ab cd"},
       {0, 5}},
      {"undo twice, redo twice", {U"x"}, {0, 1}, typed(U" a b") + Keys{{kKeyUndo}, {kKeyUndo}, {kKeyRedo}, {kKeyRedo}},
       {"x a b"}, {0, 5}},
      {"undo twice, redo once", {U"x"}, {0, 1}, typed(U" a b") + Keys{{kKeyUndo}, {kKeyUndo}, {kKeyRedo}}, {"x a"}, {0, 3}},
      {"an edit cuts the redo tail", {U""}, {0, 0}, typed(U"ab cd") + Keys{{kKeyUndo}, {'x'}, {kKeyRedo}}, {"abx"}, {0, 3}},
      {"undo after an edit behind an undo", {U""}, {0, 0}, typed(U"ab cd") + Keys{{kKeyUndo}, {'x'}, {kKeyUndo}}, {"ab"},
       {0, 2}},
      {"undo of a backspace", {U"abc"}, {0, 3}, {{kKeyBackspace}, {kKeyBackspace}, {kKeyUndo}}, {"ab"}, {0, 2}},
      {"undo of a paste", {U"ab"}, {0, 1}, {{kKeyPaste}, {kKeyUndo}}, {"ab"}, {0, 1}, {-1, 0}, 0, "", "x\ny"},
      // A key beyond the Basic Multilingual Plane arrives as its first UTF-16
      // unit: it is not stored.
      {"a surrogate typed", {U"a"}, {0, 1}, {{0xD83D}, {0xDE00}, {'b'}}, {"ab"}, {0, 2}},
      {"codes that do nothing", {U"a"}, {0, 1}, {{0}, {-5}, {0xE000}, {0xE002}, {0xE010}, {0xE01A}}, {"a"}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Wide enough that none of the table's texts wrap, so up, down, home and end depend only on
    // paragraphs and line feeds.
    TextModel t(1000.0);
    t.model.maxParagraphLength = c.maxLength;
    t.model.setAcceptChars(CString(c.accept));
    t.set(c.start);
    t.model.setPositionFromIndex(c.caret.first, int32_t(c.caret.second), t.model.caret, false, true, false);
    // Brings the selection to the caret just placed, so that no sequence starts with text
    // selected.
    t.model.collapseSelection(false);
    CString in;
    // The filler replaces what the previous case left on the clipboard; a copy that failed to
    // happen then shows up as "untouched" instead of passing on old text.
    in.fromUTF8(c.clipboardIn ? c.clipboardIn : "untouched");
    clipboardPutText(in);
    for (const Key& key : c.keys) {
      // Starts as true so that the check below proves handleKey wrote it. Even the codes that do
      // nothing must set it to false, since none of the table's keys ends the edit.
      bool done = true;
      t.model.handleKey(key.code, key.command, key.shift, done);
      EXPECT_FALSE(done);
    }
    EXPECT_EQ(t.texts(), c.texts);
    EXPECT_EQ(where(t.model, t.model.caret), c.wantCaret);
    // Without an expected anchor the anchor has to sit on the caret. With one, as after two
    // shifted rights from index 1, the caret is at 3 and the anchor still at 1.
    const Place anchor = c.wantAnchor.first < 0 ? c.wantCaret : c.wantAnchor;
    EXPECT_EQ(where(t.model, t.model.selectionAnchor), anchor);
    if (c.wantAnchor.first < 0) {
      // The anchor alone would not prove a collapsed selection; its end must be on the caret too.
      EXPECT_TRUE(CTextWrapper::isSamePosition(t.model.selectionEnd, t.model.caret));
    }
    if (c.clipboardOut) {
      EXPECT_EQ(clipboardText(), c.clipboardOut);
    }
  }
}

// An ordinary key leaves both done and escapeFlag false, while Escape sets both: done tells the
// caller that the edit is over, escapeFlag that Escape ended it.
TEST(TextEdit, EscapeEndsTheEdit) {
  TextModel t;
  t.set({U"ab"});
  t.model.setPositionFromIndex(0, 1, t.model.caret, false, true, false);
  t.model.showCaret(false, false);
  bool done = false;
  t.model.handleKey('x', false, false, done);
  EXPECT_FALSE(done);
  EXPECT_FALSE(t.model.escapeFlag);
  t.model.handleKey(kKeyEscape, false, false, done);
  EXPECT_TRUE(done);
  EXPECT_TRUE(t.model.escapeFlag);
  // showCaret clears the flag, so code that needs to know how the edit ended has to read it before
  // the caret is shown again.
  t.model.showCaret(false, false);
  EXPECT_FALSE(t.model.escapeFlag);
}

// Keys are ignored on a read-only text, without a caret line, and on the
// separator item.
TEST(TextEdit, KeysThatReachNothing) {
  TextModel t;
  t.set({U"ab", U"[IMG=is.button#HR:Action]"});
  bool done = false;
  t.model.handleKey('x', false, false, done); // the caret has no line
  t.model.setPositionFromIndex(0, 1, t.model.caret, false, true, false);
  t.model.readOnly = true;
  t.model.handleKey('x', false, false, done);
  t.model.handleKey(kKeyBackspace, false, false, done);
  // Read-only is switched off again so that the separator is the only reason left for the last key
  // to be ignored.
  t.model.readOnly = false;
  t.model.setPositionFromIndex(1, 0, t.model.caret, false, true, false);
  t.model.handleKey('x', false, false, done);
  // One check at the end serves all the attempts, since any key that got through would have
  // changed a text.
  EXPECT_EQ(t.texts(), (std::vector<std::string>{"ab", "[IMG=is.button#HR:Action]"}));
  // An ignored key must not store an undo step either, or a later undo would appear to do nothing.
  EXPECT_EQ(t.model.undoHistory.count, 0);
}

// Without a set, characters up to 0xD7FF pass, while 0, the surrogates and 0xE000 are refused. The
// surrogates and 0xE000 stay out even when a set names such codes.
TEST(TextEdit, AcceptSet) {
  CTextWrapper model(nullptr);
  EXPECT_TRUE(model.isCharAccepted('a'));
  EXPECT_TRUE(model.isCharAccepted(0xDFFF - 0x800)); // 0xD7FF
  EXPECT_FALSE(model.isCharAccepted(0));
  EXPECT_FALSE(model.isCharAccepted(0xD800));
  EXPECT_FALSE(model.isCharAccepted(0xE000));
  CString accept("aab");
  accept.appendCodePoint(0xD800);
  accept.appendCodePoint(0xE001);
  model.setAcceptChars(accept);
  // Five characters go in and two stay: the second 'a' is a duplicate, and 0xD800 and 0xE001 can
  // never be accepted.
  EXPECT_EQ(model.acceptSet.count, 2u);
  EXPECT_TRUE(model.isCharAccepted('b'));
  EXPECT_FALSE(model.isCharAccepted('c'));
  EXPECT_FALSE(model.isCharAccepted(0xD800));
  // An empty text removes the restriction; it does not refuse everything.
  model.setAcceptChars(CString());
  EXPECT_TRUE(model.isCharAccepted('c'));
}

// The distance is signed and counted in caret steps. Leftwards it goes to the start of a word:
// from 5 in "ab cd" to 3 is -2. Rightwards it goes to the end: from 3 to 5 is 2. From the start of
// "ef" it crosses into the paragraph before, one step for the break and two for "cd", so -3.
// Direction 0 gives 0.
TEST(TextEdit, WordDistance) {
  TextModel t;
  t.set({U"ab cd", U"ef"});
  struct Case {
    Place from;
    int32_t direction;
    int32_t want;
  } cases[] = {
      {{0, 5}, -1, -2}, {{0, 0}, 1, 2}, {{0, 3}, 1, 2}, {{0, 2}, -1, -2}, {{0, 0}, -1, -2},
      {{1, 0}, -1, -3}, {{0, 1}, 0, 0},
  };
  for (const Case& c : cases) {
    CTextPosition p;
    // Fills a position of its own, so the distance is measured from p and not from the model's
    // caret.
    t.model.setPositionFromIndex(c.from.first, int32_t(c.from.second), p, false, false, false);
    EXPECT_EQ(t.model.wordDistance(p, c.direction), c.want) << c.from.first << "," << c.from.second << " "
                                                             << c.direction;
  }
  CTextPosition none;
  // A position marked as having no line gives 0, so a word move from it goes nowhere.
  none.lineY = CTextPosition::kNoLine;
  EXPECT_EQ(t.model.wordDistance(none, 1), 0);
}

} // namespace
} // namespace zel
