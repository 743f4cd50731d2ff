/*
 * Checks SingleComponentEffect, one object that serves as component, audio processor and edit
 * controller, by way of a small subclass that adds busses and counts its state calls. The first
 * test follows the life cycle: initialize takes a reference to the host context and creates the
 * busses, terminate gives both up, and a new initialize may follow. The others use an effect that
 * was never initialized, to check the shared reference count and that the two setState methods
 * stay separate. Effects are made with new and end through release, not delete.
 */
#include <gtest/gtest.h>

#include "Audio/VST/SingleComponentEffect.h"
#include "pluginterfaces/base/ustring.h"

namespace zel {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// A host context: a plain reference-counted object.
class CHostContext final : public FUnknown {
public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
      addRef();
      *obj = this;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++refs; }
  // Only counts and deletes nothing, as the context lives on the test's stack and refs is read
  // after the effect has let go.
  uint32 PLUGIN_API release() override { return --refs; }
  // Starts at 1 for the test itself, so 2 means that the effect holds the host and 1 that it
  // doesn't.
  uint32 refs = 1;
};

// An effect with a stereo input and output, one event input and a
// component state of its own.
class CTestEffect final : public SingleComponentEffect {
public:
  tresult PLUGIN_API initialize(FUnknown* context) override {
    // The busses are added only once the base class has agreed. Without this early return a
    // refused second initialize would add them again and the counts below would be 2.
    if (tresult r = SingleComponentEffect::initialize(context); r != kResultOk) return r;
    addAudioInput(STR16("In"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
    addAudioOutput(STR16("Out"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
    addEventInput(STR16("Events"), 1, kMain, BusInfo::kDefaultActive);
    return kResultOk;
  }
  int componentStateCalls = 0;

protected:
  // Ignores the stream, which is why the state test can pass null.
  tresult componentSetState(IBStream*) override {
    ++componentStateCalls;
    return kResultOk;
  }
};

TEST(SingleComponentEffect, BussesFromInitializeToTerminate) {
  CHostContext host;
  auto* effect = new CTestEffect;
  ASSERT_EQ(effect->initialize(&host), kResultOk);
  EXPECT_EQ(host.refs, 2u);
  // A second initialize without terminate is refused and adds nothing.
  EXPECT_EQ(effect->initialize(&host), kResultFalse);
  EXPECT_EQ(effect->getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(effect->getBusCount(kEvent, kInput), 1);
  EXPECT_EQ(effect->getBusCount(kEvent, kOutput), 0);
  // A media type that doesn't exist counts as having no busses; it is not an error.
  EXPECT_EQ(effect->getBusCount(MediaType(7), kInput), 0);

  BusInfo info{};
  ASSERT_EQ(effect->getBusInfo(kAudio, kOutput, 0, info), kResultTrue);
  // Two channels follow from the stereo arrangement given to addAudioOutput.
  EXPECT_EQ(info.channelCount, 2);
  EXPECT_EQ(info.direction, kOutput);
  char name[8];
  UString(info.name, 128).toAscii(name, sizeof(name));
  EXPECT_STREQ(name, "Out");
  // There is one bus per audio direction, so index 0 is the only valid one; 1, -1 and 3 are all
  // refused.
  EXPECT_EQ(effect->getBusInfo(kAudio, kOutput, 1, info), kInvalidArgument);
  EXPECT_EQ(effect->getBusInfo(kAudio, kOutput, -1, info), kInvalidArgument);
  EXPECT_EQ(effect->activateBus(kAudio, kInput, 3, true), kInvalidArgument);
  EXPECT_EQ(effect->activateBus(kAudio, kInput, 0, false), kResultTrue);
  ASSERT_EQ(effect->getBusInfo(kAudio, kInput, 0, info), kResultTrue);
  // Switching a bus off does not touch this flag, which describes the bus's default and not its
  // present state.
  EXPECT_EQ(info.flags & BusInfo::kDefaultActive, uint32(BusInfo::kDefaultActive));

  SpeakerArrangement arr = 0;
  ASSERT_EQ(effect->getBusArrangement(kInput, 0, arr), kResultTrue);
  EXPECT_EQ(arr, SpeakerArr::kStereo);
  EXPECT_EQ(effect->getBusArrangement(kInput, 1, arr), kInvalidArgument);

  ASSERT_EQ(effect->terminate(), kResultOk);
  EXPECT_EQ(effect->getBusCount(kAudio, kInput), 0);
  EXPECT_EQ(effect->getBusCount(kEvent, kInput), 0);
  // The reference taken by initialize has been given back.
  EXPECT_EQ(host.refs, 1u);
  // After terminate it can start again.
  EXPECT_EQ(effect->initialize(&host), kResultOk);
  EXPECT_EQ(effect->getBusCount(kAudio, kInput), 1);
  // Terminate goes first so that the host reference is returned while the context still exists;
  // release then drops the creation reference.
  effect->terminate();
  effect->release();
}

TEST(SingleComponentEffect, EveryFaceSharesOneObjectAndOneCount) {
  auto* effect = new CTestEffect;
  IComponent* component = nullptr;
  IAudioProcessor* processor = nullptr;
  IEditController* controller = nullptr;
  // Each query goes through the face obtained before it, so any of them must lead to the others.
  // Creation and three queries make four references, and the releases count down 3, 2, 1, 0
  // whichever face they are called on.
  ASSERT_EQ(effect->queryInterface(IComponent::iid, reinterpret_cast<void**>(&component)), kResultOk);
  ASSERT_EQ(component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor)), kResultOk);
  ASSERT_EQ(processor->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller)), kResultOk);
  EXPECT_EQ(controller->release(), 3u);
  EXPECT_EQ(processor->release(), 2u);
  EXPECT_EQ(component->release(), 1u);
  EXPECT_TRUE(effect->isTypeOf("SingleComponentEffect"));
  // The type check also accepts the name of the SDK base class, not just the effect's own.
  EXPECT_TRUE(effect->isTypeOf("EditController"));
  EXPECT_EQ(effect->release(), 0u);
}

TEST(SingleComponentEffect, ComponentAndControllerStatesStayApart) {
  auto* effect = new CTestEffect;
  // Both interfaces declare a setState, so the pointer's static type decides which one is called
  // on the same object.
  IComponent* component = effect;
  IEditController* controller = effect;
  EXPECT_EQ(component->setState(nullptr), kResultOk);
  EXPECT_EQ(effect->componentStateCalls, 1);
  // The controller's state is the SDK's default and reaches nothing here.
  EXPECT_EQ(controller->setState(nullptr), kNotImplemented);
  EXPECT_EQ(effect->componentStateCalls, 1);
  // CTestEffect overrides only the setting half, so reading the component state gets the base
  // class's answer.
  EXPECT_EQ(component->getState(nullptr), kNotImplemented);

  EXPECT_EQ(effect->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(effect->canProcessSampleSize(kSample64), kResultFalse);
  EXPECT_EQ(effect->getTailSamples(), kNoTail);
  effect->release();
}

} // namespace
} // namespace zel
