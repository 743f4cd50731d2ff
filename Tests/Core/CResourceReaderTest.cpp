#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/CResource.h"
#include "Core/CResourceReader.h"
#include "Support/DataSetLoad.h"
#include "Support/ObjectTree.h"
#include "Support/TempDir.h"
#include "tools/DataSetBytes.h"

namespace zel {

extern const CResourceRecord g_testResourceTable[];

namespace {

using test::takeAllLines;
using test::takeMessage;

std::string readAll(CResourceReader& reader) {
  int64_t size = 0;
  EXPECT_EQ(reader.getSize(size), nullptr);
  std::string out(size_t(size), '\0');
  EXPECT_EQ(takeAllLines(reader.read(reinterpret_cast<uint8_t*>(out.data()), int32_t(size))), "");
  return out;
}

int openDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

class CResourceReaderTest : public testing::Test {
protected:
  void SetUp() override { test::ensureResourceMap(); }
};

TEST_F(CResourceReaderTest, EmbeddedResourceIsReadInPlace) {
  const CResourceRecord& sample = g_testResourceTable[1];
  ASSERT_STREQ(sample.name, "../../../Gfx/Sample.txt");
  const CResource* entry = findResource(CString(sample.name));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->content, sample.data + 4);

  CResourceReader reader;
  ASSERT_EQ(reader.open(CString(sample.name)), nullptr);
  int64_t size = 0;
  ASSERT_EQ(reader.getSize(size), nullptr);
  EXPECT_EQ(uint32_t(size), entry->size);
  EXPECT_EQ(reader.getDirectBuffer(), entry->content);
  ASSERT_EQ(reader.skip(2), nullptr);
  EXPECT_EQ(reader.getDirectBuffer(), entry->content + 2);
  ASSERT_EQ(reader.setPosition(0), nullptr);
  EXPECT_EQ(readAll(reader), tools::test::readTestFile("tools/data/Sample.txt"));
  EXPECT_EQ(reader.getDirectBuffer(), nullptr);

  uint8_t byte;
  const std::string lines = takeAllLines(reader.read(&byte, int32_t(1)));
  EXPECT_NE(lines.find("Premature end of memory resource"), std::string::npos) << lines;
  EXPECT_NE(lines.find("CResourceReader.cpp"), std::string::npos) << lines;
}

TEST_F(CResourceReaderTest, LaterRecordsOfANameWinAndTheTerminatorAddsNothing) {
  CResourceReader reader;
  ASSERT_EQ(reader.open(CString("dup")), nullptr);
  EXPECT_EQ(readAll(reader), "second\n");
  EXPECT_EQ(findResource(CString("")), nullptr);
  // The library's own table is in the map too.
  EXPECT_NE(findResource(CString("SharedData.xml")), nullptr);
}

TEST_F(CResourceReaderTest, NamesAreExactAndOtherwiseOpenedAsFiles) {
  test::TempDir dir;
  const std::string path = dir.writeFile("Sample.txt", "from the file");
  CResourceReader reader;
  ASSERT_EQ(reader.open(CString(path.c_str())), nullptr);
  EXPECT_EQ(reader.getDirectBuffer(), nullptr);
  EXPECT_EQ(readAll(reader), "from the file");

  // A name that differs only in case is not the resource.
  const std::string lines = takeAllLines(reader.open(CString("sharedData.xml")));
  EXPECT_NE(lines.find("No resource is named 'sharedData.xml'."), std::string::npos) << lines;
  EXPECT_NE(lines.find("CResourceReader.cpp"), std::string::npos) << lines;
  // The closed file stays the inner reader.
  int64_t size = 0;
  CError* e = reader.getSize(size);
  EXPECT_NE(e, nullptr);
  delete e;
}

// Only a path from the root opens a file: a relative name would be found in
// whatever folder the host was started from.
TEST_F(CResourceReaderTest, RelativeNamesNeverOpenFilesOfTheWorkingDirectory) {
  test::TempDir dir;
  dir.writeFile("Loose.txt", "from the working directory");
  const std::string old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  CResourceReader reader;
  std::vector<std::string> lines;
  for (const char* name : {"Loose.txt", "./Loose.txt", "../" , "*"})
    lines.push_back(takeMessage(reader.open(CString(name))));
  std::filesystem::current_path(old);
  EXPECT_EQ(lines, (std::vector<std::string>{"No resource is named 'Loose.txt'.", "No resource is named './Loose.txt'.",
                                             "No resource is named '../'.", "No resource is named '*'."}));
  ASSERT_EQ(reader.open(CString((dir.path() / "Loose.txt").c_str())), nullptr);
  EXPECT_EQ(readAll(reader), "from the working directory");
}

TEST_F(CResourceReaderTest, OpeningAgainReleasesTheFirstInnerReader) {
  test::TempDir dir;
  const std::string path = dir.writeFile("a.bin", "abc");
  const int before = openDescriptors();
  CResourceReader reader;
  ASSERT_EQ(reader.open(CString(path.c_str())), nullptr);
  EXPECT_EQ(openDescriptors(), before + 1);
  ASSERT_EQ(reader.open(CString("SharedData.xml")), nullptr);
  EXPECT_EQ(openDescriptors(), before);
  int64_t size = 0;
  ASSERT_EQ(reader.getSize(size), nullptr);
  EXPECT_EQ(uint32_t(size), findResource(CString("SharedData.xml"))->size);
  EXPECT_NE(reader.getDirectBuffer(), nullptr);
}

TEST_F(CResourceReaderTest, AReaderNeverOpenedFailsEveryOperation) {
  CResourceReader reader;
  uint8_t buffer[4];
  uint32_t count = 4;
  int64_t value = 0;
  EXPECT_EQ(reader.getDirectBuffer(), nullptr);
  for (CError* e : {reader.skip(1), reader.read(buffer, int32_t(4)), reader.read(buffer, count),
                    reader.getPosition(value), reader.setPosition(0), reader.getSize(value)})
    EXPECT_EQ(takeMessage(e), "No resource or file has been opened.");
}

} // namespace
} // namespace zel
