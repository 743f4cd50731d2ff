// The host state a wrapper turns into parameters: sample rate, offline
// switch with the oversampling mode, tempo, recording, track name, the
// latency cycle, the editor size with the user-interface scale, and the
// audio thread's writes that find a parameter lock busy.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Support/WrapperDataSets.h"

namespace zel {
namespace {

using test::OpenFace;
using test::WrapperDataDesc;
using test::WrapperShared;
using Call = test::WrapperTestFace::Call;

// Calls the setters a host would use and compares the wrapper's getters with the parameters they
// feed. Settings go into the local or group store, before the instance is opened or while it
// lives, and initLines has to succeed before any parameter is looked up. Write counters show
// whether a repeated value is written again, the recorded resize calls show what was asked of the
// host, and held parameter locks force the non-waiting setters to leave their values for
// retryPendingWrites.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// An empty message means the value was stored. ASSERT only leaves this helper, so after a failure
// the calling test still runs on.
void writeSetting(CAppData& store, const char* name, const char* value) {
  ASSERT_EQ(test::takeMessage(store.writeString(CString(name), CString(value), nullptr)), "");
}

TEST(CAudioWrapperHostState, SampleRateRefusesWhatIsNotAPositiveNumber) {
  WrapperShared shared;
  OpenFace face;
  ASSERT_EQ(face.initLines(), "");
  // NaN compares false with any number, so a plain test for zero or less would let it through.
  // After each refusal the former rate must still be in force.
  for (double rate : {kNaN, kInf, -kInf, 0.0, -48000.0}) {
    EXPECT_FALSE(face.setSampleRate(rate)) << rate;
    EXPECT_EQ(face.getSampleRate(), 44100.0);
  }
  EXPECT_TRUE(face.setSampleRate(48000.0));
  EXPECT_EQ(face.getSampleRate(), 48000.0);
  // Setting the rate already in use is a success, not a refusal.
  EXPECT_TRUE(face.setSampleRate(48000.0));
}

TEST(CAudioWrapperHostState, OversamplingModes) {
  // Without a level the offline mode falls as the rate rises: 2 at 44.1 kHz, 1 at 96 kHz, 0 at 192
  // kHz. Forcing keeps the size and turns the sign, so 2 becomes -2 and 0 stays 0. Text that is no
  // number acts like an absent level, while numbers are bounded to 0 to 3: -5 gives 0 and
  // 2147483647 gives 3.
  const struct {
    const char* level;  // "" when absent
    const char* force;  // "" when absent
    double rate;
    int32_t mode;
  } cases[] = {
      {"", "", 44100.0, 2},  {"", "", 96000.0, 1},  {"", "", 192000.0, 0},  {"3", "", 48000.0, 3},
      {"", "1", 44100.0, -2}, {"", "1", 96000.0, -1}, {"", "1", 192000.0, 0}, {"3", "1", 48000.0, -3},
      {"abc", "", 44100.0, 2}, {"-5", "", 44100.0, 0}, {"2147483647", "", 44100.0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " " << c.force << " " << c.rate);
    WrapperDataDesc desc;
    desc.options = R"(auto-oversampling-rtmode="1")";
    WrapperShared shared(desc);
    // The level is read from the group store and the force switch from the local one. Both are
    // stored before the instance is opened.
    if (*c.level) writeSetting(shared.folders().group(), "oversampling-level", c.level);
    if (*c.force) writeSetting(shared.folders().local(), "force-auto-oversampling", c.force);
    OpenFace face;
    ASSERT_EQ(face.initLines(), "");
    EXPECT_EQ(face.getOversamplingMode(), 0) << "real time: the setting less 1";
    // The rate is set ahead of the offline switch, because the offline mode is derived from it.
    ASSERT_TRUE(face.setSampleRate(c.rate));
    face.setOfflineMode(true);
    EXPECT_EQ(face.getOversamplingMode(), c.mode);
    EXPECT_EQ(face.param("host-oversampling-mode")->getValue(0, 0), c.mode);
    EXPECT_EQ(face.param("host-offline")->getValue(0, 0), 1.0);
    // Leaving offline brings back the real-time mode, here 1 less 1, in both the getter and the
    // parameter.
    face.setOfflineMode(false);
    EXPECT_EQ(face.getOversamplingMode(), 0);
    EXPECT_EQ(face.param("host-oversampling-mode")->getValue(0, 0), 0.0);
    EXPECT_EQ(face.param("host-offline")->getValue(0, 0), 0.0);
  }
  // A second real-time setting shows that the mode is not simply 0 outside offline: 3 less 1 gives
  // 2, and the parameter already holds it after init.
  WrapperDataDesc desc;
  desc.options = R"(auto-oversampling-rtmode="3")";
  WrapperShared shared(desc);
  OpenFace face;
  ASSERT_EQ(face.initLines(), "");
  EXPECT_EQ(face.getOversamplingMode(), 2);
  EXPECT_EQ(face.param("host-oversampling-mode")->getValue(0, 0), 2.0);
}

TEST(CAudioWrapperHostState, LatencyCycle) {
  WrapperShared shared;
  OpenFace face;
  ASSERT_EQ(face.initLines(), "");
  CAudioParam* flag = face.param("host-latency-change");
  // The counter is attached after init, so writes made during init are not in its count.
  test::WriteCounter writes(flag);
  face.acknowledgeLatency();
  EXPECT_EQ(writes.count, 1) << "the first query after construction writes 0";
  EXPECT_EQ(flag->getValue(0, 0), 0.0);
  face.acknowledgeLatency();
  EXPECT_EQ(writes.count, 1);
  // Each cycle adds two counted writes, one when the raised flag is delivered and one when it is
  // acknowledged. The count goes from 1 to 3 and then to 5; the report itself and the second
  // acknowledgement add nothing.
  for (int cycle = 0; cycle < 2; ++cycle) {
    face.reportLatencyChange();
    EXPECT_EQ(flag->getValue(0, 0), 1.0);
    // Written from the block, which never waits for the listeners: they
    // hear of it when the block's end delivers the deferred updates.
    EXPECT_EQ(writes.count, 1 + 2 * cycle);
    flag->getCollector()->deliverDeferredUpdates();
    face.acknowledgeLatency();
    EXPECT_EQ(flag->getValue(0, 0), 0.0);
    face.acknowledgeLatency();
    EXPECT_EQ(writes.count, 3 + 2 * cycle);
  }
  // One latency call to the host for each report; acknowledging makes none.
  EXPECT_EQ(face.count(Call::kLatency), 2u);
}

TEST(CAudioWrapperHostState, TempoRecordingAndTrackName) {
  {
    WrapperShared shared;
    OpenFace face;
    ASSERT_EQ(face.initLines(), "");
    test::WriteCounter writes(face.param("host-bpm"));
    face.setHostTempo(90.0);
    face.setHostRecording(true);
    EXPECT_EQ(writes.count, 0) << "without use-host-bpm";
    EXPECT_EQ(face.param("host-rec")->getValue(0, 0), 0.0) << "without use-host-recording";
  }
  WrapperDataDesc desc;
  desc.options = R"(use-host-bpm="true" use-host-recording="true")";
  WrapperShared shared(desc);
  OpenFace face;
  ASSERT_EQ(face.initLines(), "");
  CAudioParam* bpm = face.param("host-bpm");
  test::WriteCounter tempoWrites(bpm);
  face.setHostTempo(120.0);
  EXPECT_EQ(tempoWrites.count, 1) << "the first tempo differs from -1 even when it equals the default";
  face.setHostTempo(120.0);
  // A tempo that is not finite is dropped and leaves the last one in place.
  face.setHostTempo(kNaN);
  face.setHostTempo(kInf);
  EXPECT_EQ(tempoWrites.count, 1);
  face.setHostTempo(97.5);
  EXPECT_EQ(bpm->getValue(0, 0), 97.5);

  CAudioParam* rec = face.param("host-rec");
  test::WriteCounter recWrites(rec);
  // The flag starts as false, so this call changes nothing and is not written. The two writes
  // counted below come from switching on and off.
  face.setHostRecording(false);
  EXPECT_EQ(recWrites.count, 0);
  face.setHostRecording(true);
  EXPECT_EQ(rec->getValue(0, 0), 1.0);
  face.setHostRecording(false);
  EXPECT_EQ(rec->getValue(0, 0), 0.0);
  EXPECT_EQ(recWrites.count, 2);

  CAudioParam* track = face.param("host-track-name");
  test::WriteCounter nameWrites(track);
  face.setHostTrackName(CString("Bass"));
  EXPECT_EQ(test::text(track->getString(0, 0)), "Bass");
  face.setHostTrackName(CString("Bass"));
  EXPECT_EQ(nameWrites.count, 1);
  // The shorter name is the start of the old one, so a comparison over the shorter length alone
  // would miss the change.
  face.setHostTrackName(CString("Bas"));
  EXPECT_EQ(test::text(track->getString(0, 0)), "Bas");
}

// The audio thread never waits: a busy parameter leaves its write pending,
// the latest value winning, until a block retries it.
TEST(CAudioWrapperThreads, HostStateWritesWaitForTheNextBlock) {
  WrapperDataDesc desc;
  desc.options = R"(use-host-bpm="true" auto-oversampling-rtmode="1")";
  WrapperShared shared(desc);
  OpenFace face;
  ASSERT_EQ(face.initLines(), "");
  face.setOfflineMode(true); // reads the settings: level 1 at 44.1 kHz, mode 2
  face.setOfflineMode(false);
  CAudioParam* bpm = face.param("host-bpm");
  CAudioParam* offline = face.param("host-offline");
  CAudioParam* mode = face.param("host-oversampling-mode");
  CAudioParam* latency = face.param("host-latency-change");
  {
    // With all four locks held, each call below has to store its value and return. Both tempos
    // find the lock busy, and only 130 may survive.
    test::HeldParamLock heldBpm(bpm);
    test::HeldParamLock heldOffline(offline);
    test::HeldParamLock heldMode(mode);
    test::HeldParamLock heldLatency(latency);
    face.trySetHostTempo(100.0);
    face.trySetHostTempo(130.0);
    face.trySetOfflineMode(true);
    face.reportLatencyChange();
    face.retryPendingWrites(); // still busy
    EXPECT_EQ(face.getOversamplingMode(), 2) << "the mode follows at once; its parameter waits";
  }
  // These are the values from before the scope, 120 being the default tempo: neither the calls nor
  // the retry inside the scope got through.
  EXPECT_EQ(bpm->getValue(0, 0), 120.0);
  EXPECT_EQ(offline->getValue(0, 0), 0.0);
  EXPECT_EQ(mode->getValue(0, 0), 0.0);
  EXPECT_EQ(latency->getValue(0, 0), 0.0);
  // One retry with the locks free delivers all four values.
  face.retryPendingWrites();
  EXPECT_EQ(bpm->getValue(0, 0), 130.0);
  EXPECT_EQ(offline->getValue(0, 0), 1.0);
  EXPECT_EQ(mode->getValue(0, 0), 2.0);
  EXPECT_EQ(latency->getValue(0, 0), 1.0);

  // Nothing pending: a retry writes nothing; a free lock writes at once.
  test::WriteCounter writes(bpm);
  face.retryPendingWrites();
  EXPECT_EQ(writes.count, 0);
  face.trySetHostTempo(140.0);
  EXPECT_EQ(bpm->getValue(0, 0), 140.0);
  // A waiting write drops what was pending for the same parameter.
  {
    // The busy lock leaves a 1 waiting. The acknowledgement then writes 0 and has to discard that
    // 1, or the retry after it would raise the flag again.
    test::HeldParamLock held(latency);
    face.reportLatencyChange();
  }
  face.acknowledgeLatency();
  face.retryPendingWrites();
  EXPECT_EQ(latency->getValue(0, 0), 0.0);
}

// One row of the size table. The minimum is given as ready attribute text and may name one side
// only; width and height are the scaled result.
struct EditorCase {
  const char* what;
  const char* scale;      // "ui-scale"; "" when absent
  std::string windowSize; // "" without the parameter
  const char* minimum;    // project attributes
  int32_t width, height;
};

TEST(CAudioWrapperHostState, EditorSizes) {
  // Width and height are scaled alike: 620 by 168 at 1.5 gives 930 by 252. The scale is bounded to
  // 0.5 and 4, so 0 gives 310 and 100 gives 2480, and text that is no number counts as 1. The 600
  // by 450 used without the parameter is not scaled but the minimum is: 700 becomes 1050 and wins
  // over 600, while 200 becomes 300 and loses to 450. A minimum with one side is ignored.
  const EditorCase cases[] = {
      {"scale 1.5", "1.5", "620,168", "", 930, 252},
      {"no scale", "", "620,168", "", 620, 168},
      {"without values", "1.5", "", "", 600, 450},
      {"minimum", "1.5", "620,168", R"(min-window-width="700" min-window-height="200")", 1050, 300},
      {"minimum without values", "1.5", "", R"(min-window-width="700" min-window-height="200")", 1050, 450},
      {"minimum below the size", "1.5", "620,168", R"(min-window-width="100" min-window-height="100")", 930, 252},
      {"one minimum only", "1.5", "", R"(min-window-width="700")", 600, 450},
      {"scale not a number", "abc", "620,168", "", 620, 168},
      {"scale 0 is bounded", "0", "620,168", "", 310, 84},
      {"scale negative is bounded", "-2", "620,168", "", 310, 84},
      {"scale nan", "nan", "620,168", "", 620, 168},
      {"scale 100 is bounded", "100", "620,168", "", 2480, 672},
      {"huge scale is bounded", "1e9", "620,168", "", 2480, 672},
  };
  for (const EditorCase& c : cases) {
    SCOPED_TRACE(c.what);
    WrapperDataDesc desc;
    desc.windowSize = c.windowSize;
    desc.options = c.minimum;
    WrapperShared shared(desc);
    if (*c.scale) writeSetting(shared.folders().local(), "ui-scale", c.scale);
    OpenFace face;
    ASSERT_EQ(face.initLines(), "");
    // Starting from -1 makes an output that was never written show up as a wrong size.
    int32_t width = -1, height = -1;
    face.getEditorSize(width, height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_GT(face.getUIScale(), 0.0);
  }
}

// A scale stored while the instance lives (the scale selector's choice)
// brings the editor size along; once started, a changed size is asked of the
// host, an unchanged one is not.
TEST(CAudioWrapperHostState, EditorSizeFollowsTheStoredScale) {
  WrapperShared shared;
  OpenFace face;
  ASSERT_EQ(face.initLines(), "");
  // The steps run on one instance, and resizes is a running total. The first changes the size
  // before start-up and asks nothing. "2.0000" and "2" are the same number, so the second of them
  // asks nothing either. "abc" falls back to scale 1, and 9 is bounded to 4, which gives 2480 by
  // 672.
  const struct {
    const char* scale;
    bool started;
    int32_t width, height;
    size_t resizes;
  } steps[] = {
      {"1.5", false, 930, 252, 0}, {"2.0000", true, 1240, 336, 1}, {"2", true, 1240, 336, 1},
      {"abc", true, 620, 168, 2},  {"9", true, 2480, 672, 3},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.scale);
    // Runs again on each later step; the totals show that a repeated start-up asks for no resize.
    if (s.started) face.completeStartup();
    writeSetting(shared.folders().local(), "ui-scale", s.scale);
    int32_t width = 0, height = 0;
    face.getEditorSize(width, height);
    EXPECT_EQ(width, s.width);
    EXPECT_EQ(height, s.height);
    EXPECT_EQ(face.count(Call::kResize), s.resizes);
  }
}

TEST(CAudioWrapperHostState, MinimumWindowSize) {
  WrapperDataDesc desc;
  desc.options = R"(min-window-width="700" min-window-height="200")";
  WrapperShared shared(desc);
  writeSetting(shared.folders().local(), "ui-scale", "1.5");
  OpenFace face;
  ASSERT_EQ(face.initLines(), "");
  int32_t width = 0, height = 0;
  // The minimum is reported in scaled size: 700 and 200 times 1.5.
  EXPECT_TRUE(face.getMinWindowSize(width, height));
  EXPECT_EQ(width, 1050);
  EXPECT_EQ(height, 300);

  WrapperDataDesc one;
  one.options = R"(min-window-height="200")";
  WrapperShared sharedOne(one);
  OpenFace other;
  ASSERT_EQ(other.initLines(), "");
  // With only one side given the call returns false and must leave both outputs as they were,
  // which the value -7 makes visible.
  width = height = -7;
  EXPECT_FALSE(other.getMinWindowSize(width, height));
  EXPECT_EQ(width, -7);
  EXPECT_EQ(height, -7);
}

// The host's window size goes into the parameter in unscaled points; the
// parameter brings the editor size along and, once started, asks the host.
TEST(CAudioWrapperHostState, WindowSizeFollowsTheHostAndTheParameter) {
  WrapperDataDesc desc;
  desc.options = R"(use-window-resizing="true")";
  WrapperShared shared(desc);
  writeSetting(shared.folders().local(), "ui-scale", "1.5");
  OpenFace face;
  ASSERT_EQ(face.initLines(), "");
  CAudioParam* size = face.param("main-window-size");
  // Converting there and back rounds each time. 931 / 1.5 is 620.67, stored as 621, and 621 * 1.5
  // is 931.5, given as 932; likewise 253 becomes 169 and then 254. The editor size may thus differ
  // by one from what the host sent.
  face.setWindowSizeFromHost(931, 253);
  EXPECT_EQ(size->getValue(0, 0), 621.0);
  EXPECT_EQ(size->getValue(0, 1), 169.0);
  int32_t width = 0, height = 0;
  face.getEditorSize(width, height);
  EXPECT_EQ(width, 932);
  EXPECT_EQ(height, 254);
  EXPECT_EQ(face.count(Call::kResize), 0u) << "not started";

  face.completeStartup();
  // 900 by 300 divides evenly into 600 by 200, so this size comes back unchanged.
  face.setWindowSizeFromHost(900, 300);
  EXPECT_EQ(face.count(Call::kResize), 1u);
  face.setWindowSizeFromHost(900, 300);
  EXPECT_EQ(face.count(Call::kResize), 1u) << "the same size asks nothing";
  face.getEditorSize(width, height);
  EXPECT_EQ(width, 900);
  EXPECT_EQ(height, 300);
  // The qualified name calls the wrapper's own version and bypasses any override in the test face;
  // by itself it reports that no resize was made.
  EXPECT_FALSE(face.CAudioWrapper::requestHostResize());

  // Without window resizing the host's size changes nothing.
  WrapperShared fixed;
  OpenFace fixedFace;
  ASSERT_EQ(fixedFace.initLines(), "");
  fixedFace.setWindowSizeFromHost(931, 253);
  EXPECT_EQ(fixedFace.param("main-window-size")->getValue(0, 0), 620.0);
}

} // namespace
} // namespace zel
