// Host-exposed parameters as the host's VST3 parameters: the record with the
// bypass parameter's flags, values from the host reaching the instance,
// values from the instance not travelling back, the audio thread's form with
// a busy parameter lock, and the texts both ways.

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <string>
#include <thread>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamLockGuard.h"
#include "Core/CArray.h"
// The wrapper names the class too: declared before the fixture of the same
// name, as a unity batch may include the wrapper after this file.
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CAudioWrapperVST3Parameter.h"
#include "Audio/VST/VST3Text.h"
#include "Support/AudioDataSet.h"
#include "Support/AudioParamTree.h"
#include "Support/AudioParams.h"
#include "Support/WrapperDataSets.h"
#include "Support/VST3Texts.h"
#include "pluginterfaces/base/ustring.h"

namespace zel {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using test::takeMessage;

using Param = CAudioWrapperVST3Parameter;

// A number 0..10 with one decimal and a unit; an Off/On switch.
const char* const kDefinitions = R"(<audio name="audio"><paramcvt name="paramcvt">
  <audio:cvt-real name="real" decimals="1" label="u"/>
  <audio:cvt-enum name="switch" is-discrete="true" is-boolean="true" state-names="Off;On"/>
</paramcvt>
<audio:param name="level" element-size="1" converter="audio.paramcvt.real" min-values="0" max-values="10" def-values="2"/>
<audio:param name="switch" element-size="1" converter="audio.paramcvt.switch" min-values="0" max-values="1" def-values="1"/>
</audio>)";


// Counts the SDK's change notifications that reach the parameter.
class CountingParam final : public Param {
public:
  using Param::Param;
  void updateDone(int32) override { ++updates; }
  int updates = 0;
};

class CAudioWrapperVST3Parameter : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(test::loadAudioElements(defs, kDefinitions), "");
    ASSERT_EQ(takeMessage(tree.root()->addChild(&list, CString("audio:ext-param-list"), CString("ext-param-list"), 0)),
              "");
  }

  // The instance's parameter "plugin.<name>", described by "audio.<name>".
  CAudioParam* described(const std::string& name) {
    CAudioParam* p = tree.collector()->getParam(CString(("plugin." + name).c_str()));
    if (!p->getInfo()) {
      auto* def = dynamic_cast<CAudioParamDef*>(g_sharedRoot->findObject(CString(("audio." + name).c_str())));
      EXPECT_NE(def, nullptr);
      if (def) p->setInfo(&def->getInfo(), nullptr, CAudioParamChangeContext{});
    }
    return p;
  }

  // A host-exposed parameter at the next host index bound to element 0 of
  // group 0 of the named parameter.
  CAudioExtParam* bind(const char* extName, const std::string& paramName = "level") {
    described(paramName);
    CObject* o = nullptr;
    const std::string name = "e" + std::to_string(next);
    EXPECT_EQ(takeMessage(list->addChild(&o, CString("audio:ext-param"), CString(name.c_str()), 0)), "");
    test::setText(o, "param-collector", "^^param-collector");
    test::setText(o, "param-name", ("plugin." + paramName).c_str());
    test::setText(o, "ext-name", extName);
    EXPECT_EQ(takeMessage(o->init()), "");
    auto* ext = dynamic_cast<CAudioExtParam*>(o);
    ext->setHostIndex(next++);
    return ext;
  }

  double level() { return tree.collector()->getParam(CString("plugin.level"))->getValue(0, 0); }

  test::RootObject defs;
  test::SharedRootScope shared{defs.get()};
  test::AudioParamTree tree;
  CObject* list = nullptr;
  int32_t next = 0;
};

// Only an "ext-name" of exactly "Bypass" makes the host's bypass switch.
TEST_F(CAudioWrapperVST3Parameter, RecordAndTheBypassFlags) {
  const struct {
    const char* extName;
    int32 flags;
    int32 stepCount;
  } cases[] = {{"Bypass", 0x10001, 1}, {"bypass", 1, 0}, {"BYPASS", 1, 0}, {"Bypass2", 1, 0}, {"Level", 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extName);
    CAudioExtParam* ext = bind(c.extName);
    IPtr<Param> p = owned(new Param(ext));
    const ParameterInfo& info = p->getInfo();
    EXPECT_EQ(info.flags, c.flags);
    EXPECT_EQ(info.stepCount, c.stepCount);
    EXPECT_EQ(info.id, ParamID(ext->getHostIndex()));
    EXPECT_EQ(test::fieldText(info.title), c.extName);
    EXPECT_EQ(test::fieldText(info.shortTitle), "");
    EXPECT_EQ(test::fieldText(info.units), "u");
    EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, 0.2);
    EXPECT_EQ(info.unitId, 0);
  }
  // The current value is the host-exposed parameter's.
  CAudioExtParam* ext = bind("Now");
  ext->setNormalizedValue(0.7);
  EXPECT_EQ(owned(new Param(ext))->getNormalized(), 0.7);
}

// The host's change reaches the instance once, then the SDK's dependents;
// a value the instance reports is taken without travelling back.
TEST_F(CAudioWrapperVST3Parameter, HostValuesReachTheInstanceReportedOnesDoNot) {
  CAudioExtParam* ext = bind("Level");
  IPtr<CountingParam> p = owned(new CountingParam(ext));
  ASSERT_TRUE(p->setNormalized(0.5));
  EXPECT_DOUBLE_EQ(level(), 5.0);
  EXPECT_EQ(ext->getNormalizedValue(), 0.5);
  EXPECT_EQ(p->updates, 1);

  p->takeValue(0.9);
  EXPECT_EQ(p->getNormalized(), 0.9);
  EXPECT_DOUBLE_EQ(level(), 5.0) << "a reported value stays out of the instance";
  EXPECT_EQ(p->updates, 1);
  p->takeValue(std::nan(""));
  EXPECT_EQ(p->getNormalized(), 0.0);
}

// The audio thread's form: an unchanged value reaches nothing; a busy
// parameter lock changes nothing and says so, and the same value goes
// through once the lock is free.
TEST_F(CAudioWrapperVST3Parameter, AudioThreadFormNeverWaits) {
  CAudioExtParam* ext = bind("Level");
  IPtr<CountingParam> p = owned(new CountingParam(ext));
  EXPECT_TRUE(p->setFromAudioThread(0.3));
  EXPECT_DOUBLE_EQ(level(), 3.0);
  EXPECT_EQ(p->getNormalized(), 0.3);
  EXPECT_EQ(p->updates, 0) << "no SDK update machinery";

  // The instance moved on; the host's same value again reaches nothing.
  ext->setNormalizedValue(0.6);
  EXPECT_TRUE(p->setFromAudioThread(0.3));
  EXPECT_DOUBLE_EQ(level(), 6.0);

  CAudioParam* param = tree.collector()->getParam(CString("plugin.level"));
  std::promise<void> locked, done;
  std::thread holder([&] {
    CAudioParamLockGuard guard(param, nullptr);
    locked.set_value();
    done.get_future().wait();
  });
  locked.get_future().wait();
  EXPECT_FALSE(p->setFromAudioThread(0.8));
  EXPECT_EQ(p->getNormalized(), 0.3);
  EXPECT_EQ(ext->getNormalizedValue(), 0.6);
  done.set_value();
  holder.join();
  EXPECT_DOUBLE_EQ(level(), 6.0);
  EXPECT_TRUE(p->setFromAudioThread(0.8));
  EXPECT_DOUBLE_EQ(level(), 8.0);
  EXPECT_EQ(p->getNormalized(), 0.8);
  EXPECT_TRUE(p->setFromAudioThread(1.5));
  EXPECT_EQ(p->getNormalized(), 1.0);
}

// Texts: the value texts round-trip; text that does not parse is refused
// and leaves the value alone.
TEST_F(CAudioWrapperVST3Parameter, TextsBothWays) {
  IPtr<Param> level = owned(new Param(bind("Level")));
  IPtr<Param> onOff = owned(new Param(bind("Switch", "switch")));
  EXPECT_EQ(test::shownText(*level, 0.25), "2.5");
  EXPECT_EQ(test::shownText(*level, 1.7), "10.0") << "clamped";
  EXPECT_EQ(test::shownText(*onOff, 0.0), "Off");
  EXPECT_EQ(test::shownText(*onOff, 1.0), "On");
  for (Param* p : {level.get(), onOff.get()}) {
    for (double v : {0.0, 0.13, 0.5, 0.87, 1.0}) {
      SCOPED_TRACE(testing::Message() << test::fieldText(p->getInfo().title) << " " << v);
      const std::string text = test::shownText(*p, v);
      String128 units;
      copyToString128(CString(text.c_str()), units);
      double back = -1.0;
      ASSERT_TRUE(p->fromString(units, back));
      EXPECT_EQ(test::shownText(*p, back), text);
    }
  }
  const char16_t* const refused[] = {u"", u"loud", u"5 apples", u"\u4e2d"};
  for (const char16_t* text : refused) {
    double v = 0.42;
    EXPECT_FALSE(level->fromString(reinterpret_cast<const TChar*>(text), v));
    EXPECT_EQ(v, 0.42);
  }
  double v = 0.0;
  EXPECT_TRUE(level->fromString(STR16("7.5"), v));
  EXPECT_DOUBLE_EQ(v, 0.75);
}

// The product's host-exposed parameters in a started instance: only the
// first is the bypass switch, the enumerations and switches have a step per
// state, and the value texts the host is shown read back as the same text
// (the states named by numbers, "-6;-12;..." and "1;...;8", included).
TEST(CAudioWrapperVST3ParameterProduct, ProductParametersRoundTripTheirTexts) {
  test::ProductSharedData data;
  test::ApplicationScope application;
  test::OpenFace face;
  ASSERT_EQ(face.initLines(), "");
  face.completeStartup();
  const CArray<CAudioExtParam*>& params = face.getExtParamList()->getParams();
  ASSERT_EQ(params.count, 16);
  const int32 steps[16] = {1, 0, 6, 0, 0, 7, 4, 1, 5, 5, 5, 5, 5, 5, 5, 5};
  for (int32_t i = 0; i < params.count; ++i) {
    IPtr<Param> p = owned(new Param(params[i]));
    const ParameterInfo& info = p->getInfo();
    SCOPED_TRACE(test::fieldText(info.title));
    EXPECT_EQ(info.id, ParamID(i));
    EXPECT_EQ(info.flags, i == 0 ? 0x10001 : 1);
    EXPECT_EQ(info.stepCount, steps[i]);
    for (double v : {0.0, 0.1, 0.25, 0.5, 0.6, 0.75, 0.9, 1.0, info.defaultNormalizedValue}) {
      SCOPED_TRACE(v);
      const std::string text = test::shownText(*p, v);
      EXPECT_NE(text, "");
      String128 units;
      copyToString128(CString(text.c_str()), units);
      double back = -1.0;
      ASSERT_TRUE(p->fromString(units, back));
      EXPECT_EQ(test::shownText(*p, back), text);
    }
  }
}

} // namespace
} // namespace zel
