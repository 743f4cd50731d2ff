// The instance's parameters, program list and state as a host sees them:
// the parameter records and value texts, a program switch through the
// "Program" parameter, and the component state saved, restored and refused.

#include <gtest/gtest.h>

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
// then "Program"; the shown value texts read back as the same texts. Two
// enumerations whose states are named by numbers ("XOSteep", "LFEChn") do
// not: their converter reads such a text as the state number first.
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
      continue;
    }
    EXPECT_EQ(info.id, ParamID(i));
    EXPECT_EQ(info.flags, i == 0 ? 0x10001 : 1);
    if (title == u"XOSteep" || title == u"LFEChn") continue;
    for (double v : {0.0, 0.3, 0.5, 1.0, info.defaultNormalizedValue}) {
      const std::u16string text = valueText(info.id, v);
      EXPECT_FALSE(text.empty());
      String128 field{};
      for (size_t k = 0; k < text.size() && k < 127; ++k) field[k] = TChar(text[k]);
      ParamValue back = -1.0;
      ASSERT_EQ(c->getParamValueByString(info.id, field, back), kResultOk);
      EXPECT_EQ(valueText(info.id, back), text);
    }
  }
  ParameterInfo info{};
  EXPECT_NE(c->getParameterInfo(17, info), kResultOk);
}

// The host selects a program through 999: the program parameter and the
// values follow, and no edit is echoed back to the host.
TEST_F(VST3HostState, ProgramSwitchThroughTheProgramParameter) {
  ASSERT_EQ(instance.units->getProgramListCount(), 1);
  ProgramListInfo list{};
  ASSERT_EQ(instance.units->getProgramListInfo(0, list), kResultOk);
  EXPECT_EQ(list.id, 999);
  ASSERT_GE(list.programCount, 1);
  String128 name{};
  EXPECT_EQ(instance.units->getProgramName(999, 0, name), kResultOk);
  if (list.programCount < 2) GTEST_SKIP() << "one program";
  const double second = 1.0 / double(list.programCount - 1);
  instance.handler->clear();
  ASSERT_EQ(instance.controller->setParamNormalized(999, second), kResultOk);
  EXPECT_DOUBLE_EQ(instance.controller->getParamNormalized(999), second);
  for (const CComponentHandler::SCall& call : instance.handler->calls())
    EXPECT_NE(call.call, CComponentHandler::kPerformEdit) << call.id;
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
