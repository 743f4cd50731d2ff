#include "Core/CDataSet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Core/CSystem.h"
#include "Support/ObjectTree.h"
#include "Support/TempDir.h"

namespace zel {
namespace {

// A data set of one string; writing can be made to fail after its first bytes.
class TextSet : public CDataSet {
public:
  CString content;
  bool failWrite = false;

  uint32_t getTypeCode() const override { return 't' | 'e' << 8 | 'x' << 16 | uint32_t('t') << 24; }
  [[nodiscard]] CError* readData(CInputStream& stream) override { return stream.readString(content); }
  [[nodiscard]] CError* writeData(COutputStream& stream) override {
    if (CError* e = stream.writeString(content)) return e;
    if (failWrite) return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_TextSet_writeData Refused.");
    return nullptr;
  }
};

TEST(CDataSet, RoundTripsThroughMemoryAndFile) {
  test::TempDir dir;
  const std::string path = dir / "set.bin";
  for (const char* content : {"", "short", "\xE9t\xE9"}) {
    TextSet saved;
    saved.content = CString(content);
    CByteBuffer memory;
    ASSERT_EQ(test::takeAllLines(saved.saveToMemory(memory)), "");
    ASSERT_EQ(test::takeAllLines(saved.saveToFile(CString(path.c_str()))), "");
    // The buffer holds exactly the bytes of the file.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.getData()), memory.getSize()), test::readFile(path));

    TextSet fromMemory, fromFile;
    fromMemory.content = CString("old");
    ASSERT_EQ(test::takeAllLines(fromMemory.loadFromMemory(memory)), "");
    ASSERT_EQ(test::takeAllLines(fromFile.loadFromResource(CString(path.c_str()))), "");
    EXPECT_EQ(fromMemory.content.compare(saved.content), 0);
    EXPECT_EQ(fromFile.content.compare(saved.content), 0);
  }
}

TEST(CDataSet, LargeContentCrossesTheBufferedWrites) {
  test::TempDir dir;
  const std::string path = dir / "large.bin";
  TextSet saved;
  saved.content = CString(std::string(40000, 'q').c_str());
  ASSERT_EQ(test::takeAllLines(saved.saveToFile(CString(path.c_str()))), "");
  TextSet loaded;
  ASSERT_EQ(test::takeAllLines(loaded.loadFromResource(CString(path.c_str()))), "");
  EXPECT_EQ(loaded.content.getLength(), 40000);
}

TEST(CDataSet, SavingReplacesAFileOnlyWhenComplete) {
  test::TempDir dir;
  const std::string path = dir.writeFile("set.bin", std::string(200, 'x'));
  TextSet set;
  set.content = CString("new");
  ASSERT_EQ(test::takeAllLines(set.saveToFile(CString(path.c_str()))), "");
  CByteBuffer memory;
  ASSERT_EQ(test::takeAllLines(set.saveToMemory(memory)), "");
  EXPECT_EQ(test::readFile(path).size(), memory.getSize()); // nothing of the longer old content is left

  // A failing write leaves the previous file whole and no temporary file.
  const std::string before = test::readFile(path);
  set.content = CString("newer");
  set.failWrite = true;
  EXPECT_EQ(test::takeMessage(set.saveToFile(CString(path.c_str()))), "Refused.");
  EXPECT_EQ(test::readFile(path), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // And the memory target is left as it was.
  CByteBuffer target;
  target.allocate(3);
  EXPECT_NE(set.saveToMemory(target), nullptr);
  EXPECT_EQ(target.getSize(), 3u);
}

// Saves of one file at once each write a temporary file of their own: every
// save succeeds and the file is always one of them whole.
TEST(CDataSetThreads, ConcurrentSavesOfOneFileDoNotCollide) {
  test::TempDir dir;
  const CString path((dir / "set.bin").c_str());
  std::atomic<int> failures{0};
  std::vector<std::thread> savers;
  for (int t = 0; t < 2; ++t)
    savers.emplace_back([&, t] {
      TextSet set;
      set.content = CString(t ? "second" : "first");
      for (int i = 0; i < 200; ++i)
        if (CError* e = set.saveToFile(path)) {
          delete e;
          ++failures;
        }
    });
  for (auto& saver : savers) saver.join();
  EXPECT_EQ(failures, 0);
  TextSet loaded;
  ASSERT_EQ(test::takeAllLines(loaded.loadFromResource(path)), "");
  EXPECT_TRUE(loaded.content.equals("first") || loaded.content.equals("second"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(CDataSet, LoadFailuresComeWithTheirCause) {
  test::TempDir dir;
  TextSet set;
  CError* e = set.loadFromResource(CString((dir / "missing.bin").c_str()));
  ASSERT_NE(e, nullptr);
  EXPECT_GE(e->lines.count, 3);
  delete e;

  // A truncated buffer is refused without reading past it.
  TextSet saved;
  saved.content = CString("truncated text");
  CByteBuffer memory;
  ASSERT_EQ(test::takeAllLines(saved.saveToMemory(memory)), "");
  memory.setSize(int32_t(memory.getSize()) - 3);
  EXPECT_EQ(test::takeMessage(set.loadFromMemory(memory)),
            "Premature end of memory resource while reading (pos 4, count 14, size 15).");

  // A file name in a missing folder fails before anything is written.
  set.content = CString("x");
  const std::string message = test::takeMessage(set.saveToFile(CString((dir / "no/such/set.bin").c_str())));
  EXPECT_EQ(message.rfind("Unable to open file '" + dir / "no/such/.set.bin.tmp-", 0), 0u) << message;
}

} // namespace
} // namespace zel
