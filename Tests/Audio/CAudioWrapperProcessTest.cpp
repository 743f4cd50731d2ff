// The wrapper's block processing on the product's instance: how a host
// block is cut into pieces at its events and when the queued changes are
// taken, the host input in every sample format (with and without the
// anti-denormal noise), the host output in every format, the output against
// the offline render harness for any block size, and the processing switch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/CByteBuffer.h"
#include "Core/CObject.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "Support/AudioDataSet.h"
#include "Support/ProductWrapper.h"
#include "Support/RenderHarness.h"

namespace zel {
namespace {

using test::ProductWrapper;
using Piece = ProductWrapper::Piece;

constexpr int32_t kChannels = 8;
constexpr double kRate = 48000.0;

// Planar channels of float-exact samples in [-1, 1), the same every run.
struct Planar {
  Planar(int32_t channels, int32_t n, uint32_t seed) : data(channels, std::vector<double>(n)) {
    std::mt19937 random(seed);
    for (auto& c : data)
      for (double& v : c) v = double(int32_t(random() >> 8) - (1 << 23)) * 0x1p-23;
    for (auto& c : data) pointers.push_back(c.data());
  }
  std::vector<std::vector<double>> data;
  std::vector<double*> pointers;
};

class CAudioWrapperProcess : public testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(wrapper.start(kChannels, kRate), ""); }

  test::ProductSharedData data;
  ProductWrapper wrapper;
};

TEST_F(CAudioWrapperProcess, BlocksAreCutAtEventsAndExchangeAfterThem) {
  struct Case {
    const char* name;
    int32_t n;
    std::vector<int32_t> offsets;
    std::vector<Piece> pieces;
  };
  const Case cases[] = {
      {"events at 0, 100, 100, 700", 1000, {0, 100, 100, 700},
       {{0, 100, true}, {100, 512, true}, {612, 88, false}, {700, 300, true}}},
      {"no events", 1000, {}, {{0, 512, true}, {512, 488, false}}},
      {"unsorted", 1000, {700, 0, 100}, {{0, 100, true}, {100, 512, true}, {612, 88, false}, {700, 300, true}}},
      {"a negative offset counts as 0", 600, {-5, 300}, {{0, 300, true}, {300, 300, true}}},
      {"an offset past the block is dropped", 600, {600, 9999}, {{0, 512, true}, {512, 88, false}}},
      {"no samples", 0, {0, 10}, {}},
  };
  Planar in(kChannels, 1000, 1), out(kChannels, 1000, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Host indexes beyond the host-exposed list are applied as nothing.
    for (int32_t offset : c.offsets) wrapper.addEvent(offset, 100000, 0.5);
    wrapper.processBlock(reinterpret_cast<const void* const*>(in.pointers.data()),
                         reinterpret_cast<void* const*>(out.pointers.data()), c.n);
    Piece pieces[ProductWrapper::kMaxRecordedPieces];
    const int32_t count = wrapper.takePieces(pieces);
    ASSERT_EQ(size_t(count), c.pieces.size());
    for (int32_t i = 0; i < count; ++i) {
      EXPECT_EQ(pieces[i].offset, c.pieces[i].offset) << i;
      EXPECT_EQ(pieces[i].length, c.pieces[i].length) << i;
      EXPECT_EQ(pieces[i].exchanged, c.pieces[i].exchanged) << i;
    }
    EXPECT_EQ(wrapper.pendingEventCount(), 0);
  }
}

// Queues arrive one parameter after another: the block takes the events in
// offset order, and at one offset a parameter's values in the order they
// came, so its last value is the one that holds.
TEST_F(CAudioWrapperProcess, EventsOfManyQueuesApplyInOffsetOrderLastValueLast) {
  ASSERT_NE(wrapper.getExtParamList(), nullptr);
  const CArray<CAudioExtParam*>& params = wrapper.getExtParamList()->getParams();
  ASSERT_GE(params.count, 2);
  // Ends of the range, exact for any step count. Blocks short enough to
  // count their events by offset and longer ones that merge the queues;
  // an event past the block's end is never applied.
  const double values[] = {0.0, 1.0, 0.0, 1.0};
  for (int32_t block : {400, 5000}) {
    SCOPED_TRACE(block);
    for (int32_t p = 0; p < 2; ++p) {
      for (int32_t j = 0; j < 3; ++j) wrapper.addEvent(100 * j, p, p == 0 ? 0.0 : 1.0);
      for (double v : values) wrapper.addEvent(300, p, p == 0 ? v : 1.0 - v);
      wrapper.addEvent(block + 10 * p, 1 - p, 0.5);
    }
    wrapper.processBlock(nullptr, nullptr, block);
    Piece pieces[ProductWrapper::kMaxRecordedPieces];
    const int32_t count = wrapper.takePieces(pieces);
    ASSERT_EQ(count, 3 + (block - 300 + 511) / 512);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(pieces[i].offset, 100 * i);
    EXPECT_EQ(params[0]->getNormalizedValue(), 1.0);
    EXPECT_EQ(params[1]->getNormalizedValue(), 0.0);
  }
}

TEST_F(CAudioWrapperProcess, TheEventArrayKeepsItsCapacity) {
  for (int32_t i = 0; i < 100; ++i) wrapper.addEvent(i, 100000, 0.5);
  wrapper.processBlock(nullptr, nullptr, 200);
  const uint32_t capacity = wrapper.pendingEventCapacity();
  EXPECT_GE(capacity, 100u);
  EXPECT_EQ(wrapper.pendingEventCount(), 0);
  wrapper.processBlock(nullptr, nullptr, 200);
  EXPECT_EQ(wrapper.pendingEventCapacity(), capacity);
}

TEST_F(CAudioWrapperProcess, EveryBlockAdvancesTheClockAndSetsThePieceEnd) {
  CAudioEnv* env = wrapper.getAudioEnv();
  const double before = env->getClock();
  wrapper.processBlock(nullptr, nullptr, 1000);
  CUnfairLockGuard lock(env->getLock());
  EXPECT_DOUBLE_EQ(env->getClockLocked(), before + 1000 / kRate);
  EXPECT_DOUBLE_EQ(env->getPieceEndTimeLocked(), before + 512 / kRate);
}

// The import of piece [offset, offset + n) of two channels: what lands on
// the host input link in each sample format, with the noise off and on.
TEST_F(CAudioWrapperProcess, HostInputInEveryFormat) {
  constexpr int32_t kN = 37, kOffset = 5, kLength = kOffset + kN;
  Planar source(2, kLength, 3);
  std::vector<float> planar32[2], interleaved32(2 * kLength);
  std::vector<double> interleaved64(2 * kLength);
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t i = 0; i < kLength; ++i) {
      planar32[c].push_back(float(source.data[c][i]));
      interleaved32[i * 2 + c] = float(source.data[c][i]);
      interleaved64[i * 2 + c] = source.data[c][i];
    }
  const void* p64[2] = {source.data[0].data(), source.data[1].data()};
  const void* p32[2] = {planar32[0].data(), planar32[1].data()};
  const void* i64[1] = {interleaved64.data()};
  const void* i32[1] = {interleaved32.data()};
  const void* silent[2] = {nullptr, nullptr};
  struct Case {
    const char* name;
    const void* const* buffers;
    bool interleaved, sample64, silent;
  };
  const Case cases[] = {
      {"64-bit per channel", p64, false, true, false},  {"32-bit per channel", p32, false, false, false},
      {"64-bit interleaved", i64, true, true, false},   {"32-bit interleaved", i32, true, false, false},
      {"null channels", silent, false, true, true},     {"no pointers at all", nullptr, false, false, true},
  };
  for (bool noise : {false, true}) {
    wrapper.setAntiDenormalNoise(noise);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (noise ? ", noise" : ""));
      // The same generator, run beside it: channel 0's n samples, then channel 1's.
      CAntiDenormalNoise expectedNoise = wrapper.noise();
      std::vector<double> noiseSamples(2 * kN, 0.0);
      if (noise) fillAntiDenormalNoise(expectedNoise, noiseSamples.data(), 2 * kN);
      wrapper.importHostBuffers(c.buffers, kN, kOffset, c.interleaved, c.sample64, 0, 2);
      for (int32_t ch = 0; ch < 2; ++ch) {
        const double* b = wrapper.linkBuffer(ch);
        ASSERT_NE(b, nullptr);
        for (int32_t i = 0; i < kN; ++i) {
          const double base = c.silent ? 0.0 : source.data[ch][kOffset + i];
          // Per channel the noise runs channel by channel over ceil(n / 4)
          // steps; compare against the generator where it is exact.
          ASSERT_LE(std::fabs(b[i] - base), noise ? 0x1p-42 : 0.0) << ch << " " << i;
          if (!noise) {
            ASSERT_EQ(b[i], base);
          }
        }
      }
      wrapper.dropLinkBuffers();
    }
  }
}

// The noise on a null channel: the generator's own sequence, within
// +-2^-42; off, exact zeros.
TEST_F(CAudioWrapperProcess, SilentInputCarriesTheNoiseOrExactZeros) {
  constexpr int32_t kN = 512;
  const void* silent[1] = {nullptr};
  wrapper.setAntiDenormalNoise(true);
  CAntiDenormalNoise expectedState = wrapper.noise();
  std::vector<double> expected(kN);
  fillAntiDenormalNoise(expectedState, expected.data(), kN);
  wrapper.importHostBuffers(silent, kN, 0, false, false, 0, 1);
  const double* b = wrapper.linkBuffer(0);
  bool anyNonZero = false;
  for (int32_t i = 0; i < kN; ++i) {
    ASSERT_EQ(b[i], expected[i]) << i;
    ASSERT_LE(std::fabs(b[i]), 0x1p-42);
    anyNonZero |= b[i] != 0.0;
  }
  EXPECT_TRUE(anyNonZero);
  wrapper.dropLinkBuffers();
  wrapper.setAntiDenormalNoise(false);
  wrapper.importHostBuffers(silent, kN, 0, false, false, 0, 1);
  b = wrapper.linkBuffer(0);
  for (int32_t i = 0; i < kN; ++i) ASSERT_TRUE(b[i] == 0.0 && !std::signbit(b[i])) << i;
  wrapper.dropLinkBuffers();
}

// The product's output for the same input through the wrapper and through
// the offline harness, blocks of 1 to 4,096 samples cut into the same
// pieces on both sides.
TEST_F(CAudioWrapperProcess, OutputEqualsTheRenderHarnessForAnyBlockSize) {
  constexpr int32_t kLength = 8192;
  const Planar in(kChannels, kLength, 4);
  for (int32_t block : {1, 64, 512, 4096}) {
    SCOPED_TRACE(block);
    test::RenderHarness h;
    ASSERT_EQ(h.build(kChannels, kRate), "");
    Planar expected(kChannels, kLength, 5);
    std::vector<const double*> inPointers(in.pointers.begin(), in.pointers.end());
    h.render(inPointers.data(), expected.pointers.data(), kLength, uint32_t(std::min(block, 512)));

    ProductWrapper w;
    ASSERT_EQ(w.start(kChannels, kRate), "");
    Planar got(kChannels, kLength, 6);
    std::vector<const void*> inAt(kChannels);
    std::vector<void*> outAt(kChannels);
    for (int32_t done = 0; done < kLength; done += block) {
      for (int32_t c = 0; c < kChannels; ++c) {
        inAt[c] = in.data[c].data() + done;
        outAt[c] = got.data[c].data() + done;
      }
      w.processBlock(inAt.data(), outAt.data(), block);
    }
    for (int32_t c = 0; c < kChannels; ++c) {
      ASSERT_NE(expected.data[c][kLength - 1], 0.0) << c;
      ASSERT_EQ(std::memcmp(got.data[c].data(), expected.data[c].data(), kLength * sizeof(double)), 0) << c;
    }
  }
}

// Automated blocks of `block` samples against the same blocks cut by hand
// at their events, every part a host block of its own with its events at
// offset 0: pieces, parameter exchanges and fades fall at the same samples,
// so the bits are the same. Each of `params` alone (-1: all host-exposed
// parameters together), 1, 8 and 32 points a block, over blocks whose fades
// run on into the next.
struct AutomationEvent {
  int32_t offset, index;
  double value;
};

// Blocks of `block` samples with the given events each, run whole and cut
// at their events; the outputs must match bit for bit.
void expectBlocksEqualCutBlocks(int32_t block, const std::vector<std::vector<AutomationEvent>>& blocks, bool noise) {
  const int32_t kBlocks = int32_t(blocks.size());
  const int32_t kBlock = block;
  const Planar in(kChannels, kBlock * kBlocks, 10);
  ProductWrapper whole, cut;
  ASSERT_EQ(whole.start(kChannels, kRate), "");
  ASSERT_EQ(cut.start(kChannels, kRate), "");
  whole.setAntiDenormalNoise(noise);
  cut.setAntiDenormalNoise(noise);
  cut.noise() = whole.noise();
  Planar a(kChannels, kBlock * kBlocks, 11), b(kChannels, kBlock * kBlocks, 12);
  std::vector<const void*> inAt(kChannels);
  std::vector<void*> aAt(kChannels), bAt(kChannels);
  auto at = [&](int32_t from) {
    for (int32_t c = 0; c < kChannels; ++c) {
      inAt[c] = in.data[c].data() + from;
      aAt[c] = a.data[c].data() + from;
      bAt[c] = b.data[c].data() + from;
    }
  };
  for (int32_t k = 0; k < kBlocks; ++k) {
    std::vector<AutomationEvent> events = blocks[size_t(k)];
    for (const AutomationEvent& e : events) whole.addEvent(e.offset, e.index, e.value);
    at(k * kBlock);
    whole.processBlock(inAt.data(), aAt.data(), kBlock);
    std::stable_sort(events.begin(), events.end(),
                     [](const AutomationEvent& x, const AutomationEvent& y) { return x.offset < y.offset; });
    for (size_t i = 0, part = 0; part < size_t(kBlock);) {
      const int32_t from = int32_t(part);
      for (; i < events.size() && events[i].offset == from; ++i) cut.addEvent(0, events[i].index, events[i].value);
      const int32_t to = i < events.size() ? events[i].offset : kBlock;
      at(k * kBlock + from);
      cut.processBlock(inAt.data(), bAt.data(), to - from);
      part = size_t(to);
    }
  }
  for (int32_t c = 0; c < kChannels; ++c)
    ASSERT_EQ(std::memcmp(a.data[c].data(), b.data[c].data(), sizeof(double) * kBlock * kBlocks), 0) << c;
}

void expectAutomatedBlocksEqualCutBlocks(int32_t block, const std::vector<int32_t>& params, bool noise) {
  constexpr int32_t kBlocks = 3;
  for (int32_t only : params)
    for (int32_t points : {1, 8, 32}) {
      SCOPED_TRACE(testing::Message() << (only < 0 ? "all" : "parameter ") << only << ", " << points << " points");
      int32_t count = 0;
      {
        ProductWrapper probe;
        ASSERT_EQ(probe.start(kChannels, kRate), "");
        count = probe.getExtParamList()->getParams().count;
      }
      std::vector<std::vector<AutomationEvent>> blocks(kBlocks);
      for (int32_t k = 0; k < kBlocks; ++k)
        // Values going round eight steps of 0..1, as a host's ramps do.
        for (int32_t p = only < 0 ? 0 : only; p < (only < 0 ? count : only + 1); ++p)
          for (int32_t j = 0; j < points; ++j)
            blocks[size_t(k)].push_back({j * block / points, p, double((k * points + j + p) % 8) / 7.0});
      expectBlocksEqualCutBlocks(block, blocks, noise);
    }
}

TEST_F(CAudioWrapperProcess, AutomatedBlocksEqualTheBlocksCutAtTheirEvents) {
  ASSERT_NE(wrapper.getExtParamList(), nullptr);
  const int32_t params = wrapper.getExtParamList()->getParams().count;
  ASSERT_EQ(params, 16);
  std::vector<int32_t> each;
  for (int32_t only = -1; only < params; ++only) each.push_back(only);
  expectAutomatedBlocksEqualCutBlocks(1000, each, false);
}

// Short blocks with events inside run the graph once, the terminals that a
// change reaches going piece by piece: the continuous parameters (XOFreq,
// MixGain, LFEGain) alone, discrete ones alone (their changes start state
// fades) and every host-exposed parameter together, with the input's
// anti-denormal noise off and on (it is drawn piece by piece, channel after
// channel).
TEST_F(CAudioWrapperProcess, ShortAutomatedBlocksEqualTheBlocksCutAtTheirEvents) {
  for (bool noise : {false, true}) {
    SCOPED_TRACE(noise ? "noise" : "no noise");
    expectAutomatedBlocksEqualCutBlocks(480, {-1, 1, 2, 3, 4, 8}, noise);
  }
}

// Where changes fall against the fades they wait behind: the crossover's
// coefficient fade (1200 samples at this rate, from the first change) and
// the bass-management module's state fade (720 samples). Changes behind a
// running fade, a fade ending inside a block after a change, a change at
// the fade's last sample and right after it, changes after a fade that
// ended; parameters of both kinds changing at the same cuts, a cut
// elsewhere past the fade's end after a change that waited, and a change
// that does more (the steepness) at a cut after changes that queued.
TEST_F(CAudioWrapperProcess, ChangesWaitingBehindFadesGiveTheBitsOfTheBlocksCutAtThem) {
  struct Case {
    const char* name;
    std::vector<int32_t> params;
    std::vector<std::vector<int32_t>> offsets; // per block of 480
    int32_t other = -1;                         // a parameter changing at cuts of its own
    std::vector<std::vector<int32_t>> otherOffsets = {};
  };
  std::vector<int32_t> every(size_t(wrapper.getExtParamList()->getParams().count));
  for (size_t p = 0; p < every.size(); ++p) every[p] = int32_t(p);
  // A cut every `step` samples from `from`, and one at the last sample.
  auto dense = [](int32_t from, int32_t step) {
    std::vector<int32_t> offsets;
    for (int32_t at = from; at < 479; at += step) offsets.push_back(at);
    offsets.push_back(479);
    return offsets;
  };
  const Case cases[] = {
      {"behind the fade", {1}, {{0, 100, 200, 300, 479}, {1, 50, 400}, {}}},
      {"fade ends mid-block", {1}, {{0, 7, 300}, {11, 470}, {100, 400}}},
      {"at the last sample", {1}, {{0, 3}, {200}, {238, 239}}},
      {"right after the end", {1}, {{0, 3}, {200}, {240, 241, 300}}},
      {"state fade", {3}, {{0, 100, 200, 300}, {50, 239, 240, 241}, {1, 300}}},
      {"state fade over", {4}, {{0}, {}, {}, {}, {100, 200}}},
      {"both kinds", {1, 3}, {{0, 100, 200, 300}, {50, 239, 240, 241}, {238, 239, 240}}},
      {"all continuous", {1, 3, 4}, {{0, 30, 60, 90, 450}, {10, 240, 400}, {100, 239, 240, 479}}},
      {"read after a cut elsewhere", {1}, {{0, 10}, {}, {50}}, 3, {{}, {}, {100, 300}}},
      {"steepness after queued changes", {1}, {{0, 10, 20}, {5, 15, 40}, {}}, 2, {{}, {30}, {}}},
      // Every host-exposed parameter at every cut: steepness and mode changes
      // during the fades they started, from the first sample to the last.
      {"every parameter", every, {dense(0, 15), dense(7, 13), {0, 1, 2, 238, 239, 240, 241, 478, 479}}},
  };
  for (bool noise : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (noise ? ", noise" : ""));
      std::vector<std::vector<AutomationEvent>> blocks(c.offsets.size());
      int32_t step = 0;
      for (size_t k = 0; k < c.offsets.size(); ++k)
        for (int32_t offset : c.offsets[k])
          for (int32_t p : c.params) blocks[k].push_back({offset, p, double(step++ % 8) / 7.0});
      for (size_t k = 0; k < c.otherOffsets.size(); ++k)
        for (int32_t offset : c.otherOffsets[k]) blocks[k].push_back({offset, c.other, double(step++ % 8) / 7.0});
      expectBlocksEqualCutBlocks(480, blocks, noise);
    }
}

// Renders of automated blocks keep the bits they were pinned with: a
// digest (FNV-1a steps over the output's bytes) of a second of noise through
// blocks with automation of some host-exposed parameters, 8 or 32 points a
// block. The changes made behind running fades, the fades of the module
// sets and where pieces fall all show in the bits.
TEST_F(CAudioWrapperProcess, AutomatedRendersKeepTheirBits) {
  struct Case {
    const char* name;
    std::vector<int32_t> params; // host indexes; empty: all
    int32_t points, block;
    uint64_t digest;
  };
  const Case cases[] = {
      {"all", {}, 32, 1000, 0x94644d3bb9a4f9cbull},
      {"all", {}, 8, 64, 0xdcc1de251cb7758eull},
      {"XOFreq", {1}, 32, 1000, 0x281100d9409d3c3eull},
      {"XOFreq", {1}, 8, 64, 0xfd5df55b9189b88cull},
      {"XOSteep", {2}, 32, 1000, 0xf815302d4c16cfadull},
      {"XOFreq, MixGain, LFEGain", {1, 3, 4}, 32, 1000, 0x2f3509703ebd24b7ull},
      {"LFEChn", {5}, 32, 64, 0x6c90a5e734790d80ull},
      {"0ChMode", {8}, 8, 1000, 0x2c1fb5a10b186df6ull},
  };
  constexpr int32_t kLength = 24000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << ", " << c.points << " points, blocks of " << c.block);
    ProductWrapper w;
    ASSERT_EQ(w.start(kChannels, kRate), "");
    std::mt19937_64 random(7);
    std::vector<std::vector<double>> in(kChannels, std::vector<double>(c.block)), out = in;
    std::vector<const void*> inPointers(kChannels);
    std::vector<void*> outPointers(kChannels);
    for (int32_t ch = 0; ch < kChannels; ++ch) {
      inPointers[ch] = in[ch].data();
      outPointers[ch] = out[ch].data();
    }
    uint64_t digest = 1469598103934665603ull;
    for (int32_t done = 0, k = 0; done < kLength; done += c.block, ++k) {
      for (auto& channel : in)
        for (double& v : channel) v = double(random() >> 11) * 0x1p-53 - 0.5;
      w.addAutomation(c.block, c.points, uint64_t(k), c.params.empty() ? nullptr : c.params.data(),
                      int32_t(c.params.size()));
      w.processBlock(inPointers.data(), outPointers.data(), c.block);
      for (const auto& channel : out) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(channel.data());
        for (size_t i = 0; i < channel.size() * sizeof(double); ++i) digest = (digest ^ bytes[i]) * 0x100000001b3ull;
      }
    }
    EXPECT_EQ(digest, c.digest) << std::hex << digest;
  }
}

// A preset load that changes no value (the first A/B switch: B starts as a
// copy of A) changes no sample: no module fades over to a fresh one, as an
// instance that got nothing shows. A later switch that changes a value
// still reaches the audio.
TEST_F(CAudioWrapperProcess, ALoadOfTheCurrentValuesChangesNoSample) {
  constexpr int32_t kBlock = 256, kBlocks = 10, kLength = kBlock * kBlocks;
  ProductWrapper twin;
  ASSERT_EQ(twin.start(kChannels, kRate), "");
  const Planar in(kChannels, kLength, 30);
  Planar a(kChannels, kLength, 31), b(kChannels, kLength, 32);
  std::vector<const void*> inAt(kChannels);
  std::vector<void*> aAt(kChannels), bAt(kChannels);
  for (int32_t k = 0; k < kBlocks; ++k) {
    if (k == 2) wrapper.getRegistry()->exchangeShadowPreset();
    for (int32_t c = 0; c < kChannels; ++c) {
      inAt[c] = in.data[c].data() + k * kBlock;
      aAt[c] = a.data[c].data() + k * kBlock;
      bAt[c] = b.data[c].data() + k * kBlock;
    }
    wrapper.processBlock(inAt.data(), aAt.data(), kBlock);
    twin.processBlock(inAt.data(), bAt.data(), kBlock);
  }
  for (int32_t c = 0; c < kChannels; ++c)
    ASSERT_EQ(std::memcmp(a.data[c].data(), b.data[c].data(), sizeof(double) * kLength), 0) << c;
  // XOSteep (host index 2) changed in both, in B for the switching one:
  // back to A, its crossover changes again once the fade that change
  // started (15 ms) is over.
  wrapper.addEvent(0, 2, 0.0);
  twin.addEvent(0, 2, 0.0);
  wrapper.processBlock(inAt.data(), aAt.data(), kBlock);
  twin.processBlock(inAt.data(), bAt.data(), kBlock);
  wrapper.getRegistry()->exchangeShadowPreset();
  for (int32_t k = 0; k < 6; ++k) {
    wrapper.processBlock(inAt.data(), aAt.data(), kBlock);
    twin.processBlock(inAt.data(), bAt.data(), kBlock);
  }
  bool differs = false;
  for (int32_t c = 0; c < kChannels; ++c)
    differs = differs || std::memcmp(aAt[c], bAt[c], sizeof(double) * kBlock) != 0;
  EXPECT_TRUE(differs) << "the switch back to A was not heard";
}

// Every output format against the 64-bit per-channel output of an instance
// fed the same input; host channels beyond the module's are silent.
TEST_F(CAudioWrapperProcess, HostOutputInEveryFormat) {
  constexpr int32_t kN = 700, kOut = kChannels + 2;
  const Planar in(kChannels, kN, 7);
  Planar reference(kChannels, kN, 8);
  {
    ProductWrapper w;
    ASSERT_EQ(w.start(kChannels, kRate), "");
    w.processBlock(reinterpret_cast<const void* const*>(in.pointers.data()),
                   reinterpret_cast<void* const*>(reference.pointers.data()), kN);
  }
  struct Case {
    const char* name;
    bool in64, inInterleaved, out64, outInterleaved;
  };
  const Case cases[] = {
      {"64 in, 64 out", true, false, true, false},
      {"32 in, 32 out", false, false, false, false},
      {"64 interleaved in, 32 interleaved out", true, true, false, true},
      {"32 interleaved in, 64 interleaved out", false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProductWrapper w;
    ASSERT_EQ(w.start(kChannels, kRate, kOut), "");
    CAudioWrapper::SampleFormat format;
    format.in64 = c.in64;
    format.inInterleaved = c.inInterleaved;
    format.out64 = c.out64;
    format.outInterleaved = c.outInterleaved;
    w.setSampleFormat(format);
    // Input in its format (the samples are float-exact).
    std::vector<double> in64(size_t(kChannels) * kN);
    std::vector<float> in32(size_t(kChannels) * kN);
    std::vector<const void*> inPointers;
    for (int32_t ch = 0; ch < kChannels; ++ch)
      for (int32_t i = 0; i < kN; ++i) {
        const size_t at = c.inInterleaved ? size_t(i) * kChannels + ch : size_t(ch) * kN + i;
        in64[at] = in.data[ch][i];
        in32[at] = float(in.data[ch][i]);
      }
    for (int32_t ch = 0; ch < (c.inInterleaved ? 1 : kChannels); ++ch)
      inPointers.push_back(c.in64 ? static_cast<const void*>(in64.data() + size_t(ch) * kN)
                                  : static_cast<const void*>(in32.data() + size_t(ch) * kN));
    // Output filled with garbage first.
    std::vector<double> out64(size_t(kOut) * kN, 7.0);
    std::vector<float> out32(size_t(kOut) * kN, 7.0f);
    std::vector<void*> outPointers;
    for (int32_t ch = 0; ch < (c.outInterleaved ? 1 : kOut); ++ch)
      outPointers.push_back(c.out64 ? static_cast<void*>(out64.data() + size_t(ch) * kN)
                                    : static_cast<void*>(out32.data() + size_t(ch) * kN));
    w.processBlock(inPointers.data(), outPointers.data(), kN);
    for (int32_t ch = 0; ch < kOut; ++ch)
      for (int32_t i = 0; i < kN; ++i) {
        const size_t at = c.outInterleaved ? size_t(i) * kOut + ch : size_t(ch) * kN + i;
        const double got = c.out64 ? out64[at] : double(out32[at]);
        const double want = ch < kChannels ? reference.data[ch][i] : 0.0;
        ASSERT_EQ(got, c.out64 ? want : double(float(want))) << ch << " " << i;
      }
  }
}

// A null output channel is skipped, the others are written.
TEST_F(CAudioWrapperProcess, NullOutputChannelsAreSkipped) {
  Planar out(kChannels, 64, 9);
  std::vector<void*> pointers(out.pointers.begin(), out.pointers.end());
  pointers[3] = nullptr;
  wrapper.processBlock(nullptr, pointers.data(), 64);
  for (int32_t c = 0; c < kChannels; ++c)
    if (c != 3) {
      for (double v : out.data[c]) ASSERT_EQ(v, 0.0) << c;
    }
}

// The names of the messages waiting for a client.
std::vector<std::string> takeMessageNames(CParamInterfaceBaseConnector* connector, int32_t client) {
  std::vector<std::string> names;
  CByteBuffer message;
  while (connector->popMessage(client, message)) {
    uint32_t length = 0;
    if (message.getSize() < 4) continue;
    std::memcpy(&length, message.getData(), 4);
    if (message.getSize() < 4 + length) continue;
    names.emplace_back(reinterpret_cast<const char*>(message.getData()) + 4, length);
  }
  return names;
}

TEST_F(CAudioWrapperProcess, ProcessingSwitchesRunOnceInEachState) {
  auto* connector = wrapper.getInstanceRoot()->findObject(CString("plugin.interface-base-connector"));
  auto* uni = dynamic_cast<CParamInterfaceBaseConnectorUni*>(connector);
  ASSERT_NE(uni, nullptr);
  int32_t client = -1;
  ASSERT_EQ(uni->registerClient(nullptr, client), nullptr);
  CAudioEnv* env = wrapper.getAudioEnv();
  const double sample = 1.0 / kRate;

  wrapper.stopProcessing();
  EXPECT_EQ(takeMessageNames(uni, client), (std::vector<std::string>{"stop-viz"}));
  double before = env->getClock();
  wrapper.stopProcessing();
  EXPECT_EQ(env->getClock(), before);
  EXPECT_TRUE(takeMessageNames(uni, client).empty());

  wrapper.startProcessing();
  wrapper.startProcessing();
  // One settle pass: one silent sample.
  EXPECT_DOUBLE_EQ(env->getClock(), before + sample);
  EXPECT_EQ(takeMessageNames(uni, client), (std::vector<std::string>{"start-viz", "clear-client"}));
  uni->unregisterClient(client);
}

} // namespace
} // namespace zel
