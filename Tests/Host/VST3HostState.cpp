// The instance's parameters, program list and state as a host sees them:
// the parameter records and value texts, a program switch through the
// "Program" parameter, and the component state saved, restored and refused.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "HostInstance.h"

namespace host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// A stream that takes no byte.
class CRefusingStream final : public CHostObject<IBStream> {
public:
  tresult PLUGIN_API read(void*, int32, int32* numBytesRead) override {
    if (numBytesRead) *numBytesRead = 0;
    return kResultFalse;
  }
  tresult PLUGIN_API write(void*, int32, int32* numBytesWritten) override {
    if (numBytesWritten) *numBytesWritten = 0;
    return kResultFalse;
  }
  tresult PLUGIN_API seek(int64, int32, int64*) override { return kResultFalse; }
  tresult PLUGIN_API tell(int64*) override { return kResultFalse; }
};

class VST3HostState : public testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(instance.create(), ""); }

  std::u16string valueText(ParamID id, double v) {
    String128 text{};
    EXPECT_EQ(instance.controller->getParamStringByValue(id, v, text), kResultOk);
    return fieldText(text, 128);
  }

  SInstance instance;
};

// Sixteen host-exposed parameters in list order (the bypass switch first),
// then "Program"; every value the host is shown reads back: each step of an
// enumeration or switch (the states named by numbers, "XOSteep" and
// "LFEChn", included) to the same value, 50 values of a continuous one to
// the same text.
TEST_F(VST3HostState, ParametersAndTheirTexts) {
  const std::u16string names[] = {u"Bypass",  u"XOFreq",  u"XOSteep", u"MixGain", u"LFEGain", u"LFEChn",
                                  u"DefMode", u"LFHiMut", u"0ChMode", u"1ChMode", u"2ChMode", u"3ChMode",
                                  u"4ChMode", u"5ChMode", u"6ChMode", u"7ChMode", u"Program"};
  IEditController* c = instance.controller;
  ASSERT_EQ(c->getParameterCount(), 17);
  for (int32 i = 0; i < 17; ++i) {
    ParameterInfo info{};
    ASSERT_EQ(c->getParameterInfo(i, info), kResultOk);
    const std::u16string title = fieldText(info.title, 128);
    SCOPED_TRACE(std::string(title.begin(), title.end()));
    EXPECT_EQ(title, names[i]);
    if (i == 16) {
      EXPECT_EQ(info.id, 999u);
      EXPECT_EQ(info.flags, 0x8008);
      EXPECT_EQ(fieldText(info.units, 128), u"");
      continue;
    }
    EXPECT_EQ(info.id, ParamID(i));
    EXPECT_EQ(info.flags, i == 0 ? 0x10001 : 1);
    const int32 values = info.stepCount > 0 ? info.stepCount + 1 : 50;
    for (int32 k = 0; k < values; ++k) {
      const double v = info.stepCount > 0 ? double(k) / double(info.stepCount) : double(k) / 49.0;
      SCOPED_TRACE(v);
      const std::u16string text = valueText(info.id, v);
      EXPECT_FALSE(text.empty());
      String128 field{};
      for (size_t n = 0; n < text.size() && n < 127; ++n) field[n] = TChar(text[n]);
      ParamValue back = -1.0;
      ASSERT_EQ(c->getParamValueByString(info.id, field, back), kResultOk);
      if (info.stepCount > 0) {
        EXPECT_EQ(back, v);
      }
      EXPECT_EQ(valueText(info.id, back), text);
    }
  }
  ParameterInfo info{};
  EXPECT_NE(c->getParameterInfo(17, info), kResultOk);
}

// What the host reads of each parameter: its units string, plain values in
// that unit (hertz, decibels, a state number), a step per state of an
// enumeration or switch, and as default what a fresh instance holds (the
// start-up program "Default").
TEST_F(VST3HostState, UnitsPlainValuesStepsAndDefaults) {
  const struct {
    const char16_t* title;
    const char16_t* units;
    double lo, hi;
    int32 steps;
    double defaultPlain;
  } table[] = {
      {u"Bypass", u"", 0, 1, 1, 0},          {u"XOFreq", u"Hz", 20, 300, 0, 100},  {u"XOSteep", u"dB/oct", 0, 6, 6, 2},
      {u"MixGain", u"dB", -24, 24, 0, -10},  {u"LFEGain", u"dB", -24, 24, 0, 0},   {u"LFEChn", u"", 0, 7, 7, 3},
      {u"DefMode", u"", 0, 4, 4, 0},         {u"LFHiMut", u"", 0, 1, 1, 0},        {u"0ChMode", u"", -1, 4, 5, -1},
      {u"1ChMode", u"", -1, 4, 5, -1},       {u"2ChMode", u"", -1, 4, 5, -1},      {u"3ChMode", u"", -1, 4, 5, -1},
      {u"4ChMode", u"", -1, 4, 5, -1},       {u"5ChMode", u"", -1, 4, 5, -1},      {u"6ChMode", u"", -1, 4, 5, -1},
      {u"7ChMode", u"", -1, 4, 5, -1},
  };
  IEditController* c = instance.controller;
  for (int32 i = 0; i < 16; ++i) {
    ParameterInfo info{};
    ASSERT_EQ(c->getParameterInfo(i, info), kResultOk);
    const std::u16string title = fieldText(info.title, 128);
    SCOPED_TRACE(std::string(title.begin(), title.end()));
    ASSERT_EQ(title, table[i].title);
    EXPECT_EQ(fieldText(info.units, 128), table[i].units);
    EXPECT_NEAR(c->normalizedParamToPlain(info.id, 0.0), table[i].lo, 1e-9);
    EXPECT_NEAR(c->normalizedParamToPlain(info.id, 1.0), table[i].hi, 1e-9);
    EXPECT_EQ(info.stepCount, table[i].steps);
    EXPECT_NEAR(c->normalizedParamToPlain(info.id, info.defaultNormalizedValue), table[i].defaultPlain, 1e-6);
    // A fresh instance holds its defaults.
    EXPECT_EQ(c->getParamNormalized(info.id), info.defaultNormalizedValue);
    EXPECT_NEAR(c->plainParamToNormalized(info.id, table[i].defaultPlain), info.defaultNormalizedValue, 1e-12);
    // Step k is k / steps exactly, plain k states above the first.
    for (int32 k = 0; info.stepCount > 0 && k <= info.stepCount; ++k) {
      const double n = double(k) / double(info.stepCount);
      EXPECT_EQ(c->plainParamToNormalized(info.id, table[i].lo + k), n) << k;
      EXPECT_EQ(c->normalizedParamToPlain(info.id, n), table[i].lo + k) << k;
    }
    // Plain values outside the range clamp; no value reads as NaN.
    EXPECT_EQ(c->plainParamToNormalized(info.id, table[i].hi + 1000), 1.0);
    EXPECT_EQ(c->plainParamToNormalized(info.id, table[i].lo - 1000), 0.0);
    EXPECT_FALSE(std::isnan(c->plainParamToNormalized(info.id, std::nan(""))));
  }
  // 100 Hz as a plain value is the value the text "100" gives.
  String128 hundred{};
  for (size_t k = 0; k < 3; ++k) hundred[k] = TChar("100"[k]);
  ParamValue byText = -1;
  ASSERT_EQ(c->getParamValueByString(1, hundred, byText), kResultOk);
  EXPECT_NEAR(c->plainParamToNormalized(1, 100.0), byText, 1e-12);
  EXPECT_LT(c->plainParamToNormalized(1, 100.0), 1.0);
}

// The program parameter takes no value that names no program.
TEST_F(VST3HostState, ProgramRefusesNonFiniteValues) {
  IEditController* c = instance.controller;
  const double before = c->getParamNormalized(999);
  for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(c->setParamNormalized(999, bad), kResultFalse) << bad;
    EXPECT_EQ(c->getParamNormalized(999), before);
  }
}

std::vector<double> hostValues(SInstance& instance) {
  std::vector<double> values;
  for (ParamID id = 0; id < 16; ++id) values.push_back(instance.controller->getParamNormalized(id));
  return values;
}

// A strict host holds its lock around selecting a program (999), and its
// handler takes the same lock. Every program of the factory bank is
// selected that way, with a run loop, with one that refuses timers and
// without one: no handler call finds the lock taken, no edit is echoed, the
// values read back at once are the program's (those a fresh instance
// restores from the saved state), and the host is told (once) to read them
// again: from the run loop's timer, or at the start of its next call.
TEST(VST3HostPrograms, SelectedUnderTheHostsLock) {
  for (const char* const mode : {"run loop", "refusing run loop", "no run loop"}) {
    SCOPED_TRACE(mode);
    const bool withRunLoop = mode == std::string("run loop");
    SInstance instance;
    IPtr<CRunLoop> loop = mode == std::string("no run loop") ? nullptr : make<CRunLoop>();
    if (!withRunLoop && loop) loop->refuseTimers();
    ASSERT_EQ(instance.create(loop), "");
    instance.handler->setHostLock(&instance.hostLock);
    ASSERT_EQ(instance.units->getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ(instance.units->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.id, 999);
    ASSERT_GE(list.programCount, 2);
    std::vector<double> previous = hostValues(instance);
    int32 changed = 0;
    // From the last program down, so that every selection switches.
    for (int32 p = list.programCount - 1; p >= 0; --p) {
      SCOPED_TRACE(p);
      const double v = double(p) / double(list.programCount - 1);
      instance.handler->clear();
      instance.hostLock.lock();
      ASSERT_EQ(instance.controller->setParamNormalized(999, v), kResultOk);
      std::vector<double> values;
      if (withRunLoop) {
        // Read under the lock: nothing is owed on the stack of these calls.
        values = hostValues(instance);
        EXPECT_EQ(instance.controller->getParamNormalized(999), v);
        instance.hostLock.unlock();
        EXPECT_TRUE(instance.handler->calls().empty());
        EXPECT_LE(loop->timerCount(), 1u);
        loop->runTimers();
        EXPECT_EQ(loop->timerCount(), 0u);
      } else {
        instance.hostLock.unlock();
        EXPECT_TRUE(instance.handler->calls().empty());
        values = hostValues(instance);
        EXPECT_EQ(instance.controller->getParamNormalized(999), v);
      }
      EXPECT_EQ(instance.handler->blockedCalls(), 0);
      for (const CComponentHandler::SCall& call : instance.handler->calls())
        EXPECT_NE(call.call, CComponentHandler::kPerformEdit) << call.id;
      const int32_t restarts = instance.handler->restarts(kParamValuesChanged);
      EXPECT_LE(restarts, 1);
      if (values != previous) {
        EXPECT_EQ(restarts, 1);
      }
      changed += values != previous;
      previous = values;

      SInstance fresh;
      ASSERT_EQ(fresh.create(), "");
      ASSERT_EQ(restore(fresh, savedState(instance)), kResultOk);
      EXPECT_EQ(hostValues(fresh), values);
    }
    EXPECT_GT(changed, 0);
  }
}

ProgramListInfo programList(SInstance& instance) {
  ProgramListInfo list{};
  EXPECT_EQ(instance.units->getProgramListInfo(0, list), kResultOk);
  return list;
}

double programValue(const ProgramListInfo& list, int32 p) { return double(p) / double(list.programCount - 1); }

// A host whose run loop never reaches the plug-in reads every value a
// program switch changed from the next block's output changes: exactly the
// host-exposed parameters that changed, each once, at their new values;
// the block after carries nothing.
TEST(VST3HostPrograms, NextBlockCarriesTheChangedValues) {
  SInstance instance;
  ASSERT_EQ(instance.create(), "");
  ASSERT_EQ(startAudio(instance, 48000, kSample32, 256), "");
  const ProgramListInfo list = programList(instance);
  ASSERT_GE(list.programCount, 2);
  CAudioRun run(2, 2, 256, false);
  run.fillInput();
  int32 changed = 0;
  for (int32 p = list.programCount - 1; p >= 0; --p) {
    SCOPED_TRACE(p);
    const std::vector<double> before = hostValues(instance);
    ASSERT_EQ(instance.controller->setParamNormalized(999, programValue(list, p)), kResultOk);
    const std::vector<double> after = hostValues(instance);
    std::vector<std::pair<ParamID, double>> expected;
    for (ParamID id = 0; id < 16; ++id)
      if (after[id] != before[id]) expected.emplace_back(id, after[id]);
    changed += !expected.empty();
    auto outputs = make<CParameterChanges>();
    ASSERT_EQ(run.process(instance.processor, 0, 256, nullptr, nullptr, outputs), kResultOk);
    EXPECT_EQ(outputs->lastValues(), expected);
    EXPECT_EQ(outputs->getParameterCount(), int32(expected.size()));
    auto next = make<CParameterChanges>();
    ASSERT_EQ(run.process(instance.processor, 0, 256, nullptr, nullptr, next), kResultOk);
    EXPECT_EQ(next->getParameterCount(), 0);
  }
  EXPECT_GT(changed, 0);
  stopAudio(instance);
}

// A host that hands its run loop to the component handler alone: the
// restart after a program switch goes out at the loop's first tick.
TEST(VST3HostPrograms, RunLoopOfTheHandler) {
  SInstance instance;
  IPtr<CRunLoop> loop = make<CRunLoop>();
  instance.handler = make<CComponentHandler>(loop);
  ASSERT_EQ(instance.create(), "");
  const ProgramListInfo list = programList(instance);
  instance.handler->clear();
  ASSERT_EQ(instance.controller->setParamNormalized(999, 1.0), kResultOk);
  EXPECT_TRUE(instance.handler->calls().empty());
  ASSERT_EQ(loop->timerCount(), 1u);
  loop->runTimers();
  EXPECT_EQ(instance.handler->restarts(kParamValuesChanged), 1);
  EXPECT_EQ(loop->timerCount(), 0u);
  ASSERT_GE(list.programCount, 2);
}

// Every program, selected after every host-exposed parameter was moved away
// from its default (channel modes a program does not store included): each
// value the host reads is what a fresh instance restored from the state
// saved right after the switch reads, and the host is told once to read
// them again.
TEST(VST3HostPrograms, EveryValueReadsWhatTheAudioUses) {
  SInstance instance;
  ASSERT_EQ(instance.create(), "");
  const ProgramListInfo list = programList(instance);
  ASSERT_GE(list.programCount, 2);
  IEditController* c = instance.controller;
  for (int32 p = 0; p < list.programCount; ++p) {
    SCOPED_TRACE(p);
    ASSERT_EQ(c->setParamNormalized(999, programValue(list, (p + 1) % list.programCount)), kResultOk);
    for (ParamID id = 0; id < 16; ++id) {
      ParameterInfo info{};
      ASSERT_EQ(c->getParameterInfo(int32(id), info), kResultOk);
      ASSERT_EQ(c->setParamNormalized(id, info.defaultNormalizedValue < 0.5 ? 1.0 : 0.0), kResultOk);
    }
    hostValues(instance);
    instance.handler->clear();
    ASSERT_EQ(c->setParamNormalized(999, programValue(list, p)), kResultOk);
    const std::vector<double> values = hostValues(instance);
    EXPECT_EQ(instance.handler->restarts(kParamValuesChanged), 1);

    SInstance fresh;
    ASSERT_EQ(fresh.create(), "");
    ASSERT_EQ(restore(fresh, savedState(instance)), kResultOk);
    EXPECT_EQ(hostValues(fresh), values);
  }
}

// getState, setState, getState: the same bytes, and a fresh instance
// restored from them saves the same bytes again.
TEST_F(VST3HostState, StateRoundTrips) {
  IEditController* c = instance.controller;
  ASSERT_EQ(c->setParamNormalized(1, 0.3), kResultOk);
  ASSERT_EQ(c->setParamNormalized(3, 0.8), kResultOk);
  const std::vector<uint8_t> saved = savedState(instance);
  ASSERT_FALSE(saved.empty());
  ASSERT_EQ(c->setParamNormalized(1, 0.9), kResultOk);
  ASSERT_EQ(restore(instance, saved), kResultOk);
  EXPECT_DOUBLE_EQ(c->getParamNormalized(1), 0.3);
  EXPECT_EQ(savedState(instance), saved);

  // Every parameter at either end of its range: a mapping that lands an ulp
  // outside the range (the crossover's 20 Hz) would be clamped on restore.
  for (const double end : {0.0, 1.0}) {
    for (ParamID id = 0; id < 16; ++id) ASSERT_EQ(c->setParamNormalized(id, end), kResultOk);
    const std::vector<uint8_t> atEnds = savedState(instance);
    ASSERT_EQ(restore(instance, atEnds), kResultOk);
    EXPECT_EQ(savedState(instance), atEnds) << end;
  }
  ASSERT_EQ(restore(instance, saved), kResultOk);

  SInstance fresh;
  ASSERT_EQ(fresh.create(), "");
  ASSERT_EQ(restore(fresh, saved), kResultOk);
  auto ignored = make<CMemoryStream>(saved);
  EXPECT_EQ(fresh.controller->setComponentState(ignored), kResultOk);
  EXPECT_EQ(savedState(fresh), saved);
  EXPECT_DOUBLE_EQ(fresh.controller->getParamNormalized(3), 0.8);
}

// A bank where a program belongs and every truncation of a valid state are
// refused, the state left as it was; a stream that refuses writes fails
// getState.
TEST_F(VST3HostState, RefusedStatesChangeNothing) {
  ASSERT_EQ(instance.controller->setParamNormalized(1, 0.3), kResultOk);
  const std::vector<uint8_t> saved = savedState(instance);
  ASSERT_EQ(instance.controller->setParamNormalized(1, 0.7), kResultOk);
  const std::vector<uint8_t> before = savedState(instance);
  for (size_t n = 0; n < saved.size(); ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(restore(instance, std::vector<uint8_t>(saved.begin(), saved.begin() + std::ptrdiff_t(n))),
              kResultFalse);
  }
  std::vector<uint8_t> bank = saved;
  ASSERT_GE(bank.size(), 8u);
  // The block opens with its tag, "aprs", as a little-endian word: the
  // same block tagged as a bank.
  const bool forward = std::string(saved.begin(), saved.begin() + 4) == "aprs";
  ASSERT_TRUE(forward || std::string(saved.begin(), saved.begin() + 4) == "srpa");
  const std::string tag = forward ? "abnk" : "knba";
  for (size_t k = 0; k < 4; ++k) bank[k] = uint8_t(tag[k]);
  EXPECT_EQ(restore(instance, bank), kResultFalse);
  EXPECT_EQ(savedState(instance), before);
  EXPECT_DOUBLE_EQ(instance.controller->getParamNormalized(1), 0.7);

  auto refusing = make<CRefusingStream>();
  EXPECT_EQ(instance.component->getState(refusing), kResultFalse);
  EXPECT_EQ(instance.component->setState(refusing), kResultFalse);
}

// Automation in process reaches the host's handler from the main thread
// only.
TEST_F(VST3HostState, NoHandlerCallFromTheProcessThread) {
  ASSERT_EQ(startAudio(instance, 48000, kSample32, 256), "");
  const auto changes = pointChanges({{1, 0, 0.6}, {999, 0, 1.0}});
  CAudioRun run(2, 2, 256, false);
  run.fillInput();
  instance.handler->clear();
  std::thread audio([&] {
    for (int block = 0; block < 4; ++block) run.process(instance.processor, 0, 256, block == 0 ? changes : nullptr);
  });
  audio.join();
  instance.processor->getLatencySamples();
  for (const CComponentHandler::SCall& call : instance.handler->calls())
    EXPECT_EQ(call.thread, std::this_thread::get_id()) << call.call << " " << call.id;
  stopAudio(instance);
}

} // namespace
} // namespace host
