#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "Core/CFileReader.h"
#include "Core/CFileWriter.h"
#include "Support/LockPeer.h"
#include "Support/StreamFakes.h"
#include "Support/TempDir.h"

namespace zel {
namespace {

using test::LockPeer;

// Whether another process could take the lock right now.
bool otherProcessCanLock(const std::string& path) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(path.c_str(), O_RDWR);
    _exit(fd >= 0 && lockf(fd, F_TLOCK, 0) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A manual clock for the lock wait: sleeping moves it on.
struct ManualClock {
  static inline int64_t now = 0;
  static inline int reads = 0, sleeps = 0, yields = 0;
  static inline uint32_t lastSleepUs = 0;
  static inline LockPeer* releaseOnYield = nullptr;
  static inline int yieldsBeforeRelease = 0;
  static inline int64_t yieldNs = 0; // how far a yield moves the clock

  static void install() {
    now = 1000000000;
    reads = sleeps = yields = 0;
    releaseOnYield = nullptr;
    yieldNs = 0;
    const CFileBase::LockWaitClock clock{
        [] { return ++reads, now; },
        [](uint32_t us) {
          ++sleeps;
          lastSleepUs = us;
          now += int64_t(us) * 1000;
        },
        [] {
          now += yieldNs;
          if (++yields == yieldsBeforeRelease && releaseOnYield) releaseOnYield->release();
        }};
    CFileBase::setLockWaitClock(&clock);
  }
};

class FileLocks : public ::testing::Test {
protected:
  void SetUp() override { ManualClock::install(); }
  void TearDown() override { CFileBase::setLockWaitClock(nullptr); }

  test::TempDir dir;
  const std::string path = dir.writeFile("list.txt", "0123456789");
};

TEST_F(FileLocks, TimeoutZeroIsOneAttempt) {
  LockPeer peer(path);
  CFileReader reader;
  ASSERT_EQ(reader.open(path.c_str(), true), nullptr);
  bool locked = true;
  ASSERT_EQ(reader.lock(locked, 0, 10), nullptr);
  EXPECT_FALSE(locked);
  EXPECT_EQ(ManualClock::reads + ManualClock::sleeps + ManualClock::yields, 0);
}

TEST_F(FileLocks, TimedWaitGivesUpAtTheLimit) {
  struct Case {
    int32_t timeout;
    uint32_t pause;
    int sleeps, yields;
    const char* message;
  } const cases[] = {
      {100, 10, 10, 0, "Lock wait timeout after 0.100 seconds."},
      {2500, 500, 5, 0, "Lock wait timeout after 2.500 seconds."},
      {1, 0, 0, 3, "Lock wait timeout after 0.001 seconds."}, // spins; each yield takes 0.4 ms here
  };
  LockPeer peer(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeout);
    ManualClock::install();
    ManualClock::yieldNs = 400000;
    CFileReader reader;
    ASSERT_EQ(reader.open(path.c_str(), true), nullptr);
    ASSERT_EQ(reader.setPosition(5), nullptr);
    bool locked = true;
    EXPECT_EQ(test::takeMessage(reader.lock(locked, c.timeout, c.pause)), c.message);
    EXPECT_FALSE(locked);
    EXPECT_EQ(ManualClock::sleeps, c.sleeps);
    EXPECT_EQ(ManualClock::yields, c.yields);
    if (c.sleeps) {
      EXPECT_EQ(ManualClock::lastSleepUs, c.pause * 1000);
    }
    int64_t position = 0;
    ASSERT_EQ(reader.getPosition(position), nullptr);
    EXPECT_EQ(position, 5);
  }
}

TEST_F(FileLocks, WaitForeverTakesTheLockOnceFree) {
  LockPeer peer(path);
  ManualClock::releaseOnYield = &peer;
  ManualClock::yieldsBeforeRelease = 3;
  CFileWriter writer;
  ASSERT_EQ(writer.open(path.c_str(), true), nullptr);
  bool locked = false;
  ASSERT_EQ(writer.lock(locked, -1, 0), nullptr);
  EXPECT_TRUE(locked);
  EXPECT_EQ(ManualClock::yields, 3);
  EXPECT_EQ(ManualClock::reads, 0);
}

TEST_F(FileLocks, AFreeLockIsTakenAtOnceAndHeldAgainstOthers) {
  CFileReader reader;
  ASSERT_EQ(reader.open(path.c_str(), true), nullptr);
  ASSERT_EQ(reader.setPosition(7), nullptr);
  bool locked = false;
  ASSERT_EQ(reader.lock(locked, 1, 10), nullptr);
  EXPECT_TRUE(locked);
  EXPECT_EQ(ManualClock::sleeps, 0);
  int64_t position = 0;
  ASSERT_EQ(reader.getPosition(position), nullptr);
  EXPECT_EQ(position, 7);
  EXPECT_FALSE(otherProcessCanLock(path));

  // close unlocks first; a second close does nothing.
  ASSERT_EQ(reader.close(), nullptr);
  EXPECT_TRUE(otherProcessCanLock(path));
  EXPECT_EQ(reader.close(), nullptr);
}

TEST_F(FileLocks, LockNeedsAWritableDescriptor) {
  CFileReader reader;
  ASSERT_EQ(reader.open(path.c_str(), false), nullptr);
  bool locked = true;
  EXPECT_EQ(test::takeMessage(reader.tryLock(locked)),
            "Unable to lock file '" + path + "' (error " + std::to_string(EBADF) + ").");
  EXPECT_FALSE(locked);
}

TEST_F(FileLocks, InheritTakesDescriptorAndLock) {
  CFileReader reader;
  ASSERT_EQ(reader.open(path.c_str(), true), nullptr);
  bool locked = false;
  ASSERT_EQ(reader.tryLock(locked), nullptr);
  ASSERT_TRUE(locked);
  ASSERT_EQ(reader.setPosition(4), nullptr);

  CFileWriter writer;
  ASSERT_EQ(writer.inherit(reader), nullptr);
  EXPECT_FALSE(reader.isOpen());
  EXPECT_EQ(reader.getPath().getLength(), 0);
  EXPECT_STREQ(writer.getPath().getText(), path.c_str());
  int64_t position = -1;
  ASSERT_EQ(writer.getPosition(position), nullptr);
  EXPECT_EQ(position, 0);
  ASSERT_EQ(writer.write(reinterpret_cast<const uint8_t*>("AB"), 2), nullptr);
  ASSERT_EQ(reader.close(), nullptr); // the closed source no longer unlocks anything
  EXPECT_FALSE(otherProcessCanLock(path));
  ASSERT_EQ(writer.close(), nullptr);
  EXPECT_TRUE(otherProcessCanLock(path));
  CFileReader check;
  ASSERT_EQ(check.open(path.c_str(), false), nullptr);
  CString text;
  ASSERT_EQ(check.readFixedString(10, text), nullptr);
  EXPECT_STREQ(text.getText(), "AB23456789");
}

TEST_F(FileLocks, InheritRefusesClosedAndReadOnlyFiles) {
  CFileWriter writer;
  CFileReader closed;
  EXPECT_EQ(test::takeMessage(writer.inherit(closed)), "Unable to inherit file - file not open.");
  CFileReader readOnly;
  ASSERT_EQ(readOnly.open(path.c_str(), false), nullptr);
  EXPECT_EQ(test::takeMessage(writer.inherit(readOnly)), "Unable to inherit file '" + path + "' - file is not writable.");
  EXPECT_TRUE(readOnly.isOpen());
}

TEST_F(FileLocks, InheritIntoAnOpenObjectClosesItsOwnDescriptor) {
  const std::string other = dir.writeFile("other.txt", "x");
  CFileWriter writer;
  ASSERT_EQ(writer.open(other.c_str(), true), nullptr);
  const int before = open("/dev/null", O_RDONLY);
  close(before);
  CFileReader reader;
  ASSERT_EQ(reader.open(path.c_str(), true), nullptr);
  ASSERT_EQ(writer.inherit(reader), nullptr);
  // The writer's first descriptor went back: the next one opened reuses a slot below the reader's.
  const int after = open("/dev/null", O_RDONLY);
  EXPECT_LE(after, before);
  close(after);
}

TEST_F(FileLocks, TruncateCutsAtThePosition) {
  CFileReader readOnly;
  ASSERT_EQ(readOnly.open(path.c_str(), false), nullptr);
  EXPECT_EQ(test::takeMessage(readOnly.truncate()), "Unable to truncate file '" + path + "' - file is not writable.");

  CFileReader reader;
  ASSERT_EQ(reader.open(path.c_str(), true), nullptr);
  ASSERT_EQ(reader.setPosition(3), nullptr);
  ASSERT_EQ(reader.truncate(), nullptr);
  EXPECT_EQ(std::filesystem::file_size(path), 3u);
  ASSERT_EQ(reader.setPosition(0), nullptr);
  ASSERT_EQ(reader.truncate(), nullptr);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

// A reader meets whatever a user or another program left at a path: only a
// regular file opens, and nothing blocks (a pipe without a writer would).
TEST(CFileBase, ReadersOpenOnlyRegularFilesWithoutBlocking) {
  test::TempDir dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    bool writable;
    bool opens;
  } cases[] = {
      {dir.writeFile("plain", "x"), false, true}, {dir / "plain", true, true},
      {fifo, false, false},                       {fifo, true, false},
      {"/dev/null", false, false},                {"/dev/zero", false, false},
      {dir.makeFolder("folder"), false, false},   {dir / "folder", true, false},
  };
  for (const auto& c : cases) {
    CFileReader reader;
    const std::string message = test::takeMessage(reader.open(CString(c.path.c_str()), c.writable));
    EXPECT_EQ(message, c.opens ? "" : "'" + c.path + "' is not a regular file.") << c.path;
    EXPECT_EQ(reader.isOpen(), c.opens) << c.path;
  }
}

} // namespace
} // namespace zel
