#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/CBenchCounter.h"
#include "Core/CFileBase.h"
#include "Core/CProfilerList.h"
#include "Support/ConsoleCapture.h"
#include "Support/LockPeer.h"
#include "Support/ObjectTree.h"
#include "Support/TempDir.h"

namespace zel {
namespace {

using test::takeMessage;
using test::text;

using test::LockPeer;

class CProfilerListTest : public ::testing::Test {
protected:
  CProfilerListTest() { CProfilerList::setFolder(CString(folder.c_str())); }
  ~CProfilerListTest() override { CProfilerList::setFolder(g_emptyString); }

  std::vector<std::string> points(const CProfilerList& list) {
    std::vector<std::string> out;
    for (auto* p = list.byId.first(); p; p = list.byId.next(p))
      out.push_back(std::to_string(p->key) + "=" + text(*p->value.name));
    return out;
  }

  test::TempDir dir;
  const std::string folder = dir / "profiling";
  const std::string path = folder + "/profiler.lst";
};

using Points = std::vector<std::string>;

TEST_F(CProfilerListTest, ReadsAndSavesTheNumberedPoints) {
  struct SCase {
    std::string file;
    Points points;
    int32_t maxId;
    std::string saved;
  } const cases[] = {
      {"3;alpha\n1;beta\n\n7;gamma;extra", {"1=beta", "3=alpha", "7=gamma"}, 7, "1;beta\n3;alpha\n7;gamma\n"},
      {"5\n;x\r\n", {"0=x", "5="}, 5, "0;x\n5;\n"},
      {"2;a\n2;b\n4;b\n", {"2=b", "4=b"}, 4, "2;b\n4;b\n"},
      {"", {}, -1, ""},
      {"-3;caf\xC3\xA9\n", {"-3=caf\xC3\xA9"}, -1, "-3;caf\xC3\xA9\n"},
  };
  for (const SCase& c : cases) {
    dir.writeFile("profiling/profiler.lst", c.file);
    CProfilerList list;
    ASSERT_EQ(list.open(0), nullptr) << c.file;
    EXPECT_EQ(points(list), c.points) << c.file;
    EXPECT_EQ(list.maxId, c.maxId) << c.file;
    ASSERT_EQ(list.save(), nullptr);
    EXPECT_EQ(test::readFile(path), c.saved);
  }
}

TEST_F(CProfilerListTest, AMissingListIsCreatedEmptyInItsFolder) {
  for (int32_t timeout : {0, -1}) {
    std::filesystem::remove_all(folder);
    CProfilerList list;
    ASSERT_EQ(list.open(timeout), nullptr);
    EXPECT_EQ(list.maxId, -1);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(test::readFile(path), "");
    list.byName.findOrInsert(CString("p"))->value = 9;
    list.byId.findOrInsert(9)->value.name = &list.byName.find(CString("p"))->key;
    ASSERT_EQ(list.save(), nullptr);
    EXPECT_EQ(test::readFile(path), "9;p\n");
    const auto files = std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
    EXPECT_EQ(files, 1) << "no temporary left";
  }
}

TEST_F(CProfilerListTest, AListLockedElsewhereIsNotRead) {
  dir.writeFile("profiling/profiler.lst", "1;a\n");
  LockPeer peer(path);
  CProfilerList list;
  EXPECT_EQ(takeMessage(list.open(0)), "File was not locked.");
  EXPECT_EQ(list.byId.count, 0u);
  EXPECT_EQ(list.maxId, -1);
}

// The clock of the lock wait: the first pause lets the peer save and end.
LockPeer* s_peer = nullptr;

TEST_F(CProfilerListTest, AWaiterReadsTheListSavedWhileItWaited) {
  dir.writeFile("profiling/profiler.lst", "1;old\n");
  LockPeer peer(path);
  s_peer = &peer;
  const CFileBase::LockWaitClock clock{nullptr, [](uint32_t) { s_peer->replaceAndRelease("1;old\n2;new\n"); }, nullptr};
  CFileBase::setLockWaitClock(&clock);
  CProfilerList list;
  CError* e = list.open(-1);
  CFileBase::setLockWaitClock(nullptr);
  ASSERT_EQ(e, nullptr);
  EXPECT_EQ(points(list), (Points{"1=old", "2=new"}));
}

TEST(CBenchCounter, ReportsTouchedCountersFromTheLastToTheFirst) {
  test::ConsoleCapture console;
  resetBenchCounters();
  g_benchCounters[0].add(4000000);
  g_benchCounters[0].add(3000000);
  g_benchCounters[3].add(7);
  reportBenchCounters();
  reportBenchCounters();
  EXPECT_EQ(console.lines(),
            (std::vector<std::string>{
                "BENCH 3:    0.0 msec,       1 calls, 0.00000200 ms/call,    7 tk/call, peak    7 tk",
                "BENCH 0:    2.0 msec,       2 calls, 1.00000000 ms/call, 3500000 tk/call, peak 4000000 tk"}));
}

} // namespace
} // namespace zel
