#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Core/CFileReader.h"
#include "Core/CTextWriter.h"
#include "Support/ObjectTree.h"
#include "Support/TempDir.h"

namespace zel {
namespace {

using test::takeMessage;

CString wide(uint32_t c) {
  CString s;
  s.appendCodePoint(c);
  return s;
}

TEST(CTextWriter, WritesUTF8TextAndLineFeeds) {
  test::TempDir dir;
  const std::string path = dir.writeFile("t.txt", "old contents, longer than the new");
  {
    CTextWriter writer;
    ASSERT_EQ(writer.open(CString(path.c_str())), nullptr);
    ASSERT_EQ(writer.writeText(CString("abc"), true), nullptr);
    ASSERT_EQ(writer.writeText(wide(0x20AC), false), nullptr);
    ASSERT_EQ(writer.writeText(CString("\xE9"), false), nullptr);
    // Destroying the writer hands on what it still gathers.
  }
  EXPECT_EQ(test::readFile(path), "abc\n\xE2\x82\xAC\xC3\xA9");
}

TEST(CTextWriter, TakesOverAnOpenFileAndCutsItOnRequest) {
  for (bool truncate : {true, false}) {
    test::TempDir dir;
    const std::string path = dir.writeFile("list.txt", std::string(100, '.'));
    CFileReader reader;
    ASSERT_EQ(reader.open(CString(path.c_str()), true), nullptr);
    bool locked = false;
    ASSERT_EQ(reader.lock(locked, 0, 10), nullptr);
    ASSERT_TRUE(locked);
    uint8_t skip[5];
    ASSERT_EQ(reader.read(skip, 5), nullptr);

    CTextWriter writer;
    ASSERT_EQ(writer.openInherited(reader), nullptr);
    EXPECT_FALSE(reader.isOpen());
    ASSERT_EQ(writer.writeText(CString("0123456789"), false), nullptr);
    ASSERT_EQ(writer.close(truncate), nullptr);
    EXPECT_EQ(test::readFile(path), truncate ? "0123456789" : "0123456789" + std::string(90, '.'));
  }
}

TEST(CTextWriter, RefusesAFileItCannotWrite) {
  test::TempDir dir;
  const std::string path = dir.writeFile("r.txt", "x");
  CFileReader reader;
  ASSERT_EQ(reader.open(CString(path.c_str()), false), nullptr);
  CTextWriter writer;
  EXPECT_EQ(takeMessage(writer.openInherited(reader)), "Unable to inherit file '" + path + "' - file is not writable.");
  EXPECT_EQ(test::readFile(path), "x");
  EXPECT_EQ(takeMessage(writer.open(CString((dir / "missing/x.txt").c_str()))),
            "Unable to open file '" + dir / "missing/x.txt" + "' for rewriting (error 2).");
}

} // namespace
} // namespace zel
