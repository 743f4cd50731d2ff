/*
 * Feeds command lines to CArguments and compares the parsed values, the exact error messages and
 * the printed help. Most cases go through STool, which declares two required file names and six
 * options, and is built anew for each command line because check() stores its results in the
 * object. parseArgValue and printText are static and are tested directly, the latter through
 * captured(), which collects what goes to stdout. UsageText also depends on the process-wide
 * g_bundlePath and g_argumentsAuthor, which it saves and puts back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Core/CArguments.h"
#include "Core/CSystem.h"
#include "Support/ObjectTree.h"

namespace zel {
namespace {

using test::takeMessage;
using test::text;

// Runs print with stdout redirected and returns the text. Google Test allows one stdout capture at
// a time, so calls must not be nested. The flush moves text still buffered by stdio into the
// capture before it ends.
std::string captured(const std::function<void()>& print) {
  testing::internal::CaptureStdout();
  print();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// A tool taking two file names and a few options.
struct STool {
  explicit STool(std::vector<const char*> line)
      : args(int32_t(line.size()), line.data(), CString("Copies a file. Fast."), CString("Dec 14 2026")) {
    // Required arguments are matched by order of declaration: the first free word becomes "in",
    // the second "out". The list holds no program name, so its first word is at position 1.
    args.addRequired("in", CArguments::kFileName, "<in>: the file to read.");
    args.addRequired("out", CArguments::kFileName, "<out>: the file to write.");
    // The last parameter is the default, given as text and converted like a typed value.
    args.addOption("level", "l", CArguments::kInt, "--level=n, -l n: the level.", "0");
    args.addOption("verbose", "v", CArguments::kBool, "--verbose, -v: says more.", "false");
    // A null short name leaves the option with its long form only.
    args.addOption("name", nullptr, CArguments::kText, "--name=text: a name.", "");
    args.addOption("ident", "i", CArguments::kIdentifier, "--ident=id, -i id: an identifier.", "x");
    args.addOption("dir", "d", CArguments::kFolder, "--dir=folder, -d folder: a folder.", "");
    args.addOption("ratio", "r", CArguments::kDouble, "--ratio=x, -r x: a ratio.", "1.5");
  }
  std::vector<std::string> positional() const {
    std::vector<std::string> out;
    for (const CString* s : args.getArguments()) out.push_back(text(*s));
    return out;
  }
  CArguments args;
};

TEST(CArguments, GoodCommandLines) {
  struct SCase {
    std::vector<const char*> line;
    int level;
    bool verbose;
    // An option and a value given as the next word share one position. In the second case, in.txt
    // is 1, "-l" with " 3 " is 2, "-v" is 3, and so out.txt is 4 although it is the fifth word.
    // With "-l3" and no "-v", it is 3.
    int outPosition;
    // The folder text after conversion: backslashes become slashes and one slash ends it, so "out"
    // gives "out/" and "a\b\" gives "a/b/". It stays empty when the option is not given.
    std::string dir;
  } const cases[] = {
      {{"in.txt", "--level=3", "-v", "out.txt"}, 3, true, 4, ""},
      {{"in.txt", "-l", " 3 ", "-v", "out.txt"}, 3, true, 4, ""},
      {{" in.txt", "-l3", "out.txt", "-d", "out"}, 3, false, 3, "out/"},
      {{"--verbose", "in.txt", "out.txt", "--dir=a\\b\\"}, 0, true, 3, "a/b/"},
      {{"in.txt", "out.txt", "--verbose=false"}, 0, false, 2, ""},
      {{"in.txt", "out.txt", "--verbose=0"}, 0, false, 2, ""},
      {{"in.txt", "out.txt", "--verbose = TRUE"}, 0, true, 2, ""},
  };
  for (const SCase& c : cases) {
    STool tool(c.line);
    // The second word labels a failure, so each case needs at least two words.
    ASSERT_EQ(takeMessage(tool.args.check()), "") << c.line[1];
    EXPECT_EQ(tool.positional(), (std::vector<std::string>{"in.txt", "out.txt"}));
    // findOption takes the long and the short name alike, whichever one was typed.
    EXPECT_EQ(tool.args.findOption("level")->value.i, c.level);
    EXPECT_EQ(tool.args.findOption("v")->value.b, c.verbose);
    EXPECT_EQ(tool.args.findRequired("out")->position, c.outPosition);
    EXPECT_EQ(text(tool.args.findOption("dir")->valueText), c.dir);
    // No case sets the ratio, so this value comes from the default text "1.5".
    EXPECT_EQ(tool.args.findOption("ratio")->value.d, 1.5);
  }
  STool named({"in.txt", "-l", "3", "out.txt"});
  ASSERT_EQ(named.args.check(), nullptr);
  EXPECT_EQ(named.args.findRequired("in")->position, 1);
  EXPECT_EQ(named.args.findOption("l")->position, 2);
  // nameUsed keeps the form that was typed, here "l", even when the option is looked up by its
  // long name. The error messages quote this form.
  EXPECT_EQ(text(*named.args.findOption("level")->nameUsed), "l");
}

TEST(CArguments, BadCommandLines) {
  // A long option takes its value only after "=" in the same word, so "--level" "3" fails where
  // "-l" "3" works. Two dashes before a short name are refused too, as is a second "=" in the
  // word.
  struct SCase {
    std::vector<const char*> line;
    // Messages name an option as it was typed. For a repeated option this is the form used first:
    // "-l 1" followed by "--level=2" is reported as "l". The position there is 3, because "-l" and
    // "1" count as one and "a" is 2.
    std::string message;
  } const cases[] = {
      {{"a", "--level", "3", "b"}, "No argument value specified in \"--level\" at command line position 2."},
      {{"a", "b", "--name=a=b"}, "No argument value specified in \"--name=a=b\" at command line position 3."},
      {{"a", "b", "-l"}, "No argument value specified in \"-l\" at command line position 3."},
      {{"a", "b", "--v"}, "Invalid argument name in \"--v\" specified at command line position 3."},
      {{"a", "b", "--=3"}, "Invalid argument name in \"--=3\" specified at command line position 3."},
      {{"a", "-q", "b"}, "Invalid argument name in \"-q\" specified at command line position 2."},
      {{"a", "b", "-vx"}, "Unexpected argument value specified in \"-vx\" at command line position 3."},
      {{"a", "b", "--verbose=yes"},
       "Invalid argument \"verbose\"'s boolean value \"yes\" specified at the command line position 3."},
      {{"--level=3", "a", "--level=3", "b"},
       "Redefining argument \"level\"'s value at command line position 3 is not allowed."},
      {{"-l", "1", "a", "--level=2", "b"},
       "Redefining argument \"l\"'s value at command line position 3 is not allowed."},
      {{"a", "-", "b"}, "Invalid argument \"-\" specified at command line position 2."},
      {{"a", "b", "c"}, "Too many arguments specified in the command line at position 3."},
      {{"a"}, "Not enough required arguments specified in the command line."},
      {{"a", "b", "-l", "x"}, "Invalid argument \"l\"'s integer value \"x\" specified at the command line position 3."},
      {{"a", "b", "-r1.5x"},
       "Invalid argument \"r\"'s floating point value \"1.5x\" specified at the command line position 3."},
      {{"a", "dir/"}, "File name argument \"out\" specified at the command line position 2 cannot end with a slash."},
      {{"a", ""}, "File name argument \"out\" specified at the command line position 2 cannot be empty."},
      // Every control character, 31 and 127 included.
      {{"a\x1f", "b"}, "Argument \"in\" specified at the command line position 1 contains unallowed characters."},
      {{"a", "b\x7f"}, "Argument \"out\" specified at the command line position 2 contains unallowed characters."},
      {{"a", "b", "--dir=\x01"}, "Argument \"dir\" specified at the command line position 3 contains unallowed characters."},
      {{"a", "b", "-i", "9abc"},
       "C identifier \"9abc\" specified in the \"i\" argument at the command line position 3 cannot begin with a "
       "non-alpha character."},
      {{"a", "b", "--ident=ab-c"},
       "C identifier \"ab-c\" specified in the \"ident\" argument at the command line position 3 contains unallowed "
       "character(s)."},
      {{"a", "b", "--ident="},
       "Argument \"ident\" specified at the command line position 3 contains an empty C identifier."},
  };
  for (const SCase& c : cases) {
    STool tool(c.line);
    CError* e = tool.args.check();
    ASSERT_NE(e, nullptr) << c.message;
    // The first line of an error is its message and the second tells where it arose. It is read
    // here because takeMessage takes the error over.
    EXPECT_NE(text(*e->lines.data[1]).find("CArguments"), std::string::npos);
    EXPECT_EQ(takeMessage(e), c.message);
  }
}

// parseArgValue writes the converted text back into the string it is given. An empty folder stays
// empty, since a slash added to it would name the root folder. kFileNameOrNone accepts an empty
// name but still refuses a closing slash, and kText lets through a control character that file
// names may not contain.
TEST(CArguments, ValueConversions) {
  struct SCase {
    int32_t type;
    const char* given;
    const char* result; // the text afterwards, or null for an error
  } const cases[] = {
      {CArguments::kFileName, "dir\\sub\\f.txt", "dir/sub/f.txt"},
      {CArguments::kFileNameOrNone, "", ""},
      {CArguments::kFileNameOrNone, "d/", nullptr},
      {CArguments::kFolder, "", ""},
      {CArguments::kFolder, "out", "out/"},
      {CArguments::kFolder, "out\\", "out/"},
      {CArguments::kIdentifier, "_x9", "_x9"},
      {CArguments::kText, "\x01 any", "\x01 any"},
  };
  for (const SCase& c : cases) {
    CArguments::CValue value{};
    // A separate string for each case, because the conversion changes it in place.
    CString given(c.given);
    CError* e = CArguments::parseArgValue(value, given, c.type, CString("n"), 1);
    if (!c.result) {
      EXPECT_NE(e, nullptr) << c.given;
      delete e;
      continue;
    }
    EXPECT_EQ(e, nullptr) << c.given;
    EXPECT_EQ(text(given), c.result);
  }
}

TEST(CArguments, UsageText) {
  // Both globals are shared by the whole runner, so their values are copied here and put back at
  // the end.
  const CString savedPath = g_bundlePath;
  const CString savedAuthor = g_argumentsAuthor;
  // The usage text shows only the last part of this path, "copier".
  g_bundlePath = "/opt/tools/copier";
  g_argumentsAuthor = "Dravlin";
  // Help is answered before the required arguments are counted, so their absence is not reported.
  // STool does not declare --help itself, yet it heads the list of options.
  STool tool({"--help"});
  std::string out;
  CError* e = nullptr;
  out = captured([&] { e = tool.args.check(); });
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(takeMessage(e), "") << "no message: the caller just stops";
  EXPECT_EQ(out,
            "copier (Dec 14 2026) Copyright (c) 2026 Dravlin\n\n"
            "Usage: copier <in> <out> [options]\n\n"
            "Copies a file.  Fast.\n\n"
            "* Required arguments (should be defined in a strict left-to-right order):\n"
            "<in>: the file to read.\n"
            "<out>: the file to write.\n"
            "\n"
            "* Optional arguments (can be defined anywhere in the command line):\n"
            "--help, -h: prints this text.\n"
            "--level=n, -l n: the level.\n"
            "--verbose, -v: says more.\n"
            "--name=text: a name.\n"
            "--ident=id, -i id: an identifier.\n"
            "--dir=folder, -d folder: a folder.\n"
            "--ratio=x, -r x: a ratio.\n");

  // An empty command line prints the same heading, but a hint in place of the argument lists. It
  // too ends in an error with an empty message, not in the one about missing required arguments.
  STool empty({});
  out = captured([&] { e = empty.args.check(); });
  EXPECT_EQ(takeMessage(e), "");
  EXPECT_EQ(out,
            "copier (Dec 14 2026) Copyright (c) 2026 Dravlin\n\n"
            "Usage: copier <in> <out> [options]\n\n"
            "Copies a file.  Fast.\n\n"
            "Please specify --help or -h to get the command line information.\n");
  g_bundlePath = savedPath;
  g_argumentsAuthor = savedAuthor;
}

TEST(CArguments, WordWrapping) {
  // 70 characters, a space and 8 more end at column 79 and stay on one line; with 9 more they
  // would reach 80, so the second word moves down.
  const std::string x70(70, 'x');
  struct SCase {
    std::string words;
    // Indents the continuation lines by two spaces; the first line always starts at the margin.
    bool indent;
    // Runs of spaces shrink to one, or to two after a full stop. A word of 90 characters is not
    // split but gets a line to itself, and empty text still prints its line end.
    std::string printed;
  } const cases[] = {
      // Column 79 is the last one used; a word that would reach 80 moves on.
      {x70 + " " + std::string(8, 'y'), false, x70 + " " + std::string(8, 'y') + "\n"},
      {x70 + " " + std::string(9, 'y'), false, x70 + "\n" + std::string(9, 'y') + "\n"},
      {x70 + " " + std::string(9, 'y') + " z", true, x70 + "\n  " + std::string(9, 'y') + " z\n"},
      {"End.   Next   word", false, "End.  Next word\n"},
      {std::string(90, 'w') + " a", false, std::string(90, 'w') + "\na\n"},
      {"", false, "\n"},
  };
  for (const SCase& c : cases)
    EXPECT_EQ(captured([&] { CArguments::printText(CString(c.words.c_str()), c.indent, false); }), c.printed);
  // The extra blank line.
  EXPECT_EQ(captured([] { CArguments::printText(CString("a b."), false, true); }), "a b.\n\n");
}

} // namespace
} // namespace zel
