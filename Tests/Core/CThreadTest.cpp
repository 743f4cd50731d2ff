#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "Core/CThread.h"
#include "Support/ConsoleCapture.h"
#include "Support/NoticeCapture.h"

namespace zel {
namespace {

std::string nameText(const CString& s) { return s.getText(); }

// A body that counts the signals it receives until it is stopped, recording
// its own name and scheduling as it starts.
class CountingThread : public CThread {
public:
  using CThread::CThread;
  ~CountingThread() override { stopThread(); }

  // Blocks until the body has counted n wake-ups.
  void waitForCount(int n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return count >= n; });
  }

  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  std::string nameSeen;
  int policy = -1;
  int priority = -1;

protected:
  [[nodiscard]] CError* run() override {
    sched_param param{};
    int p = 0;
    pthread_getschedparam(pthread_self(), &p, &param);
    {
      std::lock_guard lock(mutex);
      nameSeen = nameText(getThreadName(pthread_self()));
      policy = p;
      priority = param.sched_priority;
    }
    while (waitForSignal()) {
      std::lock_guard lock(mutex);
      ++count;
      changed.notify_all();
    }
    return nullptr;
  }
};

// A body that returns at once, with or without an error.
class ReturningThread : public CThread {
public:
  explicit ReturningThread(const char* message) : message(message) {}
  ~ReturningThread() override { stopThread(); }
  const char* message;

protected:
  [[nodiscard]] CError* run() override { return message ? ZEL_ERROR(nullptr, g_emptyString, message) : nullptr; }
};

TEST(CThreadThreads, SignalsWakeTheBodyAndStopJoinsIt) {
  CountingThread thread(CString("counter"));
  // A signal given before the body waits is not lost.
  thread.signal();
  ASSERT_EQ(thread.runThread(false), nullptr);
  EXPECT_TRUE(thread.isRunning());
  thread.waitForCount(1);
  thread.signal();
  thread.waitForCount(2);

  const pthread_t handle = thread.getHandle();
  EXPECT_EQ(nameText(getThreadName(handle)), "counter");
  thread.stopThread();
  EXPECT_FALSE(thread.isRunning());
  EXPECT_EQ(thread.nameSeen, "counter");
  EXPECT_EQ(nameText(getThreadName(handle)), "");
  EXPECT_EQ(thread.count, 2); // the stop wake-up is not counted

  // Runs again after a stop.
  ASSERT_EQ(thread.runThread(false), nullptr);
  thread.signal();
  thread.waitForCount(3);
}

TEST(CThreadThreads, RunningTwiceFailsAndChangesNothing) {
  CountingThread thread;
  ASSERT_EQ(thread.runThread(false), nullptr);
  CString message;
  ASSERT_TRUE(takeErrorText(thread.runThread(false), message, false));
  EXPECT_EQ(nameText(message), "Thread is already running.\n");
  EXPECT_TRUE(thread.isRunning());
  thread.signal();
  thread.waitForCount(1);
}

TEST(CThreadThreads, StopOfAFinishedBodyJoinsAtOnceAndNeverStartedIsLeftAlone) {
  ReturningThread never(nullptr);
  never.stopThread();
  EXPECT_FALSE(never.isRunning());

  ReturningThread done(nullptr);
  ASSERT_EQ(done.runThread(false), nullptr);
  EXPECT_TRUE(done.isRunning()); // stays set after the body returns
  done.stopThread();
  EXPECT_FALSE(done.isRunning());
}

TEST(CThreadThreads, UnnamedThreadHasNoName) {
  CountingThread thread;
  ASSERT_EQ(thread.runThread(false), nullptr);
  EXPECT_EQ(nameText(getThreadName(thread.getHandle())), "");
  thread.stopThread();
  EXPECT_EQ(thread.nameSeen, "");
}

TEST(CThreadThreads, ErrorOfABodyIsPrintedToTheLog) {
  test::ConsoleCapture capture;
  test::NoticeCapture notices;
  ReturningThread thread("@zelstr_Test_run_Failed Body failed.");
  ASSERT_EQ(thread.runThread(false), nullptr);
  thread.stopThread();
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Body failed.");
  // The sanitizer build reports the error's blocks if they were not freed.
}

TEST(CThreadThreads, RealtimeRequestRunsEvenWhenTheSystemRefusesIt) {
  CountingThread thread(CString("rt"));
  ASSERT_EQ(thread.runThread(true), nullptr);
  thread.signal();
  thread.waitForCount(1);
  std::lock_guard lock(thread.mutex);
  if (thread.policy == SCHED_RR) {
    EXPECT_EQ(thread.priority, sched_get_priority_max(SCHED_RR));
  } else {
    EXPECT_EQ(thread.policy, SCHED_OTHER); // refused: an ordinary thread
  }
  EXPECT_EQ(thread.nameSeen, "rt");
}

} // namespace
} // namespace zel
