// The process call as hosts make it: blocks of every size, splits of one
// signal, both sample sizes, calls that process nothing and calls with
// buffers that do not match the arrangement.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "HostInstance.h"

namespace host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr int32_t kLength = 8192;
constexpr int32_t kMaxBlock = 1024;

// A fresh instance started at 48 kHz, stereo in and out.
struct SStarted {
  explicit SStarted(int32_t sampleSize = kSample32) {
    EXPECT_EQ(instance.create(), "");
    EXPECT_EQ(startAudio(instance, 48000, sampleSize, kMaxBlock), "");
  }
  ~SStarted() { stopAudio(instance); }
  SInstance instance;
};

double maxDifference(const CAudioRun& a, const CAudioRun& b, int32_t channels) {
  double most = 0;
  for (int32_t c = 0; c < channels; ++c)
    for (int32_t i = 0; i < a.length(); ++i) most = std::max(most, std::fabs(a.output(c, i) - b.output(c, i)));
  return most;
}

double peak(const CAudioRun& run, int32_t channels) {
  double most = 0;
  for (int32_t c = 0; c < channels; ++c)
    for (int32_t i = 0; i < run.length(); ++i) most = std::max(most, std::fabs(run.output(c, i)));
  return most;
}

// A fresh instance's output for the fixed input, cut into blocks of the
// sizes given in turn, without automation.
CAudioRun plainRun(int32_t length, const std::vector<int32_t>& sizes, int32_t sampleSize = kSample32) {
  SStarted s(sampleSize);
  CAudioRun run(2, 2, length, sampleSize == kSample64);
  run.fillInput();
  run.processSplit(s.instance.processor, sizes);
  return run;
}

// However the host cuts a signal into blocks, up to and beyond the
// announced maximum and with calls of 0 samples between, the output is the
// same.
TEST(VST3HostProcess, EqualOutputForEveryBlockSplit) {
  const std::vector<std::vector<int32_t>> splits = {
      {kMaxBlock}, {1, 64, 512, 1000, 4096}, {0, 512, 0, 1}, {4096}, {64}, {1000, 0, 3}};
  const CAudioRun reference = plainRun(kLength, splits[0]);
  EXPECT_GT(peak(reference, 2), 0.01);
  for (size_t k = 1; k < splits.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_LE(maxDifference(reference, plainRun(kLength, splits[k]), 2), 1e-6);
  }
}

TEST(VST3HostProcess, Float32EqualsFloat64ToFloatPrecision) {
  const CAudioRun run32 = plainRun(kLength, {512}, kSample32);
  const CAudioRun run64 = plainRun(kLength, {512}, kSample64);
  EXPECT_GT(peak(run64, 2), 0.01);
  EXPECT_LE(maxDifference(run32, run64, 2), 1e-5);
}

// Host parameter 0 is the bypass switch: an audible change from the sample
// its point asks for.
constexpr ParamID kBypass = 0;

// One queue for the bypass switch with these points (offset, value).
IPtr<CParameterChanges> bypassChanges(const std::vector<std::pair<int32, double>>& points) {
  std::vector<SPoint> bypass;
  for (const auto& [offset, value] : points) bypass.push_back({kBypass, offset, value});
  return pointChanges(bypass);
}

// Whether two runs are equal (to float rounding) before sample `from` and
// part within a few samples after it (the bypass fades in from there).
testing::AssertionResult partFrom(const CAudioRun& a, const CAudioRun& b, int32_t channels, int32_t from) {
  for (int32_t i = 0; i < a.length(); ++i) {
    for (int32_t c = 0; c < channels; ++c) {
      if (std::fabs(a.output(c, i) - b.output(c, i)) <= 1e-6) continue;
      if (i >= from && i < from + 4) return testing::AssertionSuccess();
      return testing::AssertionFailure() << "first difference at sample " << i << ", channel " << c;
    }
  }
  return testing::AssertionFailure() << "no difference";
}

// Queues of 1, 32, 33 and 100 points (the longer ones thinned to 32) in the
// third block of 512: the output follows the unautomated run up to the
// first point and leaves it there.
TEST(VST3HostProcess, QueuesChangeOutputFromTheirFirstPointOn) {
  constexpr int32_t kBlock = 512, kBlocks = 6, kFirst = 2 * kBlock + 100;
  const CAudioRun reference = plainRun(kBlocks * kBlock, {kBlock});
  for (const int32 points : {1, 32, 33, 100}) {
    SCOPED_TRACE(points);
    SStarted s;
    CAudioRun run(2, 2, kBlocks * kBlock, false);
    run.fillInput();
    std::vector<std::pair<int32, double>> ramp;
    for (int32 k = 0; k < points; ++k) ramp.emplace_back(100 + k * 4, 1.0);
    const IPtr<CParameterChanges> changes = bypassChanges(ramp);
    for (int32_t b = 0; b < kBlocks; ++b)
      ASSERT_EQ(run.process(s.instance.processor, b * kBlock, kBlock, b == 2 ? changes.get() : nullptr), kResultOk);
    EXPECT_TRUE(partFrom(reference, run, 2, kFirst));
  }
}

// Calls that process nothing (no busses: a parameter flush; or 0 samples)
// keep their parameter changes for the next block, which takes them at its
// first sample.
TEST(VST3HostProcess, FlushCallsHandTheirChangesToTheNextBlock) {
  constexpr int32_t kBlock = 256, kBlocks = 4;
  const CAudioRun reference = plainRun(kBlocks * kBlock, {kBlock});
  for (const bool noBusses : {true, false}) {
    SCOPED_TRACE(noBusses ? "no busses" : "0 samples");
    SStarted s;
    CAudioRun run(2, 2, kBlocks * kBlock, false);
    run.fillInput();
    const IPtr<CParameterChanges> changes = bypassChanges({{50, 0.0}, {200, 1.0}});
    ASSERT_EQ(run.process(s.instance.processor, 0, kBlock), kResultOk);
    if (noBusses) {
      ProcessData flush;
      flush.inputParameterChanges = changes;
      ASSERT_EQ(s.instance.processor->process(flush), kResultOk);
    } else {
      ASSERT_EQ(run.process(s.instance.processor, kBlock, 0, changes), kResultOk);
    }
    for (int32_t b = 1; b < kBlocks; ++b) ASSERT_EQ(run.process(s.instance.processor, b * kBlock, kBlock), kResultOk);
    EXPECT_TRUE(partFrom(reference, run, 2, kBlock));
  }
}

// The host sets the last channel's mode from the controller and automates
// it in process; a fresh instance holds one channel's mode, so each write
// fills the channels below with their defaults. All of it is the host's own
// change: no edit reaches the handler, then or at the next main-thread
// entry, which delivers what process held.
TEST(VST3HostProcess, OneChannelsAutomationIsEchoedForNoOtherParameter) {
  SStarted s;
  s.instance.handler->clear();
  ASSERT_EQ(s.instance.controller->setParamNormalized(15, 0.5), kResultOk);
  const auto changes = pointChanges({{15, 0, 1.0}, {12, 10, 0.25}});
  CAudioRun run(2, 2, 512, false);
  run.fillInput();
  ASSERT_EQ(run.process(s.instance.processor, 0, 256, changes), kResultOk);
  ASSERT_EQ(run.process(s.instance.processor, 256, 256), kResultOk);
  s.instance.processor->getLatencySamples();
  for (const CComponentHandler::SCall& call : s.instance.handler->calls())
    EXPECT_NE(call.call, CComponentHandler::kPerformEdit) << call.id << " " << call.value;
}

TEST(VST3HostProcess, OutputIsNeverReportedSilent) {
  SStarted s;
  CAudioRun run(2, 2, 64, false);
  ASSERT_EQ(run.process(s.instance.processor, 0, 64), kResultOk);
  EXPECT_EQ(run.lastOutputSilenceFlags(), 0u);
}

// Calls a host may make that the plug-in must survive without reading past
// what it was given: no busses, null channel arrays, more channels than the
// arrangement holds, a bus it does not have, negative counts. A second
// instance takes the same signal in calls shaped as the arrangement asks:
// each mismatched call that has outputs writes what those give.
TEST(VST3HostProcess, CallsThatDoNotMatchTheArrangement) {
  SStarted s, reference;
  IAudioProcessor* p = s.instance.processor;
  std::vector<float> silence(256, 0.0f), want0(256), want1(256);
  auto shaped = [&](std::vector<float>& in) {
    float* rins[2] = {in.data(), in.data()};
    float* routs[2] = {want0.data(), want1.data()};
    AudioBusBuffers rin{}, rout{};
    rin.numChannels = rout.numChannels = 2;
    rin.channelBuffers32 = rins;
    rout.channelBuffers32 = routs;
    ProcessData d;
    d.symbolicSampleSize = kSample32;
    d.numSamples = 256;
    d.numInputs = d.numOutputs = 1;
    d.inputs = &rin;
    d.outputs = &rout;
    EXPECT_EQ(reference.instance.processor->process(d), kResultOk);
  };
  std::vector<float> in0(256, 0.25f), in1(256, 0.25f), out0(256), out1(256);
  float* ins[2] = {in0.data(), in1.data()};
  float* outs[2] = {out0.data(), out1.data()};
  AudioBusBuffers inBus[2]{}, outBus{};
  ProcessData data;
  data.symbolicSampleSize = kSample32;
  data.numSamples = 256;

  // No busses at all, or busses without their records.
  EXPECT_EQ(p->process(data), kResultOk);
  data.numInputs = 1;
  data.numOutputs = 1;
  EXPECT_EQ(p->process(data), kResultOk);

  // Null channel arrays read as silence.
  inBus[0].numChannels = 2;
  outBus.numChannels = 2;
  data.inputs = inBus;
  data.outputs = &outBus;
  EXPECT_EQ(p->process(data), kResultOk);
  shaped(silence);

  // More channels than the stereo arrangement: only two are touched (the
  // host's arrays hold two).
  inBus[0].numChannels = 6;
  inBus[0].channelBuffers32 = ins;
  outBus.numChannels = 6;
  outBus.channelBuffers32 = outs;
  EXPECT_EQ(p->process(data), kResultOk);
  EXPECT_EQ(outBus.silenceFlags, 0u);
  shaped(in0);
  EXPECT_NE(want0, silence) << "the signal came through";
  EXPECT_EQ(out0, want0);
  EXPECT_EQ(out1, want1);

  // A second input bus, which the plug-in does not have: passed over,
  // whatever it holds.
  data.numInputs = 2;
  inBus[0].numChannels = 2;
  inBus[1].numChannels = 2;
  inBus[1].channelBuffers32 = ins;
  EXPECT_EQ(p->process(data), kResultOk);
  shaped(in0);
  EXPECT_EQ(out0, want0);
  EXPECT_EQ(out1, want1);
  inBus[1].channelBuffers32 = nullptr;
  EXPECT_EQ(p->process(data), kResultOk);
  shaped(in0);
  EXPECT_EQ(out0, want0);
  EXPECT_EQ(out1, want1);
  // Negative counts are none: nothing is written.
  inBus[0].numChannels = -3;
  outBus.numChannels = -1;
  data.numSamples = -5;
  EXPECT_EQ(p->process(data), kResultOk);
  EXPECT_EQ(out0, want0);
  EXPECT_EQ(out1, want1);
}

} // namespace
} // namespace host
