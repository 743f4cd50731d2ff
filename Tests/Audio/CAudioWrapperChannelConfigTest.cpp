// The channel configuration: the routing parameters follow the host's layout
// while they hold the pattern the wrapper writes, a user's routing is left
// as it is, the audio thread's form never waits, and the host's labels are
// imported as one undo entry.

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamLockGuard.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Other/CAudioInterfaceBase.h"
#include "Support/WrapperDataSets.h"

namespace zel {
namespace {

using test::OpenFace;
using test::WrapperDataDesc;
using test::WrapperShared;
using Ints = std::vector<int>;
using Texts = std::vector<std::string>;

// Gives a wrapper instance channel labels and checks which routing values it writes. Each test
// holds a RoutingInstance: configure sets the labels and forces the update in one go, while
// setLabels changes the labels alone, so that resetRouting, retryPendingWrites or
// importChannelLabels can be seen acting on them later. Results are read back from the io-params
// arrays, either one by one or as a snapshot text compared before and after.
const Texts kDefaultGroupNames = {"1", "2", "3", "4", "5", "6", "7", "8"};

// The labels stand in host order, main inputs before side-chain. With known false the labels are
// present but the host has not confirmed the layout, which changes what is written and what counts
// as a pattern.
struct Layout {
  Texts main;
  Texts sideChain;
  bool known = true;
};

class RoutingInstance {
public:
  // Uses EXPECT because googletest's ASSERT macros return from the function and cannot be used in
  // a constructor. A failed load is reported and the test goes on.
  explicit RoutingInstance(const char* options = R"(use-routing="true" use-sidechain="true")")
      : shared(routingData(options)) {
    EXPECT_EQ(shared.loadError(), "");
    EXPECT_EQ(face.initLines(), "");
  }

  static WrapperDataDesc routingData(const char* options) {
    WrapperDataDesc s;
    s.options = options;
    return s;
  }

  // The face's refill of the labels and its forced configuration.
  void configure(const Layout& layout, bool tryOnly = false, bool* result = nullptr) {
    // The mutex is held across both steps, so no other thread that takes it finds new labels with
    // the old routing. setLabels locks it a second time, which works because the mutex is
    // recursive.
    std::lock_guard<std::recursive_mutex> lock(face.getConfigMutex());
    setLabels(layout);
    const bool done = face.updateChannelConfig(true, nullptr, nullptr, tryOnly);
    if (result) *result = done;
  }
  void setLabels(const Layout& layout) {
    std::lock_guard<std::recursive_mutex> lock(face.getConfigMutex());
    // Both lists are emptied first, so the layout replaces the former labels and an empty layout
    // leaves none.
    face.m_inputLabels.clear();
    face.m_sideChainLabels.clear();
    for (const std::string& l : layout.main) face.m_inputLabels.add(l.c_str());
    for (const std::string& l : layout.sideChain) face.m_sideChainLabels.add(l.c_str());
    face.setHostLayoutKnown(layout.known);
  }

  CAudioParam* io(const char* name) { return face.param(std::string("io-params.") + name); }
  Ints ints(const char* name, int n = 8) {
    Ints out;
    for (int i = 0; i < n; ++i) out.push_back(int(io(name)->getValue(0, i)));
    return out;
  }
  Texts texts(const char* name, int n) {
    Texts out;
    for (int i = 0; i < n; ++i) out.push_back(test::text(io(name)->getString(0, i)));
    return out;
  }
  // Writes elements from the first one on, as many as the vector has. The block only points at the
  // local vector, which therefore has to live until setValues returns.
  void writeInts(const char* name, const Ints& values) {
    std::vector<double> v(values.begin(), values.end());
    CAudioParam* p = io(name);
    CAudioParamValueBlock block;
    block.count = int32_t(v.size());
    block.format = p->getValues().format;
    block.values = v.data();
    p->setValues(block, nullptr, {});
  }
  // Every routing value as one text, for "nothing changed" checks.
  std::string snapshot() {
    // Covers five routing arrays of eight values, eight group names and the first four input
    // names. The mid-side pairs are not part of it, so a change there would not show.
    std::string s;
    for (const char* name : {"in-routing", "out-routing", "grouping", "sidechain", "sidechain-mute"})
      for (int v : ints(name)) s += std::to_string(v) + ",";
    for (const std::string& t : texts("group-names", 8)) s += t + ";";
    for (const std::string& t : texts("in-channel-names", 4)) s += t + ";";
    return s;
  }

  // Declared before face, so the data set is built first and destroyed last, and exists for the
  // whole life of the instance.
  WrapperShared shared;
  OpenFace face;
};

// Only the first group is named after the layout; groups 2 to 8 get the same numbered names in
// each case.
Texts groupNames(const char* first) {
  return {first, "G-2", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8"};
}

TEST(CAudioWrapperChannelConfig, LayoutsWrittenFromTheDefaultPattern) {
  // Routing values count from 1 with 0 for unused, while sidechain and grouping count from 0. For
  // a stereo main with a stereo side-chain, the inputs are 1, 2, 3, 4; channels 2 and 3 are muted,
  // join group 0 and feed the first pair, hence the map 2, 3, 2, 3. A mono side-chain has just
  // channel 2 to offer, so the map starts 2, 2, 2.
  const struct {
    const char* what;
    Layout layout;
    Texts groupNames;
    // The last case has nine labels for eight internal channels. Seven main channels leave room
    // for one side-chain channel, index 7, so each map entry is 7 and only that channel is muted.
    // With the layout unknown, the side-chain labels count as plain channels: four outputs,
    // nothing muted.
    Ints in, out, grouping, sideChain, mute;
  } cases[] = {
      {"stereo", {{"L", "R"}, {}}, groupNames("STEREO"), {1, 2, 0, 0, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0},
       {0, 0, 1, 1, 2, 2, 3, 3}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"mono", {{"M"}, {}}, groupNames("MONO"), {1, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0},
       {0, 0, 1, 1, 2, 2, 3, 3}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"six", {{"L", "R", "C", "LFE", "Ls", "Rs"}, {}}, groupNames("MULTI"), {1, 2, 3, 4, 5, 6, 0, 0},
       {1, 2, 3, 4, 5, 6, 0, 0}, {0, 0, 0, 0, 0, 0, 3, 3}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"stereo with a stereo side-chain", {{"L", "R"}, {"SL", "SR"}}, groupNames("STEREO"), {1, 2, 3, 4, 0, 0, 0, 0},
       {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 2, 2, 3, 3}, {2, 3, 2, 3, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0, 0, 0}},
      {"stereo with a mono side-chain", {{"L", "R"}, {"S"}}, groupNames("STEREO"), {1, 2, 3, 0, 0, 0, 0, 0},
       {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 2, 2, 3, 3}, {2, 2, 2, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0, 0}},
      {"side-chain, layout unknown", {{"L", "R"}, {"SL", "SR"}, false}, groupNames("STEREO"),
       {1, 2, 3, 4, 0, 0, 0, 0}, {1, 2, 3, 4, 0, 0, 0, 0}, {0, 0, 0, 0, 2, 2, 3, 3}, {0, 1, 2, 3, 4, 5, 6, 7},
       {0, 0, 0, 0, 0, 0, 0, 0}},
      {"side-chain beyond the internal channels", {{"1", "2", "3", "4", "5", "6", "7"}, {"SL", "SR"}},
       groupNames("MULTI"), {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 0}, {0, 0, 0, 0, 0, 0, 0, 0},
       {7, 7, 7, 7, 7, 7, 7, 7}, {0, 0, 0, 0, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RoutingInstance r;
    r.configure(c.layout);
    EXPECT_EQ(r.texts("group-names", 8), c.groupNames);
    EXPECT_EQ(r.ints("in-routing"), c.in);
    EXPECT_EQ(r.ints("out-routing"), c.out);
    EXPECT_EQ(r.ints("grouping"), c.grouping);
    EXPECT_EQ(r.ints("sidechain"), c.sideChain);
    EXPECT_EQ(r.ints("sidechain-mute"), c.mute);
    // Input names follow the host's channels and are not cut at eight: the last case reads back
    // nine.
    Texts names = c.layout.main;
    names.insert(names.end(), c.layout.sideChain.begin(), c.layout.sideChain.end());
    EXPECT_EQ(r.texts("in-channel-names", int(names.size())), names);
    // The written pattern is a default pattern: the next layout rewrites it.
    r.configure({{"L", "R"}, {}});
    EXPECT_EQ(r.ints("in-routing"), (Ints{1, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(r.ints("sidechain-mute"), (Ints{0, 0, 0, 0, 0, 0, 0, 0}));
  }
}

// A routing the user changed is never overwritten.
TEST(CAudioWrapperChannelConfig, UserRoutingIsLeftAlone) {
  // Each row changes one array after a stereo layout was written. The grouping row uses the very
  // values a mono side-chain would give, but no channel is muted, so they do not fit. The broken
  // run mutes channels 2 and 4 with a gap at 3, and the last row only moves the first map entry
  // from 0 to 1.
  const struct {
    const char* what;
    const char* options;
    void (*edit)(RoutingInstance&);
  } cases[] = {
      {"own group name", R"(use-routing="true")",
       [](RoutingInstance& r) { ASSERT_EQ(r.io("group-names")->setString(0, 3, CString("Drums"), nullptr, nullptr, {}), nullptr); }},
      {"in-routing 1, 3", R"(use-routing="true")",
       [](RoutingInstance& r) { r.writeInts("in-routing", {1, 3, 0, 0, 0, 0, 0, 0}); }},
      {"out-routing apart from in-routing", R"(use-routing="true")",
       [](RoutingInstance& r) { r.writeInts("out-routing", {2, 1, 0, 0, 0, 0, 0, 0}); }},
      {"grouping", R"(use-routing="true")",
       [](RoutingInstance& r) { r.writeInts("grouping", {0, 0, 0, 1, 2, 2, 3, 3}); }},
      {"mid-side pair", R"(use-routing="true" use-mid-side="true")",
       [](RoutingInstance& r) { r.writeInts("ms-pairs", {1, 0, 0, 0, 0, 0, 0, 0}); }},
      {"broken side-chain run", R"(use-routing="true" use-sidechain="true")",
       [](RoutingInstance& r) { r.writeInts("sidechain-mute", {0, 0, 1, 0, 1, 0, 0, 0}); }},
      {"side-chain map", R"(use-routing="true" use-sidechain="true")",
       [](RoutingInstance& r) { r.writeInts("sidechain", {1, 1, 2, 3, 4, 5, 6, 7}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RoutingInstance r(c.options);
    // Writing stereo first leaves a pattern that the next layout could replace, so the edit alone
    // is what stops the six-channel layout.
    r.configure({{"L", "R"}, {}});
    c.edit(r);
    const std::string before = r.snapshot();
    r.configure({{"L", "R", "C", "LFE", "Ls", "Rs"}, {}});
    EXPECT_EQ(r.snapshot(), before);
  }
  // A side-chain run while the host's layout is unknown is no pattern of ours.
  RoutingInstance r;
  r.configure({{"L", "R"}, {"SL", "SR"}});
  // Only the labels and the known flag change here; the muted run written by the line above stays
  // in the parameters for the forced update to meet.
  r.setLabels({{"L", "R"}, {"SL", "SR"}, false});
  const std::string before = r.snapshot();
  r.configure({{"M"}, {}, false});
  EXPECT_EQ(r.snapshot(), before);
}

TEST(CAudioWrapperChannelConfig, NothingWithoutMainLabelsRoutingOrAForcedStart) {
  {
    RoutingInstance r;
    const std::string before = r.snapshot();
    r.face.resetRouting(nullptr, nullptr);
    r.setLabels({{"L", "R"}, {}});
    r.face.resetRouting(nullptr, nullptr);
    EXPECT_EQ(r.snapshot(), before) << "not configured once yet";
    // This forced call writes nothing for want of main labels, yet it counts as the first
    // configuration: the same reset that did nothing above takes effect below.
    r.configure({{}, {"SL", "SR"}});
    EXPECT_EQ(r.snapshot(), before) << "no main input";
    r.setLabels({{"L", "R"}, {}});
    r.face.resetRouting(nullptr, nullptr);
    EXPECT_EQ(r.ints("in-routing"), (Ints{1, 2, 0, 0, 0, 0, 0, 0})) << "configured once: reset follows";
  }
  RoutingInstance off("");
  const std::string before = off.snapshot();
  off.configure({{"L", "R"}, {}});
  EXPECT_EQ(off.snapshot(), before) << "routing not in use";
}

// The master reset's undo entry takes the routing writes.
TEST(CAudioWrapperChannelConfig, ResetRoutingWritesIntoTheCallersEntry) {
  RoutingInstance r;
  r.configure({{"L", "R"}, {}});
  // Only the labels become mono here; the stereo routing stays until the reset writes it into the
  // given undo data.
  r.setLabels({{"M"}, {}});
  CAudioParamUndoData undo;
  r.face.resetRouting(&undo, nullptr);
  EXPECT_EQ(r.ints("in-routing"), (Ints{1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_NE(undo.findItem(CString("plugin.modMain.io-params.in-routing")), nullptr);
  EXPECT_NE(undo.findItem(CString("plugin.modMain.io-params.group-names")), nullptr);
}

// On the audio thread a busy lock leaves the whole update pending, nothing
// written, until a block retries it.
TEST(CAudioWrapperThreads, ChannelConfigWaitsForTheNextBlock) {
  RoutingInstance r;
  r.configure({{"L", "R"}, {}});
  const std::string stereo = r.snapshot();
  bool done = true;
  {
    // Just one of the parameters is busy, and the others could be written. The snapshot check
    // proves that the update is all or nothing, so a block never runs with half of a new routing.
    test::HeldParamLock held(r.io("grouping"));
    r.configure({{"M"}, {}}, true, &done);
    EXPECT_FALSE(done);
    r.face.retryPendingWrites();
  }
  EXPECT_EQ(r.snapshot(), stereo) << "nothing written while one lock was busy";
  r.face.retryPendingWrites();
  EXPECT_EQ(r.ints("in-routing"), (Ints{1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r.texts("group-names", 1), Texts{"MONO"});

  // The configuration mutex held elsewhere: the same.
  std::promise<void> held, gate;
  std::thread holder([&] {
    std::lock_guard<std::recursive_mutex> lock(r.face.getConfigMutex());
    held.set_value();
    gate.get_future().wait();
  });
  held.get_future().wait();
  EXPECT_FALSE(r.face.updateChannelConfig(true, nullptr, nullptr, true));
  gate.set_value();
  holder.join();
  // The refused call saw mono labels, but the retry writes stereo: the pending update works from
  // the labels present when it is retried. They are set after the join, since setLabels waits for
  // the same mutex.
  r.setLabels({{"L", "R"}, {}});
  r.face.retryPendingWrites();
  EXPECT_EQ(r.ints("in-routing"), (Ints{1, 2, 0, 0, 0, 0, 0, 0}));
}

TEST(CAudioWrapperChannelConfig, LabelImportIsOneUndoEntry) {
  RoutingInstance r;
  r.face.completeStartup();
  CAudioInterfaceBase* base = r.face.getInterfaceBase();
  // Copies the entry names into standard strings so that lists taken at different times can be
  // compared; the position is not used.
  auto history = [&] {
    CStringArray names;
    int32_t position = 0;
    base->getHistory(names, position);
    Texts out;
    for (const CString* n : names) out.push_back(test::text(*n));
    return out;
  };
  const Texts start = history();
  // These labels match the default input names, so there is nothing to import and no empty entry
  // may appear in the history.
  r.setLabels({{"1", "2"}, {}});
  r.face.importChannelLabels();
  EXPECT_EQ(history(), start) << "labels equal to the texts";
  r.setLabels({{}, {}});
  r.face.importChannelLabels();
  EXPECT_EQ(history(), start) << "no labels";

  r.setLabels({{"L", "R"}, {"SC"}});
  r.face.importChannelLabels();
  Texts expected = start;
  expected.push_back("Channel label import");
  EXPECT_EQ(history(), expected);
  // Three labels replace three names, main before side-chain; the fourth input has no label and
  // keeps its default.
  EXPECT_EQ(r.texts("in-channel-names", 4), (Texts{"L", "R", "SC", "4"}));
  // Positions count from 0, so the size before the import less 1 is the entry just ahead of it.
  base->setHistoryPos(int32_t(start.size()) - 1, true);
  EXPECT_EQ(r.texts("in-channel-names", 3), (Texts{"1", "2", "3"})) << "one step undoes the import";
}

} // namespace
} // namespace zel
