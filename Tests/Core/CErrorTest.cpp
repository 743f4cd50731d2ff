#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CError.h"
#include "Support/ConsoleCapture.h"
#include "Support/WideText.h"

namespace zel {
namespace {

using Lines = std::vector<std::string>;

// The lines as UTF-8, so that 32-bit lines compare too.
Lines linesOf(const CError* e) {
  Lines out;
  for (const CString* line : e->lines) out.emplace_back(reinterpret_cast<const char*>(line->toUTF8().getData()));
  return out;
}

std::string at(int line) { return std::string(__FILE__) + "( " + std::to_string(line) + " )"; }

using test::wideText;

[[nodiscard]] CError* findKnob() {
  const char* const format = "@zelstr_CObject_findObjectChecked_FindError Unable to find object '%1' ('%2') at %3.";
  // On one line: compilers differ in which line of a macro call __LINE__ gives.
  const int line = __LINE__ + 1;
  CError* e = ZEL_ERROR(nullptr, "ui.main", format, ".knob", "ui.main.knob", "ui.main");
  EXPECT_EQ(e->lines.count, 2);
  EXPECT_EQ(linesOf(e)[1], at(line) + " // ui.main");
  return e;
}

TEST(CError, ChainedErrorHasMessageThenOneLocationPerLevel) {
  const int first = __LINE__ + 1;
  CError* e = ZEL_PASS_ERROR(findKnob(), "ui.main");
  const int second = __LINE__ + 1;
  e = ZEL_PASS_ERROR(e, g_emptyString);
  const Lines lines = linesOf(e);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Unable to find object '.knob' ('ui.main.knob') at ui.main.");
  EXPECT_EQ(lines[2], at(first) + " // ui.main");
  EXPECT_EQ(lines[3], at(second));
  delete e;
}

TEST(CError, EmptyMessageOnNewErrorGivesEmptyMessageLine) {
  CError* e = makeError(nullptr, "Sources/Core/CFoo.cpp", 12, g_emptyString, g_emptyString);
  EXPECT_EQ(linesOf(e), (Lines{"", "Sources/Core/CFoo.cpp( 12 )"}));
  // A 32-bit context is kept as it is.
  EXPECT_EQ(makeError(e, "b.cpp", -3, wideText("ui.\xE2\x82\xAC"), g_emptyString), e);
  EXPECT_EQ(linesOf(e)[2], "b.cpp( -3 ) // ui.\xE2\x82\xAC");
  delete e;
}

struct MessageCase {
  const char* name;
  const char* message;
  Lines args;
  const char* line;
};

class CErrorMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(CErrorMessage, FirstLineIsTheTemplateWithItsArguments) {
  const MessageCase& c = GetParam();
  CString args[5];
  for (size_t i = 0; i < c.args.size(); ++i) args[i] = c.args[i].c_str();
  CError* e = makeError(nullptr, "x.cpp", 1, g_emptyString, c.message, args[0], args[1], args[2], args[3], args[4]);
  EXPECT_EQ(linesOf(e), (Lines{c.line, "x.cpp( 1 )"}));
  delete e;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CErrorMessage,
    testing::Values(MessageCase{"ArgumentsReplaceTheirMarks",
                                "@zelstr_CMemoryReader_read_EOF Premature end (pos %1, count %2, size %3).",
                                {"4", "8", "10"},
                                "Premature end (pos 4, count 8, size 10)."},
                    MessageCase{"IdAndBlankOnlyGiveAnEmptyLine", "@zelstr_CMemoryReader_setPosition_seek ", {}, ""},
                    MessageCase{"IdWithoutBlankIsText", "@zelstr_NoBlank", {}, "@zelstr_NoBlank"},
                    MessageCase{"TextWithoutId", "No id here %1", {"a"}, "No id here a"},
                    MessageCase{"LeadingBlankIsNoId", " @zelstr_X_y_Z lead blank", {}, " @zelstr_X_y_Z lead blank"},
                    MessageCase{"MarksInAnyOrderAndUnknownOnesEmpty", "@zelstr_X_y_Z %5%4%3%2%1 %6|%9",
                                {"1", "2", "3", "4", "5"}, "54321 |"},
                    MessageCase{"DoublePercentIsOnePercent", "@zelstr_X_y_Z 100%% of %1 %% %", {"x"}, "100% of x % "},
                    MessageCase{"FirstBlankEndsTheId", "@zelstr_X_y_Z only the first blank ends the id", {},
                                "only the first blank ends the id"}),
    [](const testing::TestParamInfo<MessageCase>& info) { return info.param.name; });

TEST(CError, TakeErrorTextDeletesAndGivesFirstOrAllLines) {
  CString out("old");
  EXPECT_FALSE(takeErrorText(nullptr, out, true));
  EXPECT_TRUE(out.isEmpty());

  auto threeLines = [] { return makeError(makeError(nullptr, "a", 1, g_emptyString, "msg"), "b", 2, "ctx", g_emptyString); };
  ASSERT_TRUE(takeErrorText(threeLines(), out, false));
  EXPECT_STREQ(out.getText(), "msg\n");
  ASSERT_TRUE(takeErrorText(threeLines(), out, true));
  EXPECT_STREQ(out.getText(), "msg\na( 1 )\nb( 2 ) // ctx\n");

  ASSERT_TRUE(takeErrorText(new CError, out, false)); // no lines: no line feed
  EXPECT_TRUE(out.isEmpty());

  CError* e = threeLines();
  EXPECT_STREQ(errorText(e).getText(), "msg\na( 1 )\nb( 2 ) // ctx\n");
  EXPECT_EQ(e->lines.count, 3); // errorText leaves the error alone
  delete e;
}

TEST(CError, PrintErrorWritesEightBitLinesCutTo1023Bytes) {
  test::ConsoleCapture console;
  CError* e = makeError(nullptr, "a.cpp", 7, wideText("\xE2\x82\xAC-x"), std::string(2000, 'm').c_str());
  printError(e);
  printError(nullptr);
  // U+20AC keeps its low byte 0xAC.
  const Lines expected{std::string(1023, 'm'), "a.cpp( 7 ) // \xAC-x"};
  EXPECT_EQ(console.lines(), expected);
  EXPECT_EQ(console.logText(), expected[0] + "\n" + expected[1] + "\n");
  EXPECT_EQ(e->lines.count, 2); // still the caller's
  delete e;
}

TEST(CError, PrintErrorToStdoutWritesUtf8AfterALineFeed) {
  CError* e = makeError(nullptr, "a.cpp", 7, g_emptyString, wideText("caf\xC3\xA9 \xE2\x82\xAC"));
  testing::internal::CaptureStdout();
  printErrorToStdout(e);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\ncaf\xC3\xA9 \xE2\x82\xAC\na.cpp( 7 )\n");
  delete e;
}

} // namespace
} // namespace zel
