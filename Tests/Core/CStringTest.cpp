/*
 * Pins down the behaviour of a string that holds its characters as bytes or as 32-bit units and
 * keeps short texts inside the object. Most tests walk a table of cases and repeat each row at
 * both widths, or at each mix of two widths, by building the operands with make() and comparing
 * code points, so one expectation serves the different storage forms. Storage and growth come
 * first, then editing and searching, then conversion to and from numbers and UTF-8. The tests
 * share no changing state and may run in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "Core/CString.h"
#include "Support/CodePoints.h"

namespace zel {
namespace {

// --- helpers -------------------------------------------------------------------

CString make(const char* text, bool wide) {
  CString s(text);
  // Forces 32-bit storage even when each character fits in a byte, so a test can tell the stored
  // width apart from what the content needs.
  if (wide) s.widen(s.getLength());
  return s;
}

using test::cps;
using test::wideOf;

// The cast through uint8_t matters where char is signed: without it the byte 0xE9 would turn into
// 0xFFFFFFE9 instead of 0xE9.
std::u32string latin1(std::string_view text) {
  std::u32string r;
  for (char c : text) r += char32_t(uint8_t(c));
  return r;
}

// Copies the whole buffer including its closing zero, which getSize() counts, so the expected byte
// lists end in 0x00.
std::vector<uint8_t> utf8(const CString& s) {
  const CByteBuffer b = s.toUTF8();
  return {b.getData(), b.getData() + b.getSize()};
}

// Every mix of the widths of two operands.
const std::pair<bool, bool> kWidthPairs[] = {{false, false}, {false, true}, {true, false}, {true, true}};

// A CStringArray stand-in: split needs only clear() and add().
struct Parts {
  // Kept as code points, so the parts of an 8-bit and of a 32-bit text compare equal to the same
  // expected list.
  std::vector<std::u32string> items;
  void clear() { items.clear(); }
  void add(const CString& s) { items.push_back(cps(s)); }
};

// --- storage -------------------------------------------------------------------

TEST(CString, EmptyStringsAreInlineAndEightBit) {
  const CString local;
  for (const CString* s : {&g_emptyString, &local}) {
    EXPECT_TRUE(s->isInline());
    EXPECT_FALSE(s->isWide());
    EXPECT_EQ(s->getLength(), 0);
    EXPECT_STREQ(s->getText(), "");
  }
}

TEST(CString, InlineUpToTwentySevenBytesOfNeed) {
  struct Case {
    int32_t length;
    bool wide;
    bool isInline;
    // Bytes in the owned buffer, or 0 while the text is inline. The need is the length plus a
    // terminator, times the unit size: 26 + 1 = 27 bytes stay inline and 27 + 1 = 28 do not, while
    // wide text gives (5 + 1) * 4 = 24 and (6 + 1) * 4 = 28.
    uint32_t capacity;
  } cases[] = {
      {26, false, true, 0}, {27, false, false, 28}, // need 27 / 28
      {5, true, true, 0},   {6, true, false, 28},   // need 24 / 28
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << (c.wide ? " wide" : " narrow"));
    const std::string text(size_t(c.length), 'x');
    const CString built = make(text.c_str(), c.wide);
    const CString copied(built);
    for (const CString* s : {&built, &copied}) {
      EXPECT_EQ(s->isInline(), c.isInline);
      EXPECT_EQ(s->getCapacity(), c.capacity);
      EXPECT_EQ(s->isWide(), c.wide);
      EXPECT_EQ(cps(*s), latin1(text));
    }
  }
}

TEST(CString, GrowthKeepsAQuarterInReserve) {
  // Starting capacity is the exact need of the start length.
  struct Case {
    bool wide;
    int32_t startLength;
    uint32_t startCapacity;
    int32_t newLength;
    // The new need, plus a quarter of the old capacity rounded down to whole characters, plus room
    // for eight more characters. A wide buffer of 40 bytes grown to 20 characters gives (20 + 1) *
    // 4 = 84, then 10 rounded down to 8, then 8 * 4 = 32, together 124.
    uint32_t newCapacity;
  } cases[] = {
      {false, 39, 40, 50, 51 + 10 + 8},
      {false, 27, 28, 28, 29 + 7 + 8},
      {true, 9, 40, 20, 84 + 8 + 32},
      {true, 6, 28, 7, 32 + 4 + 32}, // a quarter of 28 rounds down to 4
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.startLength << (c.wide ? " wide" : " narrow"));
    const std::string text(size_t(c.startLength), 'q');
    CString s = make(text.c_str(), c.wide);
    // A copy allocates just what it needs, whatever reserve widening may have left in s, so each
    // row starts from the capacity it names.
    const CString copy(s); // exact need
    ASSERT_EQ(copy.getCapacity(), c.startCapacity);
    CString grown(copy);
    // With true as the second argument the old characters survive the move to a larger buffer,
    // which the mid() check below confirms.
    grown.setLength(c.newLength, true);
    EXPECT_EQ(grown.getCapacity(), c.newCapacity);
    EXPECT_EQ(cps(grown.mid(0, c.startLength)), latin1(text));
    // Reading at the length itself is allowed and gives the terminator, which has to be written
    // again after growth.
    EXPECT_EQ(grown.charAt(c.newLength), 0u);
    // A need that fits changes nothing; the buffer is kept when shrinking.
    grown.setLength(1, true);
    EXPECT_EQ(grown.getCapacity(), c.newCapacity);
    EXPECT_FALSE(grown.isInline());
  }
}

TEST(CString, RepeatedAppendsReallocateRarely) {
  CString s;
  int changes = 0;
  uint32_t last = 0;
  for (int i = 0; i < 10000; ++i) {
    s.appendChar(char('a' + i % 26));
    if (s.getCapacity() != last) ++changes, last = s.getCapacity();
  }
  EXPECT_EQ(s.getLength(), 10000);
  EXPECT_EQ(s.charAt(9999), uint32_t('a' + 9999 % 26));
  // Growing by a quarter of the capacity makes the number of reallocations logarithmic in the
  // length. A fixed reserve of eight characters would need more than a thousand of them for 10000
  // appends.
  EXPECT_LT(changes, 40);
}

TEST(CString, AssignTakesTheSourceWidth) {
  // Eight wide characters need (8 + 1) * 4 = 36 bytes, too many for inline storage, so s owns a
  // buffer before the shorter text arrives.
  CString s = wideOf(U"\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC");
  const uint32_t capacity = s.getCapacity();
  s.assign(CString("abc"));
  EXPECT_FALSE(s.isWide());
  EXPECT_EQ(cps(s), U"abc");
  EXPECT_EQ(s.getCapacity(), capacity); // an owned buffer is kept

  s.assign(wideOf(U"x\u0100"));
  EXPECT_TRUE(s.isWide());
  EXPECT_EQ(cps(s), U"x\u0100");
  s = "plain";
  EXPECT_FALSE(s.isWide());
  EXPECT_STREQ(s.getText(), "plain");

  // Assigning through a reference keeps compilers from warning about a plain self-assignment while
  // still passing the same object on both sides.
  const CString& same = s;
  s = same; // self-assignment
  EXPECT_STREQ(s.getText(), "plain");
  // Source and destination overlap: "ain" starts two bytes into the buffer being written, so it
  // must be moved to the front without being overwritten first.
  s.assign(s.getText() + 2); // text inside the string itself
  EXPECT_STREQ(s.getText(), "ain");
}

TEST(CString, MoveTakesTheBufferAndEmptiesTheSource) {
  CString owned(std::string(40, 'm').c_str());
  CString moved(std::move(owned));
  EXPECT_EQ(moved.getLength(), 40);
  EXPECT_FALSE(moved.isInline());
  // The source is read after the move on purpose. It has to be an empty inline string that no
  // longer refers to the buffer, or two objects would own the same memory.
  EXPECT_EQ(owned.getLength(), 0);
  EXPECT_TRUE(owned.isInline());

  // Two wide characters take (2 + 1) * 4 = 12 bytes and stay inline, so there is no buffer to hand
  // over and the characters themselves must be copied. The source also loses its wide flag.
  CString small = wideOf(U"\u20AC1");
  CString target("old");
  target = std::move(small);
  EXPECT_TRUE(target.isInline());
  EXPECT_EQ(cps(target), U"\u20AC1");
  EXPECT_FALSE(small.isWide());
  EXPECT_STREQ(small.getText(), "");
}

TEST(CString, WidenAndNarrowCopy) {
  CString s("a\xE9z");
  s.widen(s.getLength());
  EXPECT_TRUE(s.isWide());
  EXPECT_EQ(cps(s), U"a\u00E9z");

  // The copy keeps the low byte of each unit, so it loses information for characters above 0xFF
  // and suits texts known to fit in bytes.
  const CString narrow = wideOf(U"A\u0141\u00E9").narrowCopy();
  EXPECT_FALSE(narrow.isWide());
  EXPECT_EQ(cps(narrow), U"AA\u00E9"); // low bytes: 0x41 from 0x141
}

// --- concatenation -------------------------------------------------------------

TEST(CString, AppendMixesWidths) {
  CString s("\xE9");
  s.append(wideOf(U"\u20AC"));
  EXPECT_TRUE(s.isWide());
  EXPECT_EQ(cps(s), U"\u00E9\u20AC");

  s.append(CString("\xFF"));
  s.append("\xE8");
  s.appendChar('\xE0');
  EXPECT_EQ(cps(s), U"\u00E9\u20AC\u00FF\u00E8\u00E0"); // bytes as code points, never negative

  CString self("abc");
  // Source and target are one object, so the length to copy has to be read before it changes: 3
  // characters become 6, then 12.
  self.append(self);
  self += self;
  EXPECT_STREQ(self.getText(), "abcabcabcabc");
  self.append(self.getText() + 9); // text inside the string, whose buffer moves
  EXPECT_STREQ(self.getText(), "abcabcabcabcabc");
}

TEST(CString, ConcatenationOperators) {
  EXPECT_EQ(cps(CString("ab") + CString("cd")), U"abcd");
  EXPECT_EQ(cps(CString("ab") + "cd"), U"abcd");
  // With a C text on the left no member operator of the string can apply, so this form needs its
  // own overload. One wide operand is enough to make the result wide.
  EXPECT_EQ(cps("ab" + wideOf(U"\u20AC")), U"ab\u20AC");
  EXPECT_TRUE(("ab" + wideOf(U"\u20AC")).isWide());
}

// --- comparison and search ------------------------------------------------------

TEST(CString, CompareByCodePointWhateverTheWidths) {
  struct Case {
    const char* a;
    const char* b;
    // Bytes count as unsigned: 0xE9 is 233 and sorts after 'z' at 122, whereas a signed char would
    // make it negative and reverse the order. A text that is a prefix of another sorts before it.
    int sign;
  } cases[] = {
      {"ab", "abc", -1}, {"abc", "abd", -1}, {"abc", "abc", 0}, {"", "a", -1},
      {"", "", 0},       {"\xE9", "z", 1},   {"B", "a", -1},    {"abd", "abc", 1},
  };
  for (const auto& c : cases) {
    for (auto [wa, wb] : kWidthPairs) {
      SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b << " widths " << wa << wb);
      const int r = make(c.a, wa).compare(make(c.b, wb));
      // Callers may rely on the sign alone, so the result is reduced to -1, 0 or 1 before it is
      // compared.
      EXPECT_EQ((r > 0) - (r < 0), c.sign);
      // Swapping the operands must flip the sign, which also runs the opposite mix of widths for
      // the same pair.
      const int back = make(c.b, wb).compare(make(c.a, wa));
      EXPECT_EQ((back > 0) - (back < 0), -c.sign);
    }
  }
  EXPECT_GT(wideOf(U"\u0100").compare(CString("\xFF")), 0);

  // A zero character inside a string still counts: "ab\0" sorts after "ab".
  CString zero("ab");
  zero.appendChar('\0');
  EXPECT_GT(zero.compare(CString("ab")), 0);
  EXPECT_LT(CString("ab").compare(zero), 0);
}

TEST(CString, Equals) {
  EXPECT_TRUE(CString("abc").equals("abc"));
  EXPECT_TRUE(make("\xE9t\xE9", true).equals("\xE9t\xE9"));
  EXPECT_FALSE(CString("abc").equals("ab"));
  // U+0161 has the low byte 0x61, so a comparison that cut wide units down to bytes would wrongly
  // find these equal.
  EXPECT_FALSE(wideOf(U"\u0161").equals("\x61"));
  EXPECT_TRUE(CString("abc") != "abd");
  EXPECT_FALSE(CString("") != "");
}

TEST(CString, FindAndFindLast) {
  struct Case {
    bool last;
    const char* hay;
    const char* needle;
    // The lowest index where a match may begin for find(), the highest for findLast(), where -1
    // means from the end. "na" sits at 2 and 4 in "banana", so findLast() gives 4 from -1 but 2
    // from 3.
    int32_t start;
    // The value -1 means no match. An empty needle gives it as well, rather than matching at the
    // start position.
    int32_t expected;
  } cases[] = {
      {false, "banana", "an", 0, 1},  {false, "banana", "an", 2, 3},  {false, "banana", "an", 4, -1},
      {false, "banana", "", 0, -1},   {false, "banana", "x", 0, -1},  {false, "abc", "abcd", 0, -1},
      {false, "abc", "c", 3, -1},     {false, "abc", "abc", 0, 0},    {false, "a\xE9", "\xE9", 0, 1},
      {true, "banana", "a", -1, 5},   {true, "banana", "a", 4, 3},    {true, "banana", "na", -1, 4},
      {true, "banana", "na", 3, 2},   {true, "banana", "", -1, -1},   {true, "ab", "abc", -1, -1},
      {true, "banana", "b", 3, 0},    {true, "banana", "ana", 5, 3},  {true, "banana", "x", -1, -1},
      {true, "banana", "ba", 0, 0},
  };
  for (const auto& c : cases) {
    for (auto [wh, wn] : kWidthPairs) {
      SCOPED_TRACE(testing::Message() << (c.last ? "findLast " : "find ") << c.hay << " / " << c.needle << " from "
                                      << c.start << " widths " << wh << wn);
      const CString hay = make(c.hay, wh), needle = make(c.needle, wn);
      EXPECT_EQ(c.last ? hay.findLast(needle, c.start) : hay.find(needle, c.start), c.expected);
    }
  }
}

TEST(CString, MatchWildcard) {
  struct Case {
    const char* text;
    // A '*' stands for a run of characters that may be empty, a '?' for exactly one. Matching
    // "abcabd" with "*ab?" needs a retry: an empty star matches "abc" but leaves text over, so the
    // star has to stretch over "abc" before "ab?" can take "abd".
    const char* pattern;
    bool matches;
  } cases[] = {
      {"data.xml", "*.xml", true}, {".xml", "*.xml", true},      {"data.xm", "*.xml", false},
      {"abc", "a?c", true},        {"ac", "a?c", false},         {"", "**", true},
      {"", "*?", false},           {"", "", true},               {"x", "", false},
      {"abc", "*c*", true},        {"mississippi", "m*iss*ppi", true}, {"abcabd", "*ab?", true},
      {"abcabc", "*abd", false},   {"a", "a**", true},           {"ab", "?", false},
      {"x\xE9y", "x?y", true},     {"x\xE9y", "x\xE9*", true},   {"ABC", "abc", false},
  };
  for (const auto& c : cases) {
    for (auto [wt, wp] : kWidthPairs) {
      SCOPED_TRACE(testing::Message() << c.text << " ~ " << c.pattern << " widths " << wt << wp);
      EXPECT_EQ(make(c.text, wt).matchWildcard(make(c.pattern, wp)), c.matches);
    }
  }
  // The second argument is the index where matching begins, so the pattern is held against "e.xml"
  // and has to cover that remainder to its end.
  EXPECT_TRUE(CString("name.xml").matchWildcard(CString("e.*"), 3));
  EXPECT_TRUE(wideOf(U"\u20AC12").matchWildcard(CString("?12")));
  EXPECT_TRUE(wideOf(U"50\u20AC").matchWildcard(wideOf(U"*\u20AC")));
  // Many stars against a long miss: answers at once instead of trying every split.
  EXPECT_FALSE(CString(std::string(200, 'a').c_str()).matchWildcard(CString("*a*a*a*a*a*a*a*a*a*a*a*a*b")));
}

// --- substrings and editing -----------------------------------------------------

TEST(CString, Mid) {
  struct Case {
    int32_t start;
    // A count of -1 takes the rest of the string, while -3 gives nothing. Counts that run past the
    // end are cut, so 10 from index 2 of "abcde" yields "cde", and a start at or beyond the end
    // yields an empty string.
    int32_t count;
    const char32_t* expected;
  } cases[] = {
      {2, 10, U"cde"}, {2, -1, U"cde"}, {5, 1, U""},  {5, -1, U""},  {0, 0, U""},
      {1, 2, U"bc"},   {1, -3, U""},    {0, -1, U"abcde"}, {9, 2, U""},
  };
  for (const auto& c : cases) {
    for (bool wide : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.start << "," << c.count << (wide ? " wide" : ""));
      const CString r = make("abcde", wide).mid(c.start, c.count);
      EXPECT_EQ(cps(r), c.expected);
      // An empty result is 8-bit even when taken from a wide string; a wide source passes on its
      // width once at least one character is copied.
      EXPECT_EQ(r.isWide(), wide && !r.isEmpty());
    }
  }
}

TEST(CString, Replace) {
  struct Case {
    int32_t start;
    // Both numbers are clamped: a start of 8 in six characters appends, a count of 9 from index 4
    // removes the last two, and a count of -2 removes nothing, which makes the call a plain
    // insertion.
    int32_t count;
    const char* text;
    const char32_t* expected;
  } cases[] = {
      {1, 2, "XY", U"aXYdef"}, {0, 0, "<", U"<abcdef"}, {6, 3, "!", U"abcdef!"}, {8, 0, "!", U"abcdef!"},
      {4, 9, "", U"abcd"},     {2, 1, "", U"abdef"},    {3, -2, "-", U"abc-def"},
  };
  for (const auto& c : cases) {
    for (auto [ws, wt] : kWidthPairs) {
      SCOPED_TRACE(testing::Message() << c.start << "," << c.count << " " << c.text << " widths " << ws << wt);
      CString s = make("abcdef", ws);
      s.replace(c.start, c.count, make(c.text, wt));
      EXPECT_EQ(cps(s), c.expected);
    }
    // The C-string form: its bytes widen in a 32-bit string, which stays 32-bit.
    for (bool ws : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.start << "," << c.count << " " << c.text << " C text, wide " << ws);
      CString s = make("abcdef", ws);
      s.replace(c.start, c.count, c.text);
      EXPECT_EQ(cps(s), c.expected);
      EXPECT_EQ(s.isWide(), ws);
    }
  }
  CString seven("abcdefg");
  // The new text is shorter than the gap, so the tail "fg" has to move down by one and the length
  // falls from 7 to 6.
  seven.replace(2, 3, "XY");
  EXPECT_STREQ(seven.getText(), "abXYfg");
  CString self("abc");
  // The inserted text is the string being edited, so its three characters must be preserved before
  // the tail moves: "a" + "abc" + "c" gives "aabcc".
  self.replace(1, 1, self);
  EXPECT_STREQ(self.getText(), "aabcc");
  // A C text inside the string itself is read before the string changes.
  CString inner("abcdef");
  // The pointer reads "cdef", which takes the place of "abcd" in front of the remaining "ef".
  inner.replace(0, 4, inner.getText() + 2);
  EXPECT_STREQ(inner.getText(), "cdefef");
}

// Matches are taken from left to right without overlap, and inserted text is not searched again.
// "aaaa" holds two pairs and shrinks to "aa", while replacing "a" by "aa" in "aaa" ends at six
// characters instead of running forever. An empty search text changes nothing.
TEST(CString, ReplaceAll) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char32_t* expected;
  } cases[] = {
      {"aaaa", "aa", "a", U"aa"}, {"abc", "b", "bb", U"abbc"}, {"abc", "", "x", U"abc"},
      {"x.y.z", ".", "", U"xyz"}, {"abc", "d", "e", U"abc"},   {"aaa", "a", "aa", U"aaaaaa"},
      {"", "a", "b", U""},
  };
  for (const auto& c : cases) {
    for (bool wide : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.text << ": " << c.from << " -> " << c.to);
      CString s = make(c.text, wide);
      s.replaceAll(c.from, c.to);
      EXPECT_EQ(cps(s), c.expected);
    }
  }
  CString euro = wideOf(U"1\u20AC, 2\u20AC");
  // The 8-bit search and replacement texts are applied to a 32-bit string, whose wide characters
  // on both sides must come through unchanged.
  euro.replaceAll(", ", "+");
  EXPECT_EQ(cps(euro), U"1\u20AC+2\u20AC");
}

// Space, tab, carriage return and line feed are stripped at the ends and kept inside. Vertical
// tab, form feed and the no-break space 0xA0 stay, so isspace() would not be an equivalent test.
TEST(CString, Trim) {
  struct Case {
    const char* text;
    const char32_t* expected;
  } cases[] = {
      {"\t a b \r\n", U"a b"}, {"   ", U""}, {"", U""}, {"x", U"x"}, {"\va\f", U"\va\f"}, {"\xA0x\xA0", U"\u00A0x\u00A0"},
  };
  for (const auto& c : cases) {
    for (bool wide : {false, true}) {
      SCOPED_TRACE(testing::PrintToString(c.text));
      EXPECT_EQ(cps(make(c.text, wide).trim()), c.expected);
    }
  }
}

TEST(CString, ToLowerTouchesAsciiLettersOnly) {
  std::string all;
  // Starts at 1 because a zero byte would end the C text; the remaining 255 byte values are
  // covered in one string.
  for (int c = 1; c < 256; ++c) all += char(c);
  std::u32string expected = latin1(all);
  for (char32_t& c : expected) {
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  }
  for (bool wide : {false, true}) {
    const CString lower = make(all.c_str(), wide).toLower();
    EXPECT_EQ(lower.isWide(), wide);
    EXPECT_EQ(cps(lower), expected); // bytes from 0x80 stay, never passed on as negative chars
  }
  // U+0410 is a capital letter with a lower-case form, yet it stays as it is because the
  // conversion stops at ASCII. Units above 0xFF must not be judged by their low byte either.
  EXPECT_EQ(cps(wideOf(U"Q\u0410\U0001F600").toLower()), U"q\u0410\U0001F600");
}

TEST(CString, Split) {
  struct Case {
    const char* text;
    char separator;
    // When false, n separators give n + 1 parts, so "," yields two empty ones. The empty text is
    // the exception and yields no parts at all. When true, empty parts are left out wherever they
    // occur.
    bool skipEmpty;
    std::vector<std::u32string> parts;
  } cases[] = {
      {"a b  c", ' ', true, {U"a", U"b", U"c"}},
      {"a b  c", ' ', false, {U"a", U"b", U"", U"c"}},
      {"a,,b", ',', false, {U"a", U"", U"b"}},
      {"a,,b", ',', true, {U"a", U"b"}},
      {",a", ',', false, {U"", U"a"}},
      {"a,", ',', false, {U"a", U""}},
      {"a,", ',', true, {U"a"}},
      {",", ',', false, {U"", U""}},
      {"", ',', false, {}},
      {"abc", ',', false, {U"abc"}},
  };
  for (const auto& c : cases) {
    for (bool wide : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.text << " skip " << c.skipEmpty << (wide ? " wide" : ""));
      Parts parts;
      make(c.text, wide).split(parts, uint32_t(c.separator), c.skipEmpty, true);
      EXPECT_EQ(parts.items, c.parts);
    }
  }
  Parts parts;
  parts.items = {U"kept"};
  // With false as the last argument the target is not cleared, so new parts follow those already
  // there.
  CString("x;y").split(parts, ';', false, false);
  EXPECT_EQ(parts.items, (std::vector<std::u32string>{U"kept", U"x", U"y"}));
  // The literal is in two pieces because 'b' is a hexadecimal digit and would be read as part of
  // the escape. A separator above 0xFF cannot occur in 8-bit text, so the whole text comes back as
  // one part.
  CString("a\xAC" "b").split(parts, 0x20AC, false, true); // low byte of 0x20AC is 0xAC
  EXPECT_EQ(parts.items, (std::vector<std::u32string>{U"a\u00ACb"}));
  wideOf(U"a\u20ACb").split(parts, 0x20AC, false, true);
  EXPECT_EQ(parts.items, (std::vector<std::u32string>{U"a", U"b"}));
}

// --- numbers and truth values ----------------------------------------------------

TEST(CString, ToInt) {
  // A '-' may precede the prefixes 0x, # and $, a '+' is refused, and a leading zero does not mean
  // octal: "-0x1F" is -(16 + 15) = -31 and "007" is 7. The whole text has to form the number, so
  // surrounding spaces and trailing letters fail.
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"42", true, 42},
      {"-0x1F", true, -31},
      {"#ff", true, 255},
      {"$FF", true, 255},
      {"0X1a", true, 26},
      {"007", true, 7},
      {"0", true, 0},
      {"-0", true, 0},
      {"00", true, 0},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"#FF808080", true, int32_t(0xFF808080u)}, // hexadecimal is a 32-bit pattern
      {"0xFFFFFFFF", true, -1},
      {"$0000000000ff", true, 255},
      {"+5", false, 0},
      {"0x", false, 0},
      {"#", false, 0},
      {"-", false, 0},
      {"12a", false, 0},
      {"", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"0-5", false, 0},
      {"#-1", false, 0},
      {"1\xB2", false, 0}, // superscript two is not a digit
      // Values beyond 32 bits fail instead of wrapping.
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"4294967296", false, 0},
      {"99999999999999999999", false, 0},
      {"0x100000000", false, 0},
      {"#1FFFFFFFF", false, 0},
      // With '-' a hexadecimal magnitude must fit i32 as well.
      {"-0x80000000", true, INT32_MIN},
      {"-#7FFFFFFF", true, -INT32_MAX},
      {"-0x80000001", false, 0},
      {"-0xFFFFFFFF", false, 0},
      {"-#FFFFFFFF", false, 0},
      {"-$100000000", false, 0},
  };
  for (const auto& c : cases) {
    for (bool wide : {false, true}) {
      SCOPED_TRACE(testing::Message() << '"' << c.text << '"' << (wide ? " wide" : ""));
      // Starting from the opposite of the expected flag shows that the call writes it on success
      // and on failure alike.
      bool ok = !c.ok;
      // No row has the value -77, so getting it back can only mean that the fallback was returned.
      const int32_t v = make(c.text, wide).toInt(-77, &ok);
      EXPECT_EQ(ok, c.ok);
      EXPECT_EQ(v, c.ok ? c.value : -77);
      EXPECT_EQ(make(c.text, wide).toInt(-77), v); // the flag is optional
    }
  }
}

// Takes bare hexadecimal digits and answers -1 for text it cannot read: an empty one, one with a
// 0x prefix, a letter beyond f, or a value such as 1FFFFFFFF that needs 33 bits.
TEST(CString, HexTextToInt) {
  EXPECT_EQ(hexTextToInt(CString("454545")), 0x454545);
  EXPECT_EQ(hexTextToInt(CString("ff")), 255);
  EXPECT_EQ(hexTextToInt(CString("")), -1);
  EXPECT_EQ(hexTextToInt(CString("0x1F")), -1);
  EXPECT_EQ(hexTextToInt(CString("g")), -1);
  EXPECT_EQ(hexTextToInt(CString("1FFFFFFFF")), -1);
}

TEST(CString, ToDouble) {
  struct Case {
    const char* text;
    bool ok;
    // Point and comma both serve as the decimal mark. Digits may be missing before the mark but
    // not after it, so ".5" is read while "1." and "1.e3" fail, and an exponent needs at least one
    // digit.
    double value;
  } cases[] = {
      {"12", true, 12},    {"-3", true, -3},     {"+7", true, 7},        {"1.5", true, 1.5},
      {",5", true, 0.5},   {".5", true, 0.5},    {"1,5", true, 1.5},     {"1e3", true, 1000},
      {"1.5e-2", true, 0.015}, {"2.5e2", true, 250}, {"+.5", true, 0.5}, {"-.25E+1", true, -2.5},
      {"0e999999999999", true, 0}, {"1e-999999999999", true, 0},
      // Fractions and negative exponents divide by an exact power of ten.
      {"0.5", true, 0.5},  {"-0.5", true, -0.5}, {"0.1", true, 0.1},    {"0,7", true, 0.7},
      {"1e-2", true, 0.01}, {"5e-1", true, 0.5}, {"1e-320", true, 1e-320}, {"1e308", true, 1e308},
      {"", false, 0},      {"-", false, 0},      {"1.", false, 0},       {"1.e3", false, 0},
      {"e5", false, 0},    {"1x", false, 0},     {"1 ", false, 0},       {" 1", false, 0},
      {"1e", false, 0},    {".", false, 0},      {"1e+", false, 0},      {"++1", false, 0},
      {"1.2.3", false, 0}, {"\xB9", false, 0},
  };
  for (const auto& c : cases) {
    for (bool wide : {false, true}) {
      SCOPED_TRACE(testing::Message() << '"' << c.text << '"' << (wide ? " wide" : ""));
      bool ok = !c.ok;
      const double v = make(c.text, wide).toDouble(&ok);
      EXPECT_EQ(ok, c.ok);
      // A failed parse is judged by its flag alone; the number returned with it is not pinned down
      // here.
      if (c.ok) {
        EXPECT_EQ(v, c.value); // exact: the nearest double to the text
      }
    }
  }
  // This exponent does not fit in 32 bits, so it must be limited rather than wrapped, and the
  // overflow then ends in infinity. The row with a zero mantissa has to stay 0, although zero
  // times an infinite power would be NaN.
  EXPECT_TRUE(std::isinf(CString("1e999999999999").toDouble()));
  // A fraction longer than double precision stays a number.
  const std::string longFraction = "0." + std::string(400, '3');
  // Both the 400 digits read as one number and 10^400 exceed the range of a double, so dividing
  // one by the other would give NaN. The macro allows a few units in the last place, unlike the
  // exact comparison in the table.
  EXPECT_DOUBLE_EQ(CString(longFraction.c_str()).toDouble(), 1.0 / 3);
}

TEST(CString, ToBool) {
  struct Case {
    const char* text;
    bool ok;
    // Besides "true" and "false", text is read as a number and counts as true from a magnitude of
    // one half up, so "-0.49" is false and "-0.5" is true. The words are case-sensitive, which is
    // why "True" fails.
    bool value;
  } cases[] = {
      {"0", true, false},     {"false", true, false}, {"1", true, true},   {"true", true, true},
      {"0.49", true, false},  {"-0.49", true, false}, {"0.5", true, true}, {"-0.5", true, true},
      {"2", true, true},      {"00", true, false},    {"True", false, false}, {"", false, false},
      {"yes", false, false},
  };
  for (const auto& c : cases) {
    for (bool wide : {false, true}) {
      // Both defaults are tried, so a failed parse that always answered false could not pass for
      // one that returns the caller's default.
      for (bool fallback : {false, true}) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"' << (wide ? " wide" : "") << " default " << fallback);
        bool ok = !c.ok;
        EXPECT_EQ(make(c.text, wide).toBool(fallback, &ok), c.ok ? c.value : fallback);
        EXPECT_EQ(ok, c.ok);
      }
    }
  }
}

// --- formatting ---------------------------------------------------------------------

TEST(CString, FromInt) {
  struct Case {
    int64_t value;
    // The minus sign counts towards this width, so -5 with 3 becomes "-05". Padding stops at 129
    // characters in total: for 200 the value 1 gets 128 zeros, and -1 gets its sign and 127 zeros.
    int32_t minDigits;
    int32_t radix;
    std::string expected;
  } cases[] = {
      {INT32_MIN, 0, 10, "-2147483648"},
      {-5, 3, 10, "-05"},
      {255, 0, 16, "FF"},
      {0, 4, 10, "0000"},
      {0, 0, 10, "0"},
      {35, 0, 36, "Z"},
      {5, 0, 2, "101"},
      {-1, 1, 10, "-1"},
      {12, 0, 1, "12"}, // a radix out of range counts as 10
      {1, 200, 10, std::string(128, '0') + "1"},
      {-1, 200, 10, std::string("-") + std::string(127, '0') + "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " min " << c.minDigits << " radix " << c.radix);
    const CString s = CString::fromInt(int32_t(c.value), c.minDigits, c.radix);
    EXPECT_STREQ(s.getText(), c.expected.c_str());
    // The terminator takes one of the 27 inline bytes, so texts of up to 26 characters stay
    // inline.
    EXPECT_EQ(s.isInline(), c.expected.size() < 27);
  }
  EXPECT_STREQ(CString::fromInt(123).getText(), "123");
  EXPECT_STREQ(CString::fromInt64(INT64_MIN).getText(), "-9223372036854775808");
  // The magnitude 2^63 does not fit in int64_t, so it has to be formed as an unsigned value. In
  // binary it takes 64 digits, which with the sign makes 65 characters.
  EXPECT_STREQ(CString::fromInt64(INT64_MIN, 0, 2).getText(), (std::string("-1") + std::string(63, '0')).c_str());
  // Negative values are written as a sign and a magnitude in radix 16 too, not as a two's
  // complement pattern.
  EXPECT_STREQ(CString::fromInt64(-1, 0, 16).getText(), "-1");
  EXPECT_STREQ(CString::fromInt64(int64_t(1) << 40, 0, 10).getText(), "1099511627776");
  EXPECT_STREQ(CString::fromInt16(-50, 0, 10).getText(), "-50");
  EXPECT_STREQ(CString::fromInt16(255, 4, 16).getText(), "00FF");
  EXPECT_STREQ(CString::fromInt16(INT16_MIN).getText(), "-32768");
}

TEST(CString, FromFixedPoint) {
  struct Case {
    int64_t value;
    // Number of digits after the point, with zeros added until one digit stands before it: 7 with
    // 3 becomes 0007 and then "0.007". With 0 no point is written. A count of 25 goes beyond the
    // powers of ten that fit in 64 bits, so the point has to be placed by digit position.
    int32_t decimals;
    const char* expected;
  } cases[] = {
      {1234, 2, "12.34"}, {12, 2, "0.12"},    {5, 3, "0.005"},  {0, 2, "0.00"},  {-5, 1, "-0.5"},
      {-1234, 2, "-12.34"}, {7, 3, "0.007"}, {100, 2, "1.00"},  {1, 1, "0.1"},   {123, 0, "123"},
      {INT64_MIN, 2, "-92233720368547758.08"}, {INT64_MAX, 19, "0.9223372036854775807"},
      {42, 25, "0.0000000000000000000000042"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " / 10^" << c.decimals);
    EXPECT_STREQ(CString::fromFixedPoint(c.value, c.decimals).getText(), c.expected);
  }
}

TEST(CString, FormatArgs) {
  const CString a("a"), b("b"), euro = wideOf(U"\u20AC");
  const CString* two[] = {&a, &b};
  struct Case {
    // A placeholder is '%' and one digit, counted from 1, so "%10" is the first argument followed
    // by "0". "%%" gives one percent sign, numbers without an argument give nothing, and a '%'
    // before another character or at the end is dropped, along with that character.
    CString tmpl;
    const char32_t* expected;
  } cases[] = {
      {CString("100%% of %1, %3"), U"100% of a, "},
      {CString("50%"), U"50"},
      {CString("%10"), U"a0"},
      {CString("%x%1"), U"a"},
      {CString("%2%1%2"), U"bab"},
      {CString("%0|%9"), U"|"},
      {CString(""), U""},
      {wideOf(U"\u20AC%1"), U"\u20ACa"},
      {make("\xE9%2", true), U"\u00E9b"}, // a wide template of Latin-1 characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(cps(c.tmpl)));
    EXPECT_EQ(cps(CString::formatArgs(c.tmpl, two, 2)), c.expected);
  }
  // The width follows the characters produced, not the storage of the template: U+00E9 and 'b' fit
  // in bytes, so the result is 8-bit although the template is wide.
  EXPECT_FALSE(CString::formatArgs(make("\xE9%2", true), two, 2).isWide());
  EXPECT_TRUE(CString::formatArgs(wideOf(U"\u20AC"), two, 2).isWide());

  // A null argument inserts nothing, and one wide argument is enough to widen the output of an
  // 8-bit template.
  const CString* withWide[] = {&euro, nullptr};
  const CString r = CString::formatArgs(CString("[%1][%2]"), withWide, 2);
  EXPECT_TRUE(r.isWide());
  EXPECT_EQ(cps(r), U"[\u20AC][]");
}

// --- UTF-8 --------------------------------------------------------------------------

TEST(CString, ToUTF8) {
  struct Case {
    CString text;
    // Surrogates and values above 0x10FFFF have no encoding and are left out without a substitute.
    // U+00E9 shows the two-byte form: its bits split into 00011 and 101001, giving 0xC3 and 0xA9.
    std::vector<uint8_t> bytes;
  } cases[] = {
      {CString("\xE9"), {0xC3, 0xA9, 0x00}},
      {wideOf(U"\xD800"), {0x00}},
      {wideOf(U"a\xDFFFz"), {'a', 'z', 0x00}},
      {wideOf(std::u32string{0x41, 0x110000, 0x42}), {0x41, 0x42, 0x00}},
      {CString(""), {0x00}},
      {CString("A\x7F"), {0x41, 0x7F, 0x00}},
      {wideOf(U"\u07FF\u0800\uFFFF"), {0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF, 0x00}},
      {wideOf(U"\u20AC\U0001F600\U0010FFFF"), {0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0xF4, 0x8F, 0xBF, 0xBF, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(cps(c.text)));
    EXPECT_EQ(utf8(c.text), c.bytes);
  }
  // Past the 64 inline bytes, through several growth steps.
  const CString many(std::string(100, '\xE9').c_str());
  const CByteBuffer b = many.toUTF8();
  // Each of the 100 characters takes two bytes, and the terminator brings the size to 201.
  ASSERT_EQ(b.getSize(), 201u);
  EXPECT_FALSE(b.isInline());
  for (uint32_t i = 0; i < 200; i += 2) {
    ASSERT_EQ(b.getData()[i], 0xC3);
    ASSERT_EQ(b.getData()[i + 1], 0xA9);
  }
  EXPECT_EQ(b.getData()[200], 0);
}

TEST(CString, FromUTF8) {
  struct Case {
    // A zero byte ends the text even before the given size. A broken sequence is dropped up to the
    // byte that breaks it, and that byte is read afresh, so E2 82 41 42 still yields "AB". For E2
    // 82 AC the payload bits add up to 0x2000 + 0x80 + 0x2C = 0x20AC.
    std::vector<uint8_t> bytes;
    const char32_t* text;
    bool wide;
  } cases[] = {
      {{0xC3, 0xA9}, U"\u00E9", false},
      {{0xE2, 0x82, 0xAC}, U"\u20AC", true},
      {{0x41, 0x00, 0x42}, U"A", false},
      {{0x80, 0x41}, U"A", false},
      {{0xC3}, U"", false},
      {{0x41, 0xC3, 0xA9}, U"A\u00E9", false},
      {{0x41, 0xE2, 0x82, 0xAC}, U"A\u20AC", true},
      {{0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0x7A}, U"\u00E9\u20ACz", true},
      {{0xF0, 0x9F, 0x98, 0x80}, U"\U0001F600", true},
      {{0xF4, 0x8F, 0xBF, 0xBF}, U"\U0010FFFF", true},
      {{0xE2, 0x82}, U"", false}, // cut off by the end
      {{0x61, 0xF8, 0x88, 0x80, 0x80, 0x80, 0x62}, U"ab", false},
      {{}, U"", false},
      // Malformed sequences are skipped; they never yield a character.
      {{0x41, 0xC0, 0x80, 0x42}, U"AB", false},           // overlong zero
      {{0xC0, 0xAF}, U"", false},                          // overlong '/'
      {{0xE0, 0x80, 0xAF, 0x78}, U"x", false},             // overlong '/'
      {{0xF0, 0x80, 0x80, 0xAF}, U"", false},              // overlong '/'
      {{0xC1, 0xBF, 0x21}, U"!", false},                   // overlong 0x7F
      {{0xE0, 0x9F, 0xBF}, U"", false},                    // overlong 0x7FF
      {{0xF0, 0x8F, 0xBF, 0xBF}, U"", false},              // overlong 0xFFFF
      {{0xED, 0xA0, 0x80, 0xED, 0xBF, 0xBF}, U"", false},  // surrogates
      {{0xF4, 0x90, 0x80, 0x80}, U"", false},              // above 10FFFF
      {{0xF7, 0xBF, 0xBF, 0xBF}, U"", false},              // above 10FFFF
      {{0xC3, 0x41}, U"A", false},                         // missing continuation
      {{0xE2, 0x82, 0x41, 0x42}, U"AB", false},            // missing continuation
      {{0xF0, 0x9F, 0x98, 0xC3, 0xA9}, U"\u00E9", false},  // a new lead byte interrupts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    // Decoding over an older, longer text would expose characters left behind or a missing
    // terminator.
    CString s("previous content, long enough to own a buffer");
    s.fromUTF8(c.bytes.data(), uint32_t(c.bytes.size()));
    EXPECT_EQ(cps(s), c.text);
    EXPECT_EQ(s.isWide(), c.wide);
  }
}

TEST(CString, FromUTF8WidensLateInALongText) {
  std::string bytes(40, 'a');
  // By the time the euro sign calls for 32-bit units, 41 characters have been decoded that fit in
  // bytes, and they have to be carried over to the wider form.
  bytes += "\xC3\xA9\xE2\x82\xAC";
  CString s;
  s.fromUTF8(bytes.c_str());
  EXPECT_TRUE(s.isWide());
  EXPECT_EQ(cps(s), std::u32string(40, U'a') + U"\u00E9\u20AC");
  EXPECT_EQ(s.charAt(s.getLength()), 0u);

  CString wide = wideOf(U"\u20AC");
  // The opposite change: a wide string must return to 8-bit storage when the decoded text fits in
  // bytes.
  wide.fromUTF8("plain");
  EXPECT_FALSE(wide.isWide());
  EXPECT_STREQ(wide.getText(), "plain");
  wide.fromUTF8(nullptr);
  EXPECT_TRUE(wide.isEmpty());

  CString self("caf\xC3\xA9 \xE2\x82\xAC and more text to own a buffer");
  // Input and output are the same string, and the output needs four bytes per character because of
  // the euro sign, so the source bytes must stay readable until decoding is done.
  self.fromUTF8(reinterpret_cast<const uint8_t*>(self.getText()), uint32_t(self.getLength()));
  EXPECT_EQ(cps(self), U"caf\u00E9 \u20AC and more text to own a buffer");
}

TEST(CString, UTF8RoundTripOverLengths) {
  // The values sit on both sides of the limits between encoded lengths, such as 0x7F and 0x80 or
  // 0x7FF and 0x800, and include the highest code point.
  const char32_t alphabet[] = {U'a', 0xE9, 0x7F, 0x80, 0x7FF, 0x800, 0x20AC, 0xFFFD, 0x10000, 0x1F600, 0x10FFFF};
  for (int32_t length = 0; length <= 70; ++length) {
    SCOPED_TRACE(length);
    std::u32string text;
    // The step 7 shares no factor with the 11 entries, so texts of 11 or more characters use each
    // of them, and the length shifts the starting entry. Length 3 picks entries 3, 10 and 6: 0x80,
    // 0x10FFFF and 0x20AC.
    for (int32_t i = 0; i < length; ++i) text += alphabet[(i * 7 + length) % std::size(alphabet)];
    CString back;
    const CByteBuffer bytes = wideOf(text).toUTF8();
    // The size includes the closing zero, which is not part of the text and is therefore left out.
    back.fromUTF8(bytes.getData(), bytes.getSize() - 1);
    EXPECT_EQ(cps(back), text);
  }
}

} // namespace
} // namespace zel
