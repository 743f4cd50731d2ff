/*
 * Drives a plug-in instance through a seeded random sequence of legal host calls and reports the
 * first failure. The main thread draws a step, runs it, ticks the loop's timers, then checks what
 * must hold. Blocks are either steps themselves or run on a worker thread, which reads the shared
 * audio state under gate. The gate keeps blocks apart from steps that must not overlap them; the
 * host lock, held inside call(), exposes handler calls made from within a host call. Where a step
 * needs both, gate comes first.
 */
#include "RandomHost.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "HostInstance.h"

namespace host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The values index kWeights and the names in run(), so a new step needs an entry at the same
// position in both.
enum EStep {
  kReinitialize,
  kArrange,
  kSetUp,
  kActivate,
  kSwitchProcessing,
  kProcess,
  kRestoreSaved,
  kRestoreCut,
  kRestoreEdited,
  kSetParam,
  kSelectProgram,
  kTexts,
  kQueries,
  kStepCount
};

// How often each step is drawn, when it is legal.
constexpr int32_t kWeights[kStepCount] = {1, 3, 3, 4, 4, 12, 3, 2, 3, 8, 3, 4, 3};

// kArrange draws an index from 0 to 6, so its range must follow the length of this table. The
// sixth entry has ten speakers, more than the 8 readArrangements() accepts, so a plug-in that took
// it would fail the run.
const SpeakerArrangement kArrangements[] = {SpeakerArr::kMono,    SpeakerArr::kStereo,   SpeakerArr::k30Music,
                                            SpeakerArr::k51,      SpeakerArr::k71Music,  SpeakerArr::k71Music | SpeakerArr::kStereoTR,
                                            SpeakerArr::kEmpty};

// Each speaker is one bit, and arr &= arr - 1 clears the lowest one set, so the loop turns once
// per speaker: stereo, binary 11, becomes 10, then 0, and gives 2. An empty arrangement gives 0.
int32_t speakers(SpeakerArrangement arr) {
  int32_t n = 0;
  for (; arr; arr &= arr - 1) ++n;
  return n;
}

std::u16string text(const String128 field) { return fieldText(field, 128); }

} // namespace

// The generator, the saved states and the program count belong to the main thread; the audio
// thread draws from a generator of its own.
struct CRandomHost::SImpl {
  // What the audio side of the host knows; guarded by gate.
  struct SAudio {
    // Only the main thread changes these fields, which is why legal() and draw() may read them
    // without gate. Its changes while the worker runs are made inside gated().
    bool active = false;
    bool processing = false;
    // Blocks use this format until the first kSetUp step replaces it.
    ProcessSetup setup{kRealtime, kSample32, 1024, 48000.0};
    // Both counts are replaced by readArrangements() before the first block can run.
    int32_t inChannels = 8;
    int32_t outChannels = 8;
  };

  uint32_t seed;
  bool audioThread;
  std::mt19937 rng;
  IPtr<CRunLoop> loop = make<CRunLoop>();
  SInstance instance;
  // Taken where the object is constructed, so run() must be called on that same thread or its
  // handler calls would count as strays.
  std::thread::id mainThread = std::this_thread::get_id();
  bool initialised = false;
  int32_t programCount = 1;
  // At most eight states, oldest first. They outlive a reinitialize, so an older state can be
  // restored into a freshly initialized component.
  std::vector<std::vector<uint8_t>> saved;

  std::mutex gate;
  // Gated calls waiting for gate: the audio loop steps aside for them, since a
  // mutex gives no turn to its waiters and a free core relocks at once.
  std::atomic<int> gatedWaiting{0};
  std::condition_variable wake;
  SAudio audio;
  std::atomic<bool> stop{false};
  std::thread audioWorker;

  std::mutex failureMutex;
  std::string failure;
  // Read by the audio thread when it fails.
  std::atomic<int32_t> step{-1};
  // Points at string literals only, so the audio thread can read the text without a lock.
  std::atomic<const char*> stepName{"create"};

  SImpl(uint32_t s, bool thread) : seed(s), audioThread(thread), rng(s) {}

  // Keeps the first failure only, since later ones may just follow from it. The mutex is needed
  // because a block on the audio thread can fail while the main thread does.
  void fail(const std::string& what) {
    std::lock_guard<std::mutex> lock(failureMutex);
    if (failure.empty())
      failure = "seed " + std::to_string(seed) + ", step " + std::to_string(step.load()) + " (" + stepName.load() +
                "): " + what;
  }
  bool failed() {
    std::lock_guard<std::mutex> lock(failureMutex);
    return !failure.empty();
  }
  void expect(bool ok, const std::string& what) {
    if (!ok) fail(what);
  }

  // Every call into the plug-in from the main thread holds the host's lock.
  template <class F> auto call(F&& f) {
    // The lock is not recursive: a call() inside another call() would spin forever. Keep f down to
    // the plug-in calls themselves.
    std::lock_guard<CHostLock> lock(instance.hostLock);
    return f();
  }

  int32_t pick(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); }
  double unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); }

  std::vector<uint8_t> getState() {
    auto stream = make<CMemoryStream>();
    expect(call([&] { return instance.component->getState(stream); }) == kResultOk, "getState failed");
    return stream->bytes();
  }
  tresult setState(const std::vector<uint8_t>& bytes) {
    auto stream = make<CMemoryStream>(bytes);
    return call([&] { return instance.component->setState(stream); });
  }

  // --- blocks, on whichever thread runs them; the caller holds gate when
  // an audio thread runs them.
  void processBlock(std::mt19937& r) {
    // One copy serves the whole block, so buffer sizes, channel counts and sample format agree
    // with each other.
    const SAudio a = audio;
    const bool sample64 = a.setup.symbolicSampleSize == kSample64;
    const int32_t max = std::max(a.setup.maxSamplesPerBlock, 1);
    const int32_t kind = std::uniform_int_distribution<int32_t>(0, 9)(r);
    // One block in ten is empty and one is longer than the agreed maximum: with 1024, kind 9 gives
    // 1025 to 2048 samples and kinds 1 to 8 give 1 to 1024. The plug-in must answer kResultOk to
    // all of them.
    const int32_t n = kind == 0 ? 0 : kind == 9 ? std::uniform_int_distribution<int32_t>(max + 1, 2 * max)(r)
                                                : std::uniform_int_distribution<int32_t>(1, max)(r);
    // At least one sample is allocated, so the channel pointers stay valid even when n is 0.
    const size_t len = size_t(std::max(n, 1));
    std::vector<std::vector<double>> in64(size_t(a.inChannels), std::vector<double>(len));
    // Outputs start as NaN, so a sample the plug-in never writes is caught by the finite check
    // below, just like a bad one it computes.
    std::vector<std::vector<double>> out64(size_t(a.outChannels),
                                           std::vector<double>(len, std::numeric_limits<double>::quiet_NaN()));
    std::vector<std::vector<float>> in32(size_t(a.inChannels), std::vector<float>(len));
    std::vector<std::vector<float>> out32(size_t(a.outChannels),
                                          std::vector<float>(len, std::numeric_limits<float>::quiet_NaN()));
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<void*> inPointers, outPointers;
    for (int32_t c = 0; c < a.inChannels; ++c) {
      for (size_t i = 0; i < len; ++i) {
        const double v = noise(r);
        in64[size_t(c)][i] = v;
        in32[size_t(c)][i] = float(v);
      }
      inPointers.push_back(sample64 ? static_cast<void*>(in64[size_t(c)].data())
                                    : static_cast<void*>(in32[size_t(c)].data()));
    }
    for (int32_t c = 0; c < a.outChannels; ++c)
      outPointers.push_back(sample64 ? static_cast<void*>(out64[size_t(c)].data())
                                     : static_cast<void*>(out32[size_t(c)].data()));
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = a.inChannels;
    // The 32 and 64 bit channel pointers share a union in AudioBusBuffers, so setting this member
    // serves both formats; symbolicSampleSize tells the plug-in which one it holds.
    inBus.channelBuffers32 = reinterpret_cast<Sample32**>(inPointers.data());
    outBus.numChannels = a.outChannels;
    outBus.channelBuffers32 = reinterpret_cast<Sample32**>(outPointers.data());

    auto changes = make<CParameterChanges>();
    const int32_t queues = std::uniform_int_distribution<int32_t>(0, 3)(r);
    for (int32_t q = 0; q < queues; ++q) {
      const int32_t pickId = std::uniform_int_distribution<int32_t>(0, 17)(r);
      // Draws 0 to 15 stand for themselves, 16 becomes 999, the id kSelectProgram sets, and 17
      // becomes 4000, an id no other step uses.
      const ParamID id = pickId < 16 ? ParamID(pickId) : pickId == 16 ? 999 : 4000;
      int32 index = 0;
      IParamValueQueue* queue = changes->addParameterData(id, index);
      std::vector<int32_t> offsets(size_t(std::uniform_int_distribution<int32_t>(1, 4)(r)));
      for (int32_t& o : offsets) o = std::uniform_int_distribution<int32_t>(0, std::max(n - 1, 0))(r);
      // Points of a queue must come in time order. Equal offsets may remain, and in an empty block
      // all of them are 0.
      std::sort(offsets.begin(), offsets.end());
      for (const int32_t o : offsets) queue->addPoint(o, std::uniform_real_distribution<double>(0.0, 1.0)(r), index);
    }

    ProcessData data;
    data.processMode = a.setup.processMode;
    data.symbolicSampleSize = a.setup.symbolicSampleSize;
    data.numSamples = n;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = queues ? changes.get() : nullptr;
    // Hosts flush parameters with calls of no samples, some without busses.
    if (n == 0 && std::uniform_int_distribution<int32_t>(0, 1)(r)) {
      data.numInputs = data.numOutputs = 0;
      data.inputs = data.outputs = nullptr;
    }
    expect(instance.processor->process(data) == kResultOk, "process failed");
    // Checks only the n samples asked for, so an empty block passes here whatever its buffers
    // hold.
    for (int32_t c = 0; c < a.outChannels; ++c)
      for (int32_t i = 0; i < n; ++i) {
        const double v = sample64 ? out64[size_t(c)][size_t(i)] : double(out32[size_t(c)][size_t(i)]);
        if (!std::isfinite(v)) {
          fail("output channel " + std::to_string(c) + " of " + std::to_string(a.outChannels) + " sample " +
               std::to_string(i) + " of " + std::to_string(n) + " is " + std::to_string(v));
          return;
        }
      }
  }

  // Holds gate for the whole of each block and gives it up only while waiting or between blocks.
  // It does not take the host lock, so a handler call made from here is caught by its thread
  // instead.
  void audioLoop() {
    // A generator must not be shared between threads; a seed derived from the same number keeps
    // this one's sequence repeatable.
    std::mt19937 r(seed ^ 0x9e3779b9u);
    std::unique_lock<std::mutex> lock(gate);
    while (!stop) {
      // Sleeps until the plug-in is both active and processing. gated() notifies after every
      // change, including the one that sets stop.
      wake.wait(lock, [&] { return stop || (audio.active && audio.processing); });
      if (stop) break;
      processBlock(r);
      // Let the main thread's gated calls in between blocks.
      lock.unlock();
      // Yields at least once, then until no gated call is waiting. The count falls only once the
      // caller owns gate, so the relock below then queues behind it.
      do
        std::this_thread::yield();
      while (gatedWaiting.load(std::memory_order_acquire) > 0 && !stop);
      lock.lock();
    }
  }

  // Runs f with no block in progress (and none starting) when an audio
  // thread runs.
  template <class F> void gated(F&& f) {
    if (!audioThread) {
      f();
      return;
    }
    // Raised before the lock is tried, so that the audio loop sees the waiter and holds back. gate
    // is not recursive, so gated calls must not nest.
    gatedWaiting.fetch_add(1, std::memory_order_acq_rel);
    std::lock_guard<std::mutex> lock(gate);
    gatedWaiting.fetch_sub(1, std::memory_order_acq_rel);
    f();
    wake.notify_all();
  }

  // --- the legal steps
  bool legal(EStep s) const {
    switch (s) {
    case kReinitialize:
    case kArrange:
    case kSetUp: return !audio.active;
    case kSwitchProcessing: return audio.active;
    case kProcess: return !audioThread && audio.active && audio.processing;
    case kRestoreCut: return !saved.empty();
    default: return true;
    }
  }

  // Picks a legal step in proportion to its weight. At the start, with nothing active or saved,
  // the legal weights add up to 35; k = 5 loses 1 for kReinitialize and 3 for kArrange, and the 1
  // left is below kSetUp's 3, so kSetUp is drawn. The steps that are legal at any time keep the
  // total above zero.
  EStep draw() {
    int32_t total = 0;
    for (int32_t s = 0; s < kStepCount; ++s) total += legal(EStep(s)) ? kWeights[s] : 0;
    int32_t k = pick(0, total - 1);
    for (int32_t s = 0; s < kStepCount; ++s) {
      if (!legal(EStep(s))) continue;
      if (k < kWeights[s]) return EStep(s);
      k -= kWeights[s];
    }
    return kQueries;
  }

  // Takes the channel counts from what the plug-in reports, not from what was asked of it, because
  // the next block's buffers are sized by them. The caller holds gate once the audio thread runs.
  void readArrangements() {
    SpeakerArrangement in = 0, out = 0;
    call([&] {
      instance.processor->getBusArrangement(kInput, 0, in);
      return instance.processor->getBusArrangement(kOutput, 0, out);
    });
    audio.inChannels = speakers(in);
    audio.outChannels = speakers(out);
    // The input needs at least one channel, but the output may have none. A query that leaves in
    // at 0 fails here too.
    expect(audio.inChannels >= 1 && audio.inChannels <= 8 && audio.outChannels <= 8,
           "arrangement beyond 8 channels");
  }

  void run(EStep s) {
    static const char* const names[kStepCount] = {"reinitialize",  "arrange",        "set up",       "activate",
                                                  "processing",    "process",        "restore saved", "restore cut",
                                                  "restore edited", "set parameter", "select program", "texts",
                                                  "queries"};
    stepName = names[s];
    switch (s) {
    case kReinitialize:
      gated([&] {
        call([&] { return instance.component->terminate(); });
        expect(call([&] { return instance.component->initialize(instance.context); }) == kResultOk,
               "initialize failed");
        expect(call([&] { return instance.controller->setComponentHandler(instance.handler); }) == kResultOk,
               "setComponentHandler failed");
        // Initialize may bring back other arrangements than the last ones agreed, so the counts
        // are read again before any block.
        readArrangements();
      });
      break;
    case kArrange: {
      SpeakerArrangement in = kArrangements[pick(0, 6)], out = kArrangements[pick(0, 6)];
      gated([&] {
        // The answer is ignored because a plug-in may refuse an arrangement; the counts read next
        // show what is in force either way.
        call([&] { return instance.processor->setBusArrangements(&in, 1, &out, 1); });
        readArrangements();
      });
      break;
    }
    case kSetUp: {
      const double rates[] = {22050, 44100, 48000, 96000, 192000};
      const int32 blocks[] = {32, 256, 1024, 4096};
      ProcessSetup setup{pick(0, 3) == 0 ? kOffline : kRealtime, pick(0, 1) ? kSample64 : kSample32,
                         blocks[pick(0, 3)], rates[pick(0, 4)]};
      gated([&] {
        expect(call([&] { return instance.processor->setupProcessing(setup); }) == kResultOk,
               "setupProcessing failed");
        // Stored under the same gate as the call, so no block runs with the old format after the
        // plug-in has the new one.
        audio.setup = setup;
      });
      break;
    }
    case kActivate:
      gated([&] {
        // Processing must stop before the component is deactivated. After activation it stays off
        // until a kSwitchProcessing step turns it on.
        if (audio.active && audio.processing) {
          call([&] { return instance.processor->setProcessing(false); });
          audio.processing = false;
        }
        expect(call([&] { return instance.component->setActive(!audio.active); }) == kResultOk, "setActive failed");
        audio.active = !audio.active;
      });
      break;
    case kSwitchProcessing:
      gated([&] {
        expect(call([&] { return instance.processor->setProcessing(!audio.processing); }) == kResultOk,
               "setProcessing failed");
        audio.processing = !audio.processing;
      });
      break;
    case kProcess:
      // These blocks run inside call(), so a handler call made while processing finds the host
      // lock taken and is counted as blocked.
      for (int32_t k = pick(1, 4); k > 0; --k) call([&] {
          processBlock(rng);
          return 0;
        });
      break;
    case kRestoreSaved: {
      // Saves first, so there is a state to choose from; with a ninth the oldest goes. The step is
      // not gated, so with an audio thread both state calls may overlap a block.
      saved.push_back(getState());
      if (saved.size() > 8) saved.erase(saved.begin());
      expect(setState(saved[size_t(pick(0, int32_t(saved.size()) - 1))]) == kResultOk, "a saved state refused");
      break;
    }
    case kRestoreCut:
      gated([&] {
        const std::vector<uint8_t>& whole = saved[size_t(pick(0, int32_t(saved.size()) - 1))];
        const std::vector<uint8_t> before = getState();
        // Keeps 0 to size - 1 bytes, so at least the last byte is missing: a state of 100 bytes is
        // cut to between 0 and 99.
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + pick(0, int32_t(whole.size()) - 1));
        expect(setState(cut) == kResultFalse, "a cut state taken");
        expect(getState() == before, "a refused state changed the state");
      });
      break;
    case kRestoreEdited:
      gated([&] {
        // Overwrites one to four bytes, perhaps the same one twice or with its old value, so the
        // plug-in may accept the result. Only a refusal has a rule: the state must be as before.
        // The gate keeps blocks from running between the two readings.
        std::vector<uint8_t> edited = saved.empty() ? getState() : saved[size_t(pick(0, int32_t(saved.size()) - 1))];
        for (int32_t k = pick(1, 4); k > 0 && !edited.empty(); --k)
          edited[size_t(pick(0, int32_t(edited.size()) - 1))] = uint8_t(pick(0, 255));
        const std::vector<uint8_t> before = getState();
        if (setState(edited) != kResultOk) expect(getState() == before, "a refused state changed the state");
      });
      break;
    case kSetParam: {
      const double specials[] = {0.0, 1.0, -0.5, 1.5, std::numeric_limits<double>::quiet_NaN()};
      const ParamID id = ParamID(pick(0, 15));
      // One value in five comes from the specials, out of range and NaN among them. The result is
      // not checked here; checkInvariants() then requires that a sample of parameters still reads
      // 0 to 1.
      const double v = pick(0, 4) == 0 ? specials[pick(0, 4)] : unit();
      call([&] { return instance.controller->setParamNormalized(id, v); });
      break;
    }
    case kSelectProgram: {
      const int32_t p = pick(0, programCount - 1);
      // With 5 programs, program 2 is 2 / 4 = 0.5. A single program uses 0, which avoids dividing
      // by zero. The value must read back exactly, as the comparison allows no tolerance.
      const double v = programCount > 1 ? double(p) / double(programCount - 1) : 0.0;
      expect(call([&] { return instance.controller->setParamNormalized(999, v); }) == kResultOk,
             "program refused");
      expect(call([&] { return instance.controller->getParamNormalized(999); }) == v, "program not selected");
      break;
    }
    case kTexts: {
      const ParamID id = ParamID(pick(0, 15));
      ParameterInfo info{};
      // The call takes an index, so this step relies on the first sixteen parameters having their
      // index as their id.
      expect(call([&] { return instance.controller->getParameterInfo(int32(id), info); }) == kResultOk,
             "no parameter info");
      // A stepped parameter gets a value exactly on a step: with a step count of 4, a draw of 3
      // gives 0.75.
      const double v = info.stepCount > 0 ? double(pick(0, info.stepCount)) / double(info.stepCount) : unit();
      String128 shown{}, again{};
      call([&] { return instance.controller->getParamStringByValue(id, v, shown); });
      // Starts outside the normalized range, so a parse that leaves it unset cannot pass for a
      // step.
      ParamValue back = -1;
      expect(call([&] { return instance.controller->getParamValueByString(id, shown, back); }) == kResultOk,
             "a shown text does not parse");
      call([&] { return instance.controller->getParamStringByValue(id, back, again); });
      // The text is compared and not the value, because text can round a continuous value. Only a
      // stepped parameter must return the very same number.
      expect(text(shown) == text(again), "a shown text does not read back");
      if (info.stepCount > 0) expect(back == v, "a step does not read back");
      break;
    }
    case kQueries: {
      ParameterInfo info{};
      String128 name{};
      BusInfo bus{};
      call([&] {
        // Indices run past both ends on purpose and the answers are ignored; the plug-in only has
        // to survive being asked.
        instance.controller->getParameterInfo(pick(-1, 18), info);
        instance.processor->getLatencySamples();
        instance.processor->getTailSamples();
        instance.units->getProgramName(999, pick(-1, programCount + 1), name);
        return instance.component->getBusInfo(kAudio, pick(0, 1) ? kInput : kOutput, pick(-1, 1), bus);
      });
      break;
    }
    case kStepCount: break;
    }
  }

  // What holds after every step.
  void checkInvariants() {
    // This count is never reset, so a blocked call is still seen here if it was made after the
    // previous check.
    expect(instance.handler->blockedCalls() == 0, "a handler call from inside a host call");
    for (const CComponentHandler::SCall& c : instance.handler->calls())
      expect(c.thread == mainThread, "a handler call off the main thread");
    instance.handler->clear();
    for (const ParamID id : {0u, 1u, 2u, 5u, 15u, 999u}) {
      const double v = call([&] { return instance.controller->getParamNormalized(id); });
      // NaN fails both comparisons, so it is reported as well.
      expect(v >= 0.0 && v <= 1.0, "parameter " + std::to_string(id) + " reads " + std::to_string(v));
    }
    // Gated so that no block runs between the two readings of the state, which must match byte for
    // byte.
    gated([&] {
      const std::vector<uint8_t> state = getState();
      expect(setState(state) == kResultOk, "the instance's own state refused");
      expect(getState() == state, "the state does not round-trip");
    });
  }
};

CRandomHost::CRandomHost(uint32_t seed, bool audioThread) : m(new SImpl(seed, audioThread)) {}

// run() has joined the worker by now; destroying a thread that is still joinable would end the
// process.
CRandomHost::~CRandomHost() { delete m; }

std::string CRandomHost::run(int32_t steps) {
  const std::string error = m->instance.create(m->loop);
  if (!error.empty()) return error;
  // Set only after create(), so handler calls made during creation are not tested against the
  // lock.
  m->instance.handler->setHostLock(&m->instance.hostLock);
  ProgramListInfo list{};
  if (m->instance.units->getProgramListInfo(0, list) == kResultOk) m->programCount = list.programCount;
  // No gate is needed yet, because the audio thread starts on the next line.
  m->readArrangements();
  if (m->audioThread) m->audioWorker = std::thread([this] { m->audioLoop(); });
  // A failure on either thread ends the loop at the next test, and the step number then stands in
  // the report.
  for (m->step = 0; m->step.load() < steps && !m->failed(); ++m->step) {
    m->run(m->draw());
    // The host's loop runs between its calls.
    m->loop->runTimers();
    m->checkInvariants();
  }
  m->stepName = "release";
  m->gated([&] {
    if (m->audio.processing) m->call([&] { return m->instance.processor->setProcessing(false); });
    if (m->audio.active) m->call([&] { return m->instance.component->setActive(false); });
    m->audio.processing = m->audio.active = false;
    // Set under gate, so the worker cannot miss the notification between testing stop and going to
    // sleep.
    m->stop = true;
  });
  // The worker must be gone before destroy(), or a block could run on an instance being taken
  // down.
  if (m->audioWorker.joinable()) m->audioWorker.join();
  m->call([&] {
    m->instance.destroy();
    return 0;
  });
  // A timer still registered after the instance is gone would be ticked here.
  m->loop->runTimers();
  std::lock_guard<std::mutex> lock(m->failureMutex);
  return m->failure;
}

// Each seed from 1 up gets a fresh host and instance. The first failure ends the series, and a
// failure found while stepping names its seed, so that sequence can be run again alone.
std::string CRandomHost::runSequences(uint32_t sequences, int32_t steps, bool audioThread) {
  for (uint32_t seed = 1; seed <= sequences; ++seed) {
    CRandomHost host(seed, audioThread);
    std::string failure = host.run(steps);
    if (!failure.empty()) return failure;
  }
  return {};
}

} // namespace host
