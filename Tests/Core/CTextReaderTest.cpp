#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CFileReader.h"
#include "Core/CTextReader.h"
#include "Support/ObjectTree.h"
#include "Support/TempDir.h"

namespace zel {
namespace {

using test::takeMessage;
using test::text;

// A reader opened on a file holding the given bytes.
class CTextReaderTest : public ::testing::Test {
protected:
  CTextReader& open(const std::string& bytes, bool noComments = false, uint32_t encoding = CTextReader::kUTF8) {
    path = dir.writeFile("t.txt", bytes);
    CFileReader file;
    EXPECT_EQ(file.open(CString(path.c_str()), false), nullptr);
    EXPECT_EQ(reader.open(file, noComments, encoding), nullptr);
    return reader;
  }

  // Every readChar result up to the end, as UTF-8, then "!" and the error's
  // message when one stopped it.
  std::string readAll(const std::string& bytes, bool noComments = false) {
    open(bytes, noComments);
    CString out;
    for (;;) {
      uint32_t c = 0;
      if (CError* e = reader.readChar(c)) return text(out) + "!" + takeMessage(e);
      if (c == 0) return text(out);
      out.appendCodePoint(c);
    }
  }

  // A message of the reader with this test's file name.
  std::string at(const std::string& message, int line, int pos) {
    return message + " (file '" + path + "', line " + std::to_string(line) + ", pos " + std::to_string(pos) + ").";
  }

  // "c@line:pos" for each fetched character.
  std::vector<std::string> fetchAll() {
    std::vector<std::string> out;
    for (uint32_t c; (c = reader.fetchChar()) != 0;) {
      std::string shown = c == '\n' ? "LF" : c == '\t' ? "TAB" : std::string(1, char(c));
      out.push_back(shown + "@" + std::to_string(reader.getLine()) + ":" + std::to_string(reader.getPos()));
    }
    return out;
  }

  test::TempDir dir;
  std::string path;
  CTextReader reader;
};

using Seq = std::vector<std::string>;

TEST_F(CTextReaderTest, CommentsAndEscapes) {
  struct SCase {
    const char* input;
    bool noComments;
    std::string expected;
  } const cases[] = {
      {"a/b", false, "a/b"},
      {"a//x\nb", false, "ab"},
      {"a/*x*/b", false, "ab"},
      {"a/**x**/b", false, "ab"},
      {"a/*x\n*y*/b", false, "ab"},
      {"a//b", true, "a//b"},
      {"a/", false, "a/"},
      {"//$special\nb", false, "b"},
      {"\\u0041\\U0001F600", false, "A\xF0\x9F\x98\x80"},
      {"\\x41g", false, "Ag"},
      {"\\x10FFFF", false, "\xF4\x8F\xBF\xBF"},
      {"\\b\\n\\r\\t\\q\\\\\\\"\\/", false, "\b\n\r\tq\\\"/"},
      // Escape then blank: the rest of the line is dropped with its line feed.
      {"a\\ \nb", false, "ab"},
  };
  for (const SCase& c : cases) EXPECT_EQ(readAll(c.input, c.noComments), c.expected) << c.input;
}

TEST_F(CTextReaderTest, MalformedInputNamesTheCharacterWhereItStarts) {
  struct SCase {
    const char* input;
    const char* message;
    int line, pos;
    const char* readBefore;
  } const cases[] = {
      {"x\n  /* open", "Unfinished comment", 2, 3, "x"},
      {"ab\\", "Premature end of file", 1, 3, "ab"},
      {"\\u00G1", "Invalid hexadecimal value", 1, 1, ""},
      {" \\xg", "Empty hexadecimal value", 1, 2, ""},
      {"\\U", "Invalid hexadecimal value", 1, 1, ""},
      // No character lies above 10FFFF, and 0 would end the text.
      {"\\U00110000", "Invalid hexadecimal value", 1, 1, ""},
      {"\\x110000", "Invalid hexadecimal value", 1, 1, ""},
      {"\\x100000041", "Invalid hexadecimal value", 1, 1, ""},
      {"a\\u0000b", "Invalid hexadecimal value", 1, 2, "a"},
  };
  for (const SCase& c : cases) {
    const std::string read = readAll(c.input);
    EXPECT_EQ(read, c.readBefore + std::string("!") + at(c.message, c.line, c.pos)) << c.input;
  }
}

TEST_F(CTextReaderTest, EscapedCharactersAreMarked) {
  open("\\qq");
  uint32_t c = 0;
  ASSERT_EQ(reader.readChar(c), nullptr);
  EXPECT_EQ(c, uint32_t('q'));
  EXPECT_TRUE(reader.wasEscaped());
  ASSERT_EQ(reader.readChar(c), nullptr);
  EXPECT_FALSE(reader.wasEscaped());
}

TEST_F(CTextReaderTest, ColumnsTabsAndLineStarts) {
  open("ab\r\nc\n\tx\n  \t y\nabcd\te");
  EXPECT_EQ(fetchAll(), (Seq{"a@1:1", "b@1:2", "c@2:1", "x@3:5", "y@4:6", "a@5:1", "b@5:2", "c@5:3", "d@5:4",
                             "TAB@5:8", "e@5:9"}));
  // Read by lines: every line feed comes back.
  open("1\n\n2");
  reader.swallowNextLineFeed = reader.lineFeedsAreBlank = false;
  EXPECT_EQ(fetchAll(), (Seq{"1@1:1", "LF@1:2", "LF@2:1", "2@3:1"}));
}

TEST_F(CTextReaderTest, AGivenBackCharacterKeepsItsPosition) {
  open("a/b");
  uint32_t c = 0;
  ASSERT_EQ(reader.readChar(c), nullptr);
  ASSERT_EQ(reader.readChar(c), nullptr);
  EXPECT_EQ(c, uint32_t('/'));
  EXPECT_EQ(reader.getPos(), 2u);
  ASSERT_EQ(reader.readChar(c), nullptr);
  EXPECT_EQ(c, uint32_t('b'));
  EXPECT_EQ(reader.getPos(), 3u);
}

TEST_F(CTextReaderTest, Encodings) {
  struct SCase {
    std::string bytes;
    uint32_t encoding;
    std::string expected;
  } const cases[] = {
      {"\xC3\xA9", CTextReader::kUTF8, "\xC3\xA9"},
      {"\x80" "a\xF8" "b", CTextReader::kUTF8, "ab"},
      {"a\xC3", CTextReader::kUTF8, "a"},
      {"a\xE2\x82", CTextReader::kUTF8, "a"},
      {std::string("a\0b", 3), CTextReader::kUTF8, "a"},
      {std::string("A\0\xAC\x20x", 5), CTextReader::kUTF16, "A\xE2\x82\xAC"},
      {std::string("A\0\0\0\0\xF6\x01\0", 8), CTextReader::kUTF32, "A\xF0\x9F\x98\x80"},
      {"\xE9", CTextReader::kLatin1, "\xC3\xA9"},
      {std::string("A\0", 2), 7, "A"},
  };
  for (const SCase& c : cases) {
    open(c.bytes, false, c.encoding);
    CString out;
    for (uint32_t ch; (ch = reader.fetchChar()) != 0;) out.appendCodePoint(ch);
    EXPECT_EQ(text(out), c.expected) << c.encoding;
    EXPECT_EQ(reader.fetchChar(), 0u) << "the end stays the end";
  }
}

TEST_F(CTextReaderTest, SpecialCommentsGoToTheHandler) {
  struct CTaking : CTextReader {
    [[nodiscard]] CError* handleSpecialComment() override {
      for (uint32_t c; (c = fetchChar()) != '\n' && c != 0;) taken += char(c);
      return taken == "fail" ? ZEL_ERROR(nullptr, g_emptyString, "@zelstr_test_Special Refused.") : nullptr;
    }
    std::string taken;
  };
  for (const char* input : {"a//$ pragma // x\nb", "a//$fail\nb"}) {
    CTaking special;
    const std::string file = dir.writeFile("s.txt", input);
    CFileReader source;
    ASSERT_EQ(source.open(CString(file.c_str()), false), nullptr);
    ASSERT_EQ(special.open(source, false, CTextReader::kUTF8), nullptr);
    uint32_t a = 0, b = 0;
    ASSERT_EQ(special.readChar(a), nullptr);
    CError* e = special.readChar(b);
    if (special.taken == "fail") {
      EXPECT_EQ(takeMessage(e), "Refused.");
      continue;
    }
    ASSERT_EQ(e, nullptr);
    EXPECT_EQ(special.taken, " pragma // x");
    EXPECT_EQ(b, uint32_t('b'));
  }
}

TEST_F(CTextReaderTest, Identifiers) {
  open("  my-name2 = 5");
  CString id;
  CTextReader::CPosition start;
  ASSERT_EQ(reader.parseId(id, &start, '-', '.'), nullptr);
  EXPECT_EQ(text(id), "my-name2");
  EXPECT_EQ(start.line, 1u);
  EXPECT_EQ(start.pos, 3u);
  EXPECT_EQ(start.fileName, &reader.getFileName());
  uint32_t c = 0;
  ASSERT_EQ(reader.readChar(c), nullptr);
  EXPECT_EQ(c, uint32_t(' '));

  // A line feed ends the identifier and is taken with it; the flags are back.
  open("abc\n  def\n\n");
  ASSERT_EQ(reader.parseId(id, nullptr, '-', '-'), nullptr);
  ASSERT_EQ(reader.parseId(id, &start, '-', '-'), nullptr);
  EXPECT_EQ(text(id), "def");
  EXPECT_EQ(start.line, 2u);
  EXPECT_EQ(reader.fetchChar(), 0u);

  open("x\n  2abc");
  ASSERT_EQ(reader.parseId(id, nullptr, '-', '-'), nullptr);
  EXPECT_EQ(takeMessage(reader.parseId(id, nullptr, '-', '-')),
            "Invalid character '50' encountered (file '" + path + "', line 2, pos 3).");
  for (const char* noId : {"", " =", "x\n\ny"}) {
    open(noId);
    if (*noId == 'x') {
      ASSERT_EQ(reader.parseId(id, nullptr, '-', '-'), nullptr);
    }
    EXPECT_EQ(takeMessage(reader.parseId(id, nullptr, '-', '-')).substr(0, 22), "Premature end of file ") << noId;
  }
}

TEST_F(CTextReaderTest, Strings) {
  struct SCase {
    const char* input;
    bool allowUnquoted;
    std::string expected; // or "!" and the message
    const char* next;     // what readChar gives after the string
  } const cases[] = {
      {"\"ab\" \"cd\"", false, "abcd", ""},
      {"\"ab\"\n  \"cd\" x", false, "abcd", "x"},
      {"'a\"b'", false, "a\"b", ""},
      {"\"ab\" 'cd'", false, "ab", "'"},
      {"\"a//b/*\"", false, "a//b/*", ""},
      {"\"a\\\"b\\n\"", false, "a\"b\n", ""},
      {"\"ab\\\ncd\"", false, "abcd", ""},
      {"\"a\\ \nb\"", false, "ab", ""},
      {"abc def", true, "abc", " "},
      {"abc-1_x\ny", true, "abc-1_x", "y"},
      {"abc", false, "!String's starting quote expected|1|1", ""},
      {"\"ab\n\"", false, "!Unfinished line when reading string|1|4", ""},
      // A line ends with a backslash: only its own line feed goes.
      {"\"ab\\\ncd\n\"", false, "!Unfinished line when reading string|2|3", ""},
      {"  \"ab", false, "!Premature end of file when reading string|1|5", ""},
  };
  for (const SCase& c : cases) {
    open(c.input);
    CString out;
    CTextReader::CPosition start;
    CError* e = reader.parseStr(out, &start, c.allowUnquoted);
    std::string expected = c.expected;
    if (expected[0] == '!') {
      const size_t bar = expected.find('|');
      const size_t bar2 = expected.find('|', bar + 1);
      expected = at(expected.substr(1, bar - 1), std::stoi(expected.substr(bar + 1)), std::stoi(expected.substr(bar2 + 1)));
      EXPECT_EQ(takeMessage(e), expected) << c.input;
      continue;
    }
    ASSERT_EQ(e, nullptr) << c.input;
    EXPECT_EQ(text(out), expected) << c.input;
    EXPECT_EQ(start.pos, 1u) << c.input;
    uint32_t next = 0;
    ASSERT_EQ(reader.readChar(next), nullptr);
    EXPECT_EQ(next == 0 ? std::string() : std::string(1, char(next)), c.next) << c.input;
  }
}

} // namespace
} // namespace zel
