// The plug-in wrapper's instance: init's checks and messages, what a
// successful init leaves, the version and tail texts, the host-index map and
// its edit gestures, start-up, the noise seed of each instance and the
// destructor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAntiDenormalNoise.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/CUpdateNotifier.h"
#include "Other/CAudioInterfaceBase.h"
#include "Support/ConsoleCapture.h"
#include "Support/FreshProcess.h"
#include "Support/WrapperDataSets.h"

namespace zel {
namespace {

using test::OpenFace;
using test::WrapperDataDesc;
using test::WrapperShared;
using Call = test::WrapperTestFace::Call;

// Opens instances on data sets that differ in chosen attributes and checks the error text or the
// state that init leaves. The attribute text made here goes into a WrapperDataDesc, WrapperShared
// loads it, and initLines returns the errors, or an empty text on success. Later tests go on to
// completeStartup, from which point edit gestures and program changes reach the host; the face
// records such calls for takeCalls and count. The last tests depend on a counter of instances that
// runs through the whole process.
std::string project(const std::string& name, const std::string& vendor, const std::string& version,
                    const std::string& code, const std::string& channels, const std::string& groups) {
  return "app-name=\"" + name + "\" app-vendor=\"" + vendor + "\" app-version=\"" + version + "\" plugin-code=\"" +
         code + "\" plugin-intchannel-count=\"" + channels + "\" plugin-group-count=\"" + groups + "\"";
}

// init's first error line for a data set (empty on success), and whether
// the error carries the wrapper's location line.
struct InitResult {
  std::string message;
  bool located = false;
};

InitResult initWith(const WrapperDataDesc& desc) {
  WrapperShared shared(desc);
  // Checked apart from init, so that a data set which fails to load is not mistaken for an init
  // error.
  EXPECT_EQ(shared.loadError(), "");
  OpenFace face;
  const std::string lines = face.initLines();
  // The message is the text up to the first line break, or all of it when there is none. The
  // location is looked for in the whole text, because it comes on a line of its own.
  return {lines.substr(0, lines.find('\n')), lines.find("Sources/Audio/CAudioWrapper.cpp( ") != std::string::npos};
}

TEST(CAudioWrapperInit, ErrorsAndTheirMessages) {
  // Each row departs from the first in one point. The limits are tried on both sides: 1 and 16
  // channels pass while 0 and 17 fail, and 1 group passes while 0 and 9 fail. A missing channel
  // count is refused like 0.
  const struct {
    const char* what;
    std::string project;
    // Names one object to leave out of the data set, so that init's lookup of it fails; empty
    // leaves the set complete.
    const char* omit;
    const char* message;
  } cases[] = {
      {"valid", project("T", "M", "2.7", "Tst1", "8", "8"), "", ""},
      {"empty name", project("", "M", "2.7", "Tst1", "8", "8"), "", "Plug-in name is empty."},
      {"empty vendor", project("T", "", "2.7", "Tst1", "8", "8"), "", "Vendor name is empty."},
      {"0 channels", project("T", "M", "2.7", "Tst1", "0", "8"), "",
       "Invalid 'plugin-intchannel-count' attribute value."},
      {"17 channels", project("T", "M", "2.7", "Tst1", "17", "8"), "",
       "Invalid 'plugin-intchannel-count' attribute value."},
      {"no channel count", project("T", "M", "2.7", "Tst1", "", "8"), "",
       "Invalid 'plugin-intchannel-count' attribute value."},
      {"1 channel", project("T", "M", "2.7", "Tst1", "1", "8"), "", ""},
      {"16 channels", project("T", "M", "2.7", "Tst1", "16", "8"), "", ""},
      {"0 groups", project("T", "M", "2.7", "Tst1", "8", "0"), "", "Invalid 'plugin-group-count' attribute value."},
      {"9 groups", project("T", "M", "2.7", "Tst1", "8", "9"), "", "Invalid 'plugin-group-count' attribute value."},
      {"1 group", project("T", "M", "2.7", "Tst1", "8", "1"), "", ""},
      {"3-character code", project("T", "M", "2.7", "Tst", "8", "8"), "", "Invalid plug-in code in string 'Tst'."},
      {"5-character code", project("T", "M", "2.7", "Tst12", "8", "8"), "",
       "Invalid plug-in code in string 'Tst12'."},
      {"bad version", project("T", "M", "2", "Tst1", "8", "8"), "", "Invalid version in string '2'."},
      {"no cctable", project("T", "M", "2.7", "Tst1", "8", "8"), "cctable", "Unable to find object"},
      {"no ext-param list", project("T", "M", "2.7", "Tst1", "8", "8"), "ext-param-list", "Unable to find object"},
      {"no registry", project("T", "M", "2.7", "Tst1", "8", "8"), "param-registry", "Unable to find object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WrapperDataDesc desc;
    desc.project = c.project;
    desc.omit = c.omit;
    const InitResult r = initWith(desc);
    EXPECT_EQ(r.message.substr(0, std::string(c.message).size()), c.message);
    if (*c.message) {
      EXPECT_TRUE(r.located) << "the wrapper adds its location line";
    }
  }
}

TEST(CAudioWrapperInit, OutputProcessOfAnotherClassFailsAfterBothWereMade) {
  WrapperDataDesc desc;
  // The node keeps the name init looks for, so the lookup succeeds and only the check of its class
  // can fail.
  desc.output = R"(<audio:modNode name="modOutput" bypass-state-id="-1"/>)";
  WrapperShared shared(desc);
  ASSERT_EQ(shared.loadError(), "");
  OpenFace face;
  const std::string lines = face.initLines();
  EXPECT_EQ(lines.substr(0, lines.find('\n')),
            "Output process object 'shared::audio.modOutput' is not of required 'CModOutput' type.");
  // The destructor releases what was built.
}

TEST(CAudioWrapperInit, WithoutApplicationObjectNothingIsBuilt) {
  WrapperShared shared;
  // The pointer is cleared only once the data set is built, and it is put back before the checks,
  // so the face and the data set are torn down with the application in place.
  CApplication* application = g_application;
  g_application = nullptr;
  OpenFace face;
  const std::string lines = face.initLines();
  g_application = application;
  EXPECT_EQ(lines.substr(0, lines.find('\n')), "No application object created.");
  EXPECT_EQ(face.getInstanceRoot(), nullptr);
}

TEST(CAudioWrapperInit, VersionsAndTails) {
  // A version has two or three numbers, and a missing third one reads as build 0. One part, four
  // parts, a sign, an empty part and a trailing dot are all refused. In the failing rows only
  // major matters.
  const struct {
    const char* version;
    int32_t major, minor, build; // -1: fails
  } versions[] = {
      {"2.7", 2, 7, 0},   {"2.7.1", 2, 7, 1}, {"0.0", 0, 0, 0},  {"3", -1, 0, 0},      {"1.2.3.4", -1, 0, 0},
      {"2.x", -1, 0, 0},  {"2.-1", -1, 0, 0}, {"2..1", -1, 0, 0}, {"2.7.", -1, 0, 0}, {"", -1, 0, 0},
  };
  for (const auto& v : versions) {
    SCOPED_TRACE(v.version);
    WrapperDataDesc desc;
    desc.project = project("T", "M", v.version, "Tst1", "8", "8");
    WrapperShared shared(desc);
    OpenFace face;
    const std::string lines = face.initLines();
    if (v.major < 0) {
      // The refused text is quoted back in the message, even when it is empty.
      EXPECT_EQ(lines.substr(0, lines.find('\n')),
                std::string("Invalid version in string '") + v.version + "'.");
      continue;
    }
    ASSERT_EQ(lines, "");
    int32_t major = -1, minor = -1, build = -1;
    face.getVersion(major, minor, build);
    EXPECT_EQ(major, v.major);
    EXPECT_EQ(minor, v.minor);
    EXPECT_EQ(build, v.build);
  }
  // Whether there is a tail depends on the attribute being present, not on its value: "0" gives a
  // tail of 0 seconds. Text that is no number falls back to 0.4.
  const struct {
    const char* attribute;
    bool hasTail;
    double seconds;
  } tails[] = {{"", false, 0.0}, {R"(plugin-tail="0.4")", true, 0.4}, {R"(plugin-tail="abc")", true, 0.4},
               {R"(plugin-tail="2.5")", true, 2.5}, {R"(plugin-tail="0")", true, 0.0}};
  for (const auto& t : tails) {
    SCOPED_TRACE(t.attribute);
    WrapperDataDesc desc;
    desc.options = t.attribute;
    WrapperShared shared(desc);
    OpenFace face;
    ASSERT_EQ(face.initLines(), "");
    EXPECT_EQ(face.hasTail(), t.hasTail);
    EXPECT_DOUBLE_EQ(face.getTailSeconds(), t.seconds);
  }
}

TEST(CAudioWrapperInit, WhatInitLeaves) {
  WrapperDataDesc desc;
  // Channel and group counts, and the third version number, differ from those of the other tests,
  // so values read from the attributes cannot be confused with fixed ones.
  desc.project = project("Test", "Maker", "2.7.1", "Tst1", "6", "3");
  desc.options = R"(is-symmetric-io="true" use-sidechain="true")";
  WrapperShared shared(desc);
  // The capture has to begin before init, which prints the timing line looked for at the end.
  test::ConsoleCapture console;
  OpenFace face;
  ASSERT_EQ(face.initLines(), "");
  // The first character goes into the highest byte, so "Tst1" becomes 0x54737431 whatever the byte
  // order of the machine.
  EXPECT_EQ(face.getPluginCode(), uint32_t('T') << 24 | uint32_t('s') << 16 | uint32_t('t') << 8 | uint32_t('1'));
  EXPECT_EQ(test::text(face.getPluginName()), "Test");
  EXPECT_EQ(test::text(face.getVendorName()), "Maker");
  EXPECT_EQ(face.getIntChannelCount(), 6u);
  EXPECT_EQ(face.getGroupCount(), 3u);
  // Until the host sets its channels there is one in and one out. The side-chain count is 0 even
  // though the data set uses a side-chain.
  EXPECT_EQ(face.getInChannelCount(), 1u);
  EXPECT_EQ(face.getOutChannelCount(), 1u);
  EXPECT_EQ(face.getSideChainChannelCount(), 0u);
  EXPECT_EQ(face.getSampleRate(), CAudioEnv::kDefaultSampleRate);
  EXPECT_TRUE(face.isSymmetricIO());
  EXPECT_TRUE(face.usesSideChain());
  EXPECT_FALSE(face.isStarted());
  ASSERT_NE(face.getPlugin(), nullptr);
  EXPECT_EQ(face.getPlugin()->getParent(), face.getInstanceRoot());
  EXPECT_NE(face.getAudioEnv(), nullptr);
  EXPECT_NE(face.getCollector(), nullptr);
  EXPECT_NE(face.getRegistry(), nullptr);
  EXPECT_NE(face.getCCTable(), nullptr);
  EXPECT_NE(face.getInterfaceBase(), nullptr);
  EXPECT_EQ(face.getInterfaceBase()->getDataProvider(), nullptr) << "handed over at start-up";
  bool timed = false;
  // A search from the end that is limited to position 0 can match only at the start of the line,
  // which makes it a prefix test.
  for (const std::string& line : console.lines()) timed |= line.rfind("CAudioWrapper init time: ", 0) == 0;
  EXPECT_TRUE(timed);
}

// Host parameters by list place: a later binding of the same element takes
// the element over; gestures reach the host only once started.
TEST(CAudioWrapperInit, HostIndexMapAndEditGestures) {
  // Makes the text of one list entry. Nothing in it states a host index, since that follows from
  // the entry's place in the list.
  auto ext = [](const char* name, const char* param, int group, int element) {
    return std::string("<audio:ext-param name=\"") + name + R"(" param-collector="^^param-collector" param-name=")" +
           param + "\" group=\"" + std::to_string(group) + "\" element-index=\"" + std::to_string(element) +
           "\" ext-name=\"" + name + "\"/>";
  };
  WrapperDataDesc desc;
  // The entries take places 0 to 3. The first and third bind the same element, bypass-enable 0, 0,
  // so looking it up has to give 2 and not 0.
  desc.extParams = ext("a", "plugin.modMain.bypass-enable", 0, 0) + ext("b", "plugin.modMain.host-bpm", 0, 0) +
                   ext("c", "plugin.modMain.bypass-enable", 0, 0) + ext("d", "plugin.modMain.bypass-enable", 1, 3);
  WrapperShared shared(desc);
  OpenFace face;
  ASSERT_EQ(face.initLines(), "");
  CAudioParam* bypass = face.param("bypass-enable");
  CAudioParam* bpm = face.param("host-bpm");
  EXPECT_EQ(face.findHostIndex(bypass, 0, 0), 2) << "the later binding";
  EXPECT_EQ(face.findHostIndex(bpm, 0, 0), 1);
  EXPECT_EQ(face.findHostIndex(bypass, 1, 3), 3);
  // Group and element are swapped against the entry at 1, 3; a lookup that mixed them up would
  // find 3 here.
  EXPECT_EQ(face.findHostIndex(bypass, 3, 1), -1);
  EXPECT_EQ(face.findHostIndex(face.param("host-rec"), 0, 0), -1);
  const CArray<CAudioExtParam*>& params = face.getExtParamList()->getParams();
  ASSERT_EQ(params.count, 4);
  // The entry that lost its element still keeps its own host index 0; only the lookup from
  // parameter to index prefers the later one.
  for (int32_t i = 0; i < params.count; ++i) EXPECT_EQ(params[i]->getHostIndex(), i);

  face.beginParamEdit(bypass, 0, 0);
  EXPECT_TRUE(face.takeCalls().empty()) << "not started";
  face.completeStartup();
  ASSERT_TRUE(face.isStarted());
  // Taking the calls also clears them, so the list read below holds nothing but the gestures.
  face.takeCalls(); // values reported at start-up
  face.beginParamEdit(bypass, 0, 0);
  face.endParamEdit(bypass, 0, 0);
  face.beginParamEdit(bypass, 1, 3);
  face.beginParamEdit(bypass, 2, 2); // unbound
  const std::vector<Call> calls = face.takeCalls();
  // Four gestures were made, but the one on an unbound element has no host index to report and is
  // dropped.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, Call::kBeginEdit);
  EXPECT_EQ(calls[0].index, 2);
  EXPECT_EQ(calls[1].kind, Call::kEndEdit);
  EXPECT_EQ(calls[1].index, 2);
  EXPECT_EQ(calls[2].kind, Call::kBeginEdit);
  EXPECT_EQ(calls[2].index, 3);
}

TEST(CAudioWrapperInit, HostParamEventsSetTheBoundElement) {
  WrapperShared shared;
  OpenFace face;
  ASSERT_EQ(face.initLines(), "");
  face.completeStartup();
  CAudioParam* bypass = face.param("bypass-enable");
  EXPECT_TRUE(face.applyHostParamEvent({0, CAudioHostParamEvent::kParamChange, 0, 1.0}));
  EXPECT_EQ(bypass->getValue(0, 0), 1.0);
  // An index outside the list returns true although nothing is set: the event is finished with,
  // and keeping it for a retry would never help.
  for (int32_t index : {-1, 1, 1000}) EXPECT_TRUE(face.applyHostParamEvent({0, 1, index, 0.0})) << index;
  EXPECT_EQ(bypass->getValue(0, 0), 1.0) << "indexes outside the list are ignored";
  {
    test::HeldParamLock held(bypass);
    EXPECT_FALSE(face.applyHostParamEvent({0, 1, 0, 0.0})) << "a busy lock: the event stays pending";
  }
  EXPECT_EQ(bypass->getValue(0, 0), 1.0);
  // The same event goes through once the lock is free, so the refusal above changed nothing that
  // stands in the way of a retry.
  EXPECT_TRUE(face.applyHostParamEvent({0, 1, 0, 0.0}));
  EXPECT_EQ(bypass->getValue(0, 0), 0.0);
}

TEST(CAudioWrapperInit, ChannelCountsAndSampleFormat) {
  WrapperShared shared;
  OpenFace face;
  ASSERT_EQ(face.initLines(), "");
  // The arguments are main inputs, outputs and side-chain inputs. The total of inputs is 2 + 1 =
  // 3, and the output count is passed on to the output module.
  face.setChannelCounts(2, 6, 1);
  EXPECT_EQ(face.getInChannelCount(), 3u) << "main plus side-chain";
  EXPECT_EQ(face.getOutChannelCount(), 6u);
  EXPECT_EQ(face.getSideChainChannelCount(), 1u);
  EXPECT_EQ(face.m_outputModule->m_hostChannelCount, 6u);
  CAudioWrapper::SampleFormat format;
  format.out64 = true;
  format.outInterleaved = true;
  // Only the output side of the format is set; the check is that it reaches the module that writes
  // the host's buffers.
  face.setSampleFormat(format);
  EXPECT_TRUE(face.m_outputModule->m_sample64);
  EXPECT_TRUE(face.m_outputModule->m_interleaved);
  // Negative counts become 0 one by one, so the input total is 0 and not -5.
  face.setChannelCounts(-3, -1, -2);
  EXPECT_EQ(face.getInChannelCount(), 0u);
  EXPECT_EQ(face.getOutChannelCount(), 0u);
  EXPECT_EQ(face.getSideChainChannelCount(), 0u);
}

TEST(CAudioWrapperInit, StartUpHandsOverProviderAndProgramListener) {
  WrapperShared shared;
  OpenFace face;
  ASSERT_EQ(face.initLines(), "");
  // One update object serves for all the calls and at first has no sender set by the test.
  CUpdate update;
  face.getRegistry()->notify(&update);
  EXPECT_EQ(face.count(Call::kProgram), 0u) << "not started";
  face.completeStartup();
  EXPECT_TRUE(face.isStarted());
  EXPECT_EQ(face.getInterfaceBase()->getDataProvider(), static_cast<CAudioInterfaceDataProvider*>(&face));
  face.getRegistry()->notify(&update);
  // Reading the count does not clear it, so the total has to be 1 here and still 1 after the last
  // notification.
  EXPECT_EQ(face.count(Call::kProgram), 1u);
  // Nothing but the sender changes between the two notifications, so the sender alone decides
  // whether the host is told.
  update.sender = static_cast<CAudioWrapper*>(&face);
  face.getRegistry()->notify(&update);
  EXPECT_EQ(face.count(Call::kProgram), 1u) << "the wrapper's own switch is not echoed";
}

TEST(CAudioWrapperInit, EachInstanceSeedsItsNoiseWithTheNextNumber) {
  WrapperShared shared;
  OpenFace a;
  OpenFace b;
  // Compared with each other rather than with fixed numbers, because earlier tests in this process
  // have already moved the counter on.
  EXPECT_EQ(b.m_instanceNumber, a.m_instanceNumber + 1);
  for (OpenFace* face : {&a, &b}) {
    CAntiDenormalNoise expected;
    // A generator seeded by hand with the same number must have exactly the same state, which also
    // proves that the instance has not drawn from its noise yet.
    expected.seed(face->m_instanceNumber);
    EXPECT_EQ(face->m_noise.a, expected.a);
    EXPECT_EQ(face->m_noise.b, expected.b);
    EXPECT_EQ(face->m_noise.c, expected.c);
  }
}

// Neither instance is initialised and no data set is loaded: the number is given at construction.
void checkFirstInstancesOfAProcess() {
  OpenFace a;
  OpenFace b;
  EXPECT_EQ(a.m_instanceNumber, 1u);
  EXPECT_EQ(b.m_instanceNumber, 2u);
}

// Needs a process of its own, since any instance made earlier would have used up number 1.
// googletest runs suites whose names end in DeathTest ahead of the others.
TEST(CAudioWrapperDeathTest, FirstInstanceOfAProcessIsNumberOne) { RUN_IN_FRESH_PROCESS(checkFirstInstancesOfAProcess()); }

} // namespace
} // namespace zel
