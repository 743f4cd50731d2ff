// The plug-in wrapper across threads: an instance that goes ends only idle
// workers, so another instance's running job is left alone.

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "Core/CWorkerThreadPool.h"
#include "Support/WrapperDataSets.h"

namespace zel {
namespace {

// Signals that it runs, then waits for the gate.
class GatedJob : public CWorkerThread {
public:
  GatedJob(std::promise<void>& started, std::shared_future<void> gate) : m_started(started), m_gate(gate) {}
  [[nodiscard]] CError* run() override {
    m_started.set_value();
    m_gate.wait();
    finished = true;
    return nullptr;
  }
  bool finished = false;

private:
  std::promise<void>& m_started;
  std::shared_future<void> m_gate;
};

TEST(CAudioWrapperThreads, ReleasingOneInstanceLeavesAnotherInstancesWorkersRunning) {
  test::WrapperShared shared;
  auto first = std::make_unique<test::OpenFace>();
  test::OpenFace second;
  ASSERT_EQ(first->initLines(), "");
  ASSERT_EQ(second.initLines(), "");

  // A job of the second instance's side, busy while the first goes.
  std::promise<void> started, gate;
  CWorkerThreadPool pool;
  auto* job = new GatedJob(started, gate.get_future().share());
  ASSERT_EQ(pool.submit(job), nullptr);
  for (CPersistentThread* worker : pool.workers) worker->startJob();
  started.get_future().wait();
  first.reset();
  gate.set_value();
  EXPECT_EQ(pool.waitAll(true), nullptr);
  EXPECT_TRUE(job->finished);
}

} // namespace
} // namespace zel
