#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Core/CWorkerThreadPool.h"
#include "Support/ConsoleCapture.h"

namespace zel {
namespace {

using test::ConsoleCapture;

// Threads of this process, from the kernel's list.
int threadCount() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++n;
    closedir(dir);
  }
  return n;
}

bool threadListed(pid_t tid) { return access(("/proc/self/task/" + std::to_string(tid)).c_str(), F_OK) == 0; }

// The kernel wakes a joiner before it takes the joined thread off the
// process's thread list, so a join is seen there only a moment later: polls
// until the condition holds or a generous deadline passes.
template <typename Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// A job that fails with its message (or succeeds without one), optionally
// after every job of its barrier has arrived, and counts its runs and
// destruction.
struct JobLog {
  std::mutex mutex;
  std::condition_variable arrived;
  int arrivals = 0;
  std::atomic<int> runs{0};
  std::atomic<int> deleted{0};
  // The kernel ids of the threads that ran the jobs.
  std::set<pid_t> threads;

  std::set<pid_t> threadIds() {
    std::lock_guard lock(mutex);
    return threads;
  }
  bool allListed() {
    for (pid_t tid : threadIds())
      if (!threadListed(tid)) return false;
    return true;
  }
  bool noneListed() {
    for (pid_t tid : threadIds())
      if (threadListed(tid)) return false;
    return true;
  }
};

class TestJob : public CWorkerThread {
public:
  TestJob(JobLog& log, const char* message = nullptr, int barrier = 0)
      : log(log), message(message), barrier(barrier) {}
  ~TestJob() override { ++log.deleted; }

  [[nodiscard]] CError* run() override {
    {
      std::lock_guard lock(log.mutex);
      log.threads.insert(gettid());
    }
    ++log.runs;
    if (barrier > 0) {
      // Returns only when `barrier` jobs run at once.
      std::unique_lock lock(log.mutex);
      ++log.arrivals;
      log.arrived.notify_all();
      log.arrived.wait(lock, [&] { return log.arrivals >= barrier; });
    }
    return message ? ZEL_ERROR(nullptr, g_emptyString, message) : nullptr;
  }

  JobLog& log;
  const char* message;
  int barrier;
};

void startAll(CWorkerThreadPool& pool) {
  for (CPersistentThread* worker : pool.workers) worker->startJob();
}

// Spins until every job of the pool has returned, so that waitAll sees them
// all done.
void waitUntilIdle(CWorkerThreadPool& pool) {
  for (;;) {
    {
      CUnfairLockGuard guard(pool.lock);
      bool busy = false;
      for (CPersistentThread* worker : pool.workers) busy |= worker->busy != 0;
      if (!busy) return;
    }
    std::this_thread::yield();
  }
}

std::string firstLine(CError* error) {
  CString text;
  if (!takeErrorText(error, text, false)) return "(null)";
  return text.getText();
}

// Every test starts and ends with no idle worker, so that the threads its
// jobs run on are its own.
class CWorkerThreadPoolThreads : public testing::Test {
protected:
  void SetUp() override { CWorkerThreadPool::releaseIdleWorkers(); }
  void TearDown() override {
    CWorkerThreadPool::setWorkerLimit(0);
    CWorkerThreadPool::releaseIdleWorkers();
  }
};

TEST_F(CWorkerThreadPoolThreads, SecondPoolReusesTheWorkersInReverseReleaseOrder) {
  JobLog log;
  std::vector<CPersistentThread*> first;
  {
    CWorkerThreadPool pool;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(pool.submit(new TestJob(log, nullptr, 3)), nullptr);
    EXPECT_EQ(log.runs, 0); // bound, not running
    first.assign(pool.workers.begin(), pool.workers.end());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pool.workers[i]->job->worker, pool.workers[i]);
    startAll(pool); // the barrier needs all three at once
    EXPECT_EQ(pool.waitAll(true), nullptr);
  }
  EXPECT_EQ(log.deleted, 3);
  const std::set<pid_t> threads = log.threadIds();
  EXPECT_EQ(threads.size(), 3u);
  EXPECT_TRUE(log.allListed()); // idle, not stopped

  log.arrivals = 0;
  CWorkerThreadPool pool;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(pool.submit(new TestJob(log, nullptr, 3)), nullptr);
  EXPECT_EQ(std::vector<CPersistentThread*>(pool.workers.begin(), pool.workers.end()),
            (std::vector<CPersistentThread*>{first[2], first[1], first[0]}));
  startAll(pool);
  EXPECT_EQ(pool.waitAll(true), nullptr);
  EXPECT_EQ(log.runs, 6);
  EXPECT_EQ(log.threadIds(), threads); // no new thread
}

TEST_F(CWorkerThreadPoolThreads, WaitAllOnAnEmptyPoolReturnsAtOnce) {
  CWorkerThreadPool pool;
  EXPECT_EQ(pool.waitAll(true), nullptr);
  EXPECT_EQ(pool.waitAll(false), nullptr);
}

TEST_F(CWorkerThreadPoolThreads, WaitAllReturnsTheErrorsOneByOneInWorkerOrder) {
  JobLog log;
  CWorkerThreadPool pool;
  ASSERT_EQ(pool.submit(new TestJob(log)), nullptr);
  ASSERT_EQ(pool.submit(new TestJob(log, "first failed")), nullptr);
  ASSERT_EQ(pool.submit(new TestJob(log, "second failed")), nullptr);
  startAll(pool);
  waitUntilIdle(pool); // else a busy first failure is passed over for a later one
  CError* error = pool.waitAll(true);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->lines.count, 3); // message, raiser, waitAll's location
  EXPECT_EQ(firstLine(error), "first failed\n");
  EXPECT_EQ(firstLine(pool.waitAll(true)), "second failed\n");
  EXPECT_EQ(pool.waitAll(true), nullptr);
}

TEST_F(CWorkerThreadPoolThreads, WaitAllWithoutReportPrintsEachErrorOnce) {
  ConsoleCapture capture;
  JobLog log;
  {
    CWorkerThreadPool pool;
    ASSERT_EQ(pool.submit(new TestJob(log, "early")), nullptr);
    // Ends only once waitAll sleeps, so waitAll scans at least twice.
    struct LateJob : TestJob {
      using TestJob::TestJob;
      [[nodiscard]] CError* run() override {
        CWorkerThreadPool* pool = worker->pool;
        for (;;) {
          CUnfairLockGuard guard(pool->lock);
          if (pool->waiting) break;
        }
        return TestJob::run();
      }
    };
    ASSERT_EQ(pool.submit(new LateJob(log, "late")), nullptr);
    startAll(pool);
    EXPECT_EQ(pool.waitAll(false), nullptr);
    EXPECT_EQ(pool.waitAll(false), nullptr);
  } // releasing prints nothing more
  std::vector<std::string> messages;
  for (const std::string& line : capture.lines())
    if (line == "early" || line == "late") messages.push_back(line);
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, (std::vector<std::string>{"early", "late"}));
}

TEST_F(CWorkerThreadPoolThreads, JobThatNeverStartedIsNotReportedDone) {
  JobLog log;
  CWorkerThreadPool pool;
  ASSERT_EQ(pool.submit(new TestJob(log)), nullptr);
  ASSERT_EQ(pool.submit(new TestJob(log)), nullptr);
  pool.workers[0]->startJob();
  EXPECT_EQ(firstLine(pool.waitAll(true)), "Job was never started.\n");
  EXPECT_EQ(pool.waitAll(true), nullptr); // reported once
  EXPECT_EQ(log.runs, 1);

  // Started late, it runs and is waited for.
  pool.workers[1]->startJob();
  EXPECT_EQ(pool.waitAll(true), nullptr);
  EXPECT_EQ(log.runs, 2);
}

TEST_F(CWorkerThreadPoolThreads, PoolHoldsAtMostTheWorkerLimit) {
  EXPECT_EQ(CWorkerThreadPool::getWorkerLimit(), int32_t(sysconf(_SC_NPROCESSORS_ONLN)));
  CWorkerThreadPool::setWorkerLimit(2);
  EXPECT_EQ(CWorkerThreadPool::getWorkerLimit(), 2);

  JobLog log;
  CWorkerThreadPool pool;
  ASSERT_EQ(pool.submit(new TestJob(log)), nullptr);
  ASSERT_EQ(pool.submit(new TestJob(log)), nullptr);
  EXPECT_EQ(firstLine(pool.submit(new TestJob(log))), "Worker limit of 2 reached.\n");
  EXPECT_EQ(log.deleted, 1); // the refused job is not lost
  EXPECT_EQ(pool.workers.count, 2);
  startAll(pool);
  EXPECT_EQ(pool.waitAll(true), nullptr);
  EXPECT_EQ(log.runs, 2);
  EXPECT_EQ(log.threadIds().size(), 2u);
}

TEST_F(CWorkerThreadPoolThreads, ReleasingTheIdleWorkersJoinsTheirThreads) {
  JobLog log;
  {
    CWorkerThreadPool pool;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(pool.submit(new TestJob(log)), nullptr);
    startAll(pool);
  } // released without waiting first: the destructor waits
  EXPECT_EQ(log.runs, 4);
  EXPECT_EQ(log.threadIds().size(), 4u);
  EXPECT_TRUE(log.allListed());
  CWorkerThreadPool::releaseIdleWorkers();
  EXPECT_TRUE(eventually([&] { return log.noneListed(); }));
}

// Destroyed after the worker pool's exit-time release (made at priority 110)
// and before the memory pools release their chunks: at that point of an exit
// only the exiting thread may be left.
struct ExitThreadCheck {
  bool armed = false;
  ~ExitThreadCheck() {
    if (armed && !eventually([] { return threadCount() == 1; })) _exit(3);
  }
};
__attribute__((init_priority(105))) ExitThreadCheck g_exitThreadCheck;

TEST(CWorkerThreadPoolDeathTest, ExitJoinsTheIdleWorkers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        JobLog log;
        {
          CWorkerThreadPool pool;
          for (int i = 0; i < 2; ++i)
            if (pool.submit(new TestJob(log))) std::exit(5);
          startAll(pool);
        }
        g_exitThreadCheck.armed = threadCount() == 3;
        std::exit(g_exitThreadCheck.armed ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace zel
