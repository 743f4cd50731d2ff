#pragma once
// Plain processes for tests of the process base and the graph: a leaf that
// produces a set output format and delivers constant or given samples, a
// container without behaviour of its own, and a buffer pool stocked with a
// fixed number of idle buffers, so that a test can tell at its end that
// every buffer went back once.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CTALVOBufferPool.h"
#include "Audio/CTALVOContext.h"
#include "Audio/Processes/CAudioProcessBase.h"

namespace zel::test {

// One channel of an output format: packed identifier (output * 16 +
// channel), tag and delay.
struct StubChannel {
  uint32_t packed;
  uint32_t tag = 0;
  uint32_t delay = 0;
};

class StubLeaf : public CAudioProcessBase {
public:
  explicit StubLeaf(const char* name = "stub");
  // Sets the output format and copies it into every output link.
  void setFormat(double rate, const std::vector<StubChannel>& channels);
  // Puts one new buffer per output channel into every output link (the
  // first link takes the buffer's reference, every further one adds one),
  // sample i of channel k being fill(k, i).
  void deliver(CTALVOBufferPool* pool, uint32_t length, const std::function<double(uint32_t, uint32_t)>& fill);

  void update() override;
  // gatherInputs, then onProcess, then releaseInputs.
  void process() override;

  CString name;
  int32_t updates = 0;
  int32_t formatChanges = 0;
  std::function<void(StubLeaf&)> onUpdate;
  std::function<void(StubLeaf&)> onProcess;
};

class StubContainer : public CAudioProcessBase {
public:
  explicit StubContainer(const char* name = "container");
  CString name;
};

// Pool 0 of a kernel context, stocked with `stock` idle buffers of each of
// the given sizes in bytes.
class StockedPool {
public:
  explicit StockedPool(std::initializer_list<int32_t> sizes = {512, 8192}, int32_t stock = 48);
  CTALVOBufferPool* get() const { return m_pool; }
  CTALVOContext* context() { return &m_context; }
  // Idle buffers of the size's class.
  int32_t idle(int32_t size) const;
  // Every stocked buffer idle again, each once and with count 1, and no
  // buffer beyond the stock.
  ::testing::AssertionResult allIdle() const;

private:
  CTALVOContext m_context;
  CTALVOBufferPool* m_pool;
  int32_t m_stock;
  std::vector<int32_t> m_classes;
};

} // namespace zel::test

namespace zel::test {

// Leaf processes made from data: "test:leaf" definitions make GraphLeaf
// processes; "test:node" definitions stand for nodes (their creator tag
// reads "audio:modNode" once they are initialised). A "test:leaf" with
// "fail-init" makes a process whose init fails. Every init and deletion of
// a GraphLeaf is logged as "init <name>" and "delete <name>" into graphLog
// while it is set.
void registerGraphTestTags();
extern std::vector<std::string>* graphLog;

// Passes its port-0 layout on as its output format (delays kept) and
// delivers, for every output channel, the sum of the first samples of all
// its input slots plus 1: a chain of n leaves fed with 0 gives n.
class GraphLeaf : public StubLeaf {
public:
  explicit GraphLeaf(bool failInit);
  ~GraphLeaf() override;
  [[nodiscard]] CError* init() override;
  void update() override;
  void process() override;

  bool failInit;
  // Per block: the (port, first sample) of every input slot.
  std::vector<std::pair<uint32_t, double>> lastInputs;
  int32_t blocks = 0;
};

} // namespace zel::test
