// The audio-path probe, a test program of its own: it interposes the
// malloc family and the pthread mutex-lock and condition-wait calls and
// counts those the render thread makes inside each piece's audio path, from
// taking the change queue to the last release, and inside the plug-in
// wrapper's whole block. After a warm-up with one change of each kind, every
// case of the product graph's benchmark, and blocks with and without host
// automation, with and without an editor's client listening, must count
// zero. The sanitizers interpose the same calls, so the program is
// built only without them.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "Other/CParamInterfaceMessage.h"
#include "Other/CParamMessageWriter.h"
#include "Other/ParamInterfaceRequests.h"
#include "Platform/CFloatModeGuard.h"
#include "Support/AudioDataSet.h"
#include "Support/GraphScenario.h"
#include "Support/MallocCounter.h"
#include "Support/PluginInstance.h"
#include "Support/ProductWrapper.h"
#include "Support/ReferenceCrossover.h"
#include "Support/RenderHarness.h"

namespace {

using zel::test::g_countedAllocations;
using zel::test::t_countAllocations;

thread_local bool t_probing = false;
std::atomic<uint64_t> g_locks{0}, g_waits{0};

using MutexLock = int (*)(pthread_mutex_t*);
using MutexTimedLock = int (*)(pthread_mutex_t*, const timespec*);
using MutexClockLock = int (*)(pthread_mutex_t*, clockid_t, const timespec*);
using CondWait = int (*)(pthread_cond_t*, pthread_mutex_t*);
using CondTimedWait = int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*);
using CondClockWait = int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*);

// The real calls, looked up before main while only this thread runs.
struct RealCalls {
  MutexLock lock;
  MutexTimedLock timedLock;
  MutexClockLock clockLock;
  CondWait wait;
  CondTimedWait timedWait;
  CondClockWait clockWait;
};
RealCalls g_real;

__attribute__((constructor)) void findRealCalls() {
  g_real.lock = reinterpret_cast<MutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  g_real.timedLock = reinterpret_cast<MutexTimedLock>(dlsym(RTLD_NEXT, "pthread_mutex_timedlock"));
  g_real.clockLock = reinterpret_cast<MutexClockLock>(dlsym(RTLD_NEXT, "pthread_mutex_clocklock"));
  g_real.wait = reinterpret_cast<CondWait>(dlvsym(RTLD_NEXT, "pthread_cond_wait", "GLIBC_2.3.2"));
  g_real.timedWait = reinterpret_cast<CondTimedWait>(dlvsym(RTLD_NEXT, "pthread_cond_timedwait", "GLIBC_2.3.2"));
  g_real.clockWait = reinterpret_cast<CondClockWait>(dlsym(RTLD_NEXT, "pthread_cond_clockwait"));
  if (!g_real.lock || !g_real.timedLock || !g_real.clockLock || !g_real.wait || !g_real.timedWait ||
      !g_real.clockWait)
    std::abort();
}

} // namespace

extern "C" {
int pthread_mutex_lock(pthread_mutex_t* m) {
  if (t_probing) g_locks.fetch_add(1, std::memory_order_relaxed);
  return g_real.lock(m);
}
int pthread_mutex_timedlock(pthread_mutex_t* m, const timespec* t) {
  if (t_probing) g_locks.fetch_add(1, std::memory_order_relaxed);
  return g_real.timedLock(m, t);
}
int pthread_mutex_clocklock(pthread_mutex_t* m, clockid_t clock, const timespec* t) {
  if (t_probing) g_locks.fetch_add(1, std::memory_order_relaxed);
  return g_real.clockLock(m, clock, t);
}
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
  if (t_probing) g_waits.fetch_add(1, std::memory_order_relaxed);
  return g_real.wait(c, m);
}
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const timespec* t) {
  if (t_probing) g_waits.fetch_add(1, std::memory_order_relaxed);
  return g_real.timedWait(c, m, t);
}
int pthread_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const timespec* t) {
  if (t_probing) g_waits.fetch_add(1, std::memory_order_relaxed);
  return g_real.clockWait(c, m, clock, t);
}
}

namespace zel {
namespace {

using test::GraphScenario;

struct Counts {
  uint64_t allocations = 0, locks = 0, waits = 0;
  bool operator==(const Counts&) const = default;
  Counts& operator+=(const Counts& other) {
    allocations += other.allocations;
    locks += other.locks;
    waits += other.waits;
    return *this;
  }
};

// A block's host buffers per channel, the input constant.
struct HostBuffers {
  HostBuffers(int32_t channels, int32_t length) : inData(channels, std::vector<double>(length, 0.25)), outData(inData) {
    for (int32_t c = 0; c < channels; ++c) {
      in.push_back(inData[c].data());
      out.push_back(outData[c].data());
    }
  }
  std::vector<std::vector<double>> inData, outData;
  std::vector<const void*> in;
  std::vector<void*> out;
};

std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << c.allocations << " allocations, " << c.locks << " mutex locks, " << c.waits << " waits";
}

// What the calling thread did of the three while probing.
template <class Work>
Counts probe(Work work) {
  const Counts before{g_countedAllocations.load(), g_locks.load(), g_waits.load()};
  t_probing = t_countAllocations = true;
  work();
  t_probing = t_countAllocations = false;
  return {g_countedAllocations.load() - before.allocations, g_locks.load() - before.locks,
          g_waits.load() - before.waits};
}

TEST(AudioPathProbe, SeesAllocationsLocksAndWaits) {
  std::mutex m;
  std::condition_variable ready;
  const Counts counts = probe([&] {
    std::free(std::malloc(64));
    std::unique_lock<std::mutex> lock(m);
    ready.wait_for(lock, std::chrono::nanoseconds(1));
  });
  EXPECT_EQ(counts.allocations, 2u);
  EXPECT_GE(counts.locks, 1u);
  EXPECT_EQ(counts.waits, 1u);
}

// Pieces of the case's scenario; only the pieces' audio paths are probed,
// the parameter writes between them are not.
Counts runScenario(test::RenderHarness& h, const GraphScenario& scenario, test::ReferenceCrossover::Settings& s,
                   uint64_t pieces, uint64_t& k) {
  Counts total;
  CFloatModeGuard guard;
  for (uint64_t end = k + pieces; k < end; ++k) {
    if (scenario.step(k, s)) scenario.write(h, s);
    total += probe([&] { h.renderPiece(nullptr, nullptr, scenario.piece); });
  }
  return total;
}

TEST(AudioPathProbe, EveryBenchmarkCaseCountsZeroAfterWarmUp) {
  test::ProductSharedData data;
  // The scenarios with 8 channels; steady pieces of 32, 64 and 512 samples
  // (longer blocks run in pieces of 512) with 2, 6 and 8.
  std::vector<std::pair<uint32_t, GraphScenario>> cases;
  for (const GraphScenario& scenario : GraphScenario::all()) cases.emplace_back(GraphScenario::kChannels, scenario);
  for (uint32_t channels : {2u, 6u, 8u})
    for (uint32_t piece : {32u, 64u, 512u})
      for (int32_t type : {1, 2, 6})
        if (channels != GraphScenario::kChannels || piece == 64)
          cases.emplace_back(channels, GraphScenario{piece, type, GraphScenario::kSteady});
  for (const auto& [channels, scenario] : cases) {
    SCOPED_TRACE(std::to_string(channels) + " channels, " + scenario.name());
    test::RenderHarness h;
    ASSERT_EQ(h.build(channels, GraphScenario::kRate), "");
    h.set("modQXRMod.xo-type", scenario.type);
    test::ReferenceCrossover::Settings s;
    const uint64_t second = uint64_t(GraphScenario::kRate) / scenario.piece;
    uint64_t k = 0;
    // Warm-up: one crossover change and one channel-mode change, each
    // rendered past its fade.
    const GraphScenario freq{scenario.piece, scenario.type, GraphScenario::kFreqEveryPiece};
    const GraphScenario mode{scenario.piece, scenario.type, GraphScenario::kModeEvery20ms};
    runScenario(h, scenario, s, second / 10, k);
    runScenario(h, freq, s, 1, k);
    runScenario(h, scenario, s, second / 10, k);
    for (uint64_t t = 0; t < 2; ++t) {
      while (!mode.step(k, s)) runScenario(h, scenario, s, 1, k);
      mode.write(h, s);
      runScenario(h, scenario, s, second / 10, k);
    }
    EXPECT_EQ(runScenario(h, scenario, s, second, k), Counts{});
  }
}

// The wrapper's whole block: events, exchanges, import, graph, export.
// Blocks of 512 samples, each with 32 automation points of every
// host-exposed parameter or none; a second of warm-up, then a second probed.
// With automation, also with the instance's state restored before every
// block: the restore leaves one channel's mode, so the automation of the
// last one, due first, fills the others again each block, a change the
// host made and that nothing reports back.
TEST(AudioPathProbe, ProcessBlockCountsZeroAfterWarmUp) {
  test::ProductSharedData data;
  constexpr int32_t kChannels = 8, kBlock = 512;
  for (const auto& [points, restoring] : {std::pair{0, false}, std::pair{32, false}, std::pair{32, true}}) {
    SCOPED_TRACE(std::to_string(points) + (restoring ? " points, restoring" : " points"));
    test::ProductWrapper w;
    ASSERT_EQ(w.start(kChannels, GraphScenario::kRate), "");
    CWriteSeqBuffer saved;
    ASSERT_EQ(w.saveState(saved), nullptr);
    CByteBuffer state;
    saved.takeData(state);
    HostBuffers buffers(kChannels, kBlock);
    const uint64_t second = uint64_t(GraphScenario::kRate) / kBlock;
    Counts total;
    size_t reports = 0;
    for (uint64_t k = 0; k < 2 * second; ++k) {
      if (restoring) {
        CMemoryReader in(state.getData(), int32_t(state.getSize()));
        ASSERT_EQ(w.loadState(in), nullptr);
      }
      // The host takes what was reported so far, the restore's changes too.
      w.takeCalls();
      // The last channel's mode first, so that its write fills the gap.
      if (restoring) w.addEvent(0, 15, k % 2 ? 0.25 : 0.75);
      w.addAutomation(kBlock, points, k);
      const Counts c = probe([&] { w.processBlock(buffers.in.data(), buffers.out.data(), kBlock); });
      for (const test::WrapperTestFace::Call& call : w.takeCalls()) reports += call.kind == call.kValue;
      if (k < second) continue;
      total += c;
    }
    EXPECT_EQ(total, Counts{});
    EXPECT_EQ(reports, 0u) << "the host's automation reported back to it";
  }
}

// The whole plug-in through its VST3 process call, as its benchmark runs
// it: stereo, 5.1 and 7.1 busses, blocks of 32 to 4,096 samples; a second
// of warm-up with one crossover change, then a second probed.
TEST(AudioPathProbe, VST3ProcessCountsZeroAfterWarmUp) {
  test::ProductSharedData data;
  for (uint32_t channels : {2u, 6u, 8u})
    for (uint32_t block : {32u, 64u, 512u, 4096u}) {
      SCOPED_TRACE(std::to_string(channels) + " channels, blocks of " + std::to_string(block));
      test::PluginInstance instance;
      ASSERT_EQ(instance.start(channels, block, 6), "");
      HostBuffers buffers{int32_t(channels), int32_t(block)};
      const auto* in = reinterpret_cast<const double* const*>(buffers.in.data());
      auto* out = reinterpret_cast<double* const*>(buffers.out.data());
      const uint64_t second = std::max<uint64_t>(1, uint64_t(GraphScenario::kRate) / block);
      Counts total;
      for (uint64_t k = 0; k < 2 * second; ++k) {
        if (k == second / 4) instance.set("modQXRMod.xo-freq", 120.0);
        const Counts c = probe([&] { instance.process(in, out, block); });
        if (k >= second) total += c;
      }
      EXPECT_EQ(total, Counts{});
      EXPECT_NE(buffers.outData[0].back(), 0.25) << "the blocks were not processed";
    }
}

// Takes the client's waiting messages: "update-param" only, one for each
// listener n (id n + 1 of params[n]), whose values are its parameter's
// values now.
void expectLatestValues(CParamInterfaceBaseConnector& connector, int32_t client,
                        const CArray<CAudioExtParam*>& params) {
  std::vector<int32_t> seen(size_t(params.count), 0);
  CByteBuffer message;
  while (connector.popMessage(client, message)) {
    const uint8_t* bytes = message.getData();
    uint32_t length = 0, head[8];
    int32_t listenerId = 0;
    ASSERT_GE(message.getSize(), 4u);
    std::memcpy(&length, bytes, 4);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 4, length), "update-param");
    size_t at = 4 + length;
    ASSERT_GE(message.getSize(), at + 4 + sizeof(head));
    std::memcpy(&listenerId, bytes + at, 4);
    std::memcpy(head, bytes + at + 4, sizeof(head));
    at += 4 + sizeof(head);
    const int32_t n = listenerId - CParamInterfaceMessage::makeId(client, 1);
    ASSERT_TRUE(n >= 0 && n < params.count) << listenerId;
    ++seen[size_t(n)];
    const CAudioParamStorage& values = params[n]->getParam()->getValues();
    const int32_t group = int32_t(head[0]), first = int32_t(head[1]), count = int32_t(head[2]);
    const int32_t size = values.format.elementSize;
    ASSERT_EQ(head[5], 0u) << "float values";
    ASSERT_LE(first + count, values.getElementCount(group));
    ASSERT_EQ(message.getSize(), at + sizeof(double) * size_t(count) * size_t(size));
    std::vector<double> sent(size_t(count) * size_t(size));
    std::memcpy(sent.data(), bytes + at, sizeof(double) * sent.size());
    const double* now = values.getGroupValues(group) + int64_t(first) * size;
    EXPECT_EQ(sent, std::vector<double>(now, now + sent.size())) << "listener " << n;
  }
  EXPECT_EQ(seen, std::vector<int32_t>(size_t(params.count), 1));
}

// An editor open: a client listens to every host-exposed parameter, so each
// block's automation sends its listeners' updates through the base
// connector's queue for that client. The client takes what waits between
// blocks, or for a while takes nothing, as a busy user-interface thread.
TEST(AudioPathProbe, AListeningClientCountsZeroAfterWarmUp) {
  test::ProductSharedData data;
  constexpr int32_t kChannels = 8, kBlock = 512;
  const uint64_t second = uint64_t(GraphScenario::kRate) / kBlock;
  test::ProductWrapper w;
  ASSERT_EQ(w.start(kChannels, GraphScenario::kRate), "");
  auto* connector = dynamic_cast<CParamInterfaceBaseConnectorUni*>(
      w.getInstanceRoot()->findObject(CString("plugin.interface-base-connector")));
  ASSERT_NE(connector, nullptr);
  int32_t client = -1;
  ASSERT_EQ(connector->registerClient(nullptr, client), nullptr);
  const CArray<CAudioExtParam*>& params = w.getExtParamList()->getParams();
  for (int32_t p = 0; p < params.count; ++p) {
    CParamRequestListenParam listen;
    listen.fullName = params[p]->getParam()->getFullName();
    listen.listenerId = CParamInterfaceMessage::makeId(client, p + 1);
    CByteBuffer request;
    writeParamMessage(listen, request);
    CMemoryReader in(request.getData(), int32_t(request.getSize()));
    ASSERT_EQ(connector->processClientData(in), nullptr);
  }
  HostBuffers buffers(kChannels, kBlock);
  CByteBuffer message;
  // A second taking every block (warm-up), a second likewise, two seconds
  // taking nothing, a second taking every block again.
  Counts total;
  int32_t taken = 0, mostWaiting = 0;
  for (uint64_t k = 0; k < 5 * second; ++k) {
    if (k == 4 * second) {
      SCOPED_TRACE("after two seconds not taken");
      expectLatestValues(*connector, client, params);
    }
    if (k < 2 * second || k >= 4 * second) {
      while (connector->popMessage(client, message)) ++taken;
    }
    w.addAutomation(kBlock, 32, k);
    const Counts c = probe([&] { w.processBlock(buffers.in.data(), buffers.out.data(), kBlock); });
    mostWaiting = std::max(mostWaiting, connector->getQueuedCount(client));
    if (k >= second) total += c;
  }
  EXPECT_EQ(total, Counts{});
  EXPECT_GT(taken, 0) << "no update reached the client";
  EXPECT_LE(mostWaiting, params.count) << "more updates wait than the client listens to";
  connector->unregisterClient(client);
}

// Another thread in the middle of an update of the collector's listeners
// (its notifier held): blocks with automation, a host value written from the
// block and the oversampling change it brings make no lock or wait call; the
// listeners' updates stay pending.
TEST(AudioPathProbe, ABusyNotifierIsNeverWaitedFor) {
  test::ProductSharedData data;
  constexpr int32_t kChannels = 8, kBlock = 512;
  test::ProductWrapper w;
  ASSERT_EQ(w.start(kChannels, GraphScenario::kRate), "");
  HostBuffers buffers(kChannels, kBlock);
  const uint64_t second = uint64_t(GraphScenario::kRate) / kBlock;
  auto block = [&](uint64_t k) {
    w.trySetOfflineMode(k % 2 != 0);
    w.addAutomation(kBlock, 32, k);
    w.processBlock(buffers.in.data(), buffers.out.data(), kBlock);
  };
  for (uint64_t k = 0; k < second; ++k) block(k);

  CAudioParamCollector* collector = w.getCollector();
  // Let go when the blocks are done, or at once when the render thread makes
  // a lock call: the test then fails instead of waiting for ever.
  std::atomic<bool> held{false}, done{false};
  const uint64_t locksBefore = g_locks.load();
  std::thread holder([&] {
    EXPECT_TRUE(collector->tryHoldNotify());
    held.store(true);
    while (!done.load() && g_locks.load() == locksBefore) std::this_thread::yield();
    collector->releaseNotify();
  });
  while (!held.load()) std::this_thread::yield();
  Counts total;
  for (uint64_t k = second; k < 2 * second; ++k) {
    total += probe([&] { block(k); });
  }
  done.store(true);
  holder.join();
  EXPECT_EQ(total, Counts{});
}

} // namespace
} // namespace zel
