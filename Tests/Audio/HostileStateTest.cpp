// Host states and settings items that pass every check of form and are
// hostile in size: a state is refused or taken as the table says, and either
// way the instance is left as it was (its saved state, its parameters, the
// pools' blocks), at a cost that grows with the state's size and no faster.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioPreset.h"
#include "Core/CMemoryReader.h"
#include "Core/CTreeMapBase.h"
#include "Core/CWriteSeqBuffer.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndo.h"
#include "Support/AudioDataSet.h"
#include "Support/ConsoleCapture.h"
#include "Support/ErrorLines.h"
#include "Support/HostileStates.h"
#include "Support/ProductWrapper.h"

namespace zel {
namespace {

using test::HostileStateShape;

// The map nodes the calling thread visits while f runs.
template <class F>
uint64_t lookUps(F&& f) {
  const uint64_t before = t_treeMapVisits;
  f();
  return t_treeMapVisits - before;
}

// The state the instance saves now.
CByteBuffer savedState(test::ProductWrapper& face) {
  CWriteSeqBuffer out;
  EXPECT_EQ(test::takeMessage(face.saveState(out)), "");
  CByteBuffer bytes;
  out.takeData(bytes);
  return bytes;
}

std::string bytesOf(const CByteBuffer& b) { return std::string(reinterpret_cast<const char*>(b.getData()), b.getSize()); }

class HostileState : public ::testing::Test {
protected:
  void SetUp() override {
    product.folders().local();
    ASSERT_EQ(face.start(8, 48000.0), "");
    saved = save();
  }

  CByteBuffer save() { return savedState(face); }
  std::string load(const CByteBuffer& state) {
    CMemoryReader in(state.getData(), int32_t(state.getSize()));
    return test::takeMessage(face.loadState(in));
  }
  // The pools' bytes in use with the undo history emptied: each load adds
  // an entry to it.
  uint64_t inUse() {
    // A block takes the changes the loads queued for the audio side.
    std::vector<double> in(8 * 64), out(8 * 64);
    const void* inputs[8];
    void* outputs[8];
    for (int c = 0; c < 8; ++c) {
      inputs[c] = &in[size_t(c) * 64];
      outputs[c] = &out[size_t(c) * 64];
    }
    face.processBlock(inputs, outputs, 64);
    if (CAudioParamUndo* undo = face.getRegistry()->getUndo()) undo->clearHistory();
    return test::poolBytesInUse();
  }

  test::ProductSharedData product;
  test::ProductWrapper face;
  CByteBuffer saved;
};

TEST_F(HostileState, RefusedOrSkippedLeavingTheInstanceAsItWas) {
  const struct {
    const char* name;
    HostileStateShape shape;
    const char* message; // the message's start; "" when the state is taken
  } cases[] = {
      {"as saved", {}, ""},
      {"a plug-in's most groups", {8}, ""},
      {"groups beyond a plug-in's", {9}, "Group count 9 too large (at most 8)."},
      {"30k groups", {30000}, "Group count 30000 too large (at most 8)."},
      {"4 M groups", {4000000}, "Compressed data too large"},
      {"3k unknown keys", {0, 3000, 1}, ""},
      {"100k unknown keys", {0, 100000, 1}, "Compressed data too large"},
      {"unknown keys and too many groups", {30000, 1000, 2}, "Group count 30000 too large (at most 8)."},
  };
  // A first load of the saved state settles what a load keeps (undo entries,
  // the pools' caches).
  ASSERT_EQ(load(saved), "");
  const int32_t params = face.getCollector()->getParamCount();
  const uint64_t settled = inUse();
  const uint64_t ordinary = lookUps([&] { EXPECT_EQ(load(saved), ""); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CByteBuffer state = test::hostileState(saved, c.shape);
    ASSERT_GT(state.getSize(), 0);
    const std::string message = load(state);
    EXPECT_EQ(message.substr(0, std::strlen(c.message)), c.message);
    EXPECT_EQ(message.empty(), !*c.message) << message;
    if (!*c.message && c.shape.groups == 0) {
      EXPECT_EQ(bytesOf(save()), bytesOf(saved));
    }
    if (*c.message) {
      EXPECT_EQ(bytesOf(save()), bytesOf(saved));
    }
    EXPECT_EQ(face.getCollector()->getParamCount(), params);
    // Back to the saved state: nothing of the hostile one stays, and an
    // ordinary load costs what it did.
    EXPECT_EQ(load(saved), "");
    EXPECT_EQ(bytesOf(save()), bytesOf(saved));
    EXPECT_LE(lookUps([&] { EXPECT_EQ(load(saved), ""); }), ordinary + ordinary / 10);
    // What stays is bounded caches (spare group blocks, the audio path's
    // warm-up), never what the state held: that was megabytes.
    EXPECT_LT(inUse(), settled + 16384);
  }
}

// Skipped keys are logged once a load, with their count; the work of a
// load grows with its size.
TEST_F(HostileState, WorkGrowsLinearly) {
  const auto cost = [&](HostileStateShape shape) {
    const CByteBuffer state = test::hostileState(saved, shape);
    std::string message;
    const uint64_t n = lookUps([&] { message = load(state); });
    return std::make_pair(n, message);
  };
  test::ConsoleCapture log;
  const auto [small, smallMessage] = cost({0, 300, 1});
  const auto [large, largeMessage] = cost({0, 3000, 2});
  EXPECT_EQ(smallMessage, "");
  EXPECT_EQ(largeMessage, "");
  EXPECT_LE(large, small * 12) << small << " then " << large;
  int skipped = 0;
  for (const std::string& line : log.lines())
    if (line.find("Skipped") != std::string::npos) ++skipped;
  EXPECT_EQ(skipped, 2);

  const auto [fewGroups, fewMessage] = cost({3000});
  const auto [manyGroups, manyMessage] = cost({30000});
  EXPECT_NE(fewMessage, "");
  EXPECT_NE(manyMessage, "");
  EXPECT_LE(manyGroups, fewGroups * 12) << fewGroups << " then " << manyGroups;
}

// A state as full of unknown keys as the host's limit allows is taken, and
// each key costs its entry's insert and a look-up or two of its key: a
// path built and found per key (the shared root's map, segment by segment)
// costs a third more.
TEST_F(HostileState, UnknownKeysCostALookUpEach) {
  uint32_t fullKeys = 0, tenthKeys = 0;
  const CByteBuffer full =
      test::hostileState(saved, {0, 0, 1, 0, test::unknownKeysUpTo(CAudioPreset::kMaxRawSize, 1, &fullKeys)});
  const CByteBuffer tenth =
      test::hostileState(saved, {0, 0, 2, 0, test::unknownKeysUpTo(CAudioPreset::kMaxRawSize / 10, 2, &tenthKeys)});
  ASSERT_GT(fullKeys, 8000u);
  ASSERT_EQ(load(saved), "");
  const uint64_t ordinary = lookUps([&] { EXPECT_EQ(load(saved), ""); });
  for (const auto& c : {std::pair{&full, fullKeys}, std::pair{&tenth, tenthKeys}}) {
    const uint32_t keys = c.second;
    SCOPED_TRACE(keys);
    std::string message;
    const uint64_t visits = lookUps([&] { message = load(*c.first); });
    EXPECT_EQ(message, "");
    EXPECT_EQ(bytesOf(save()), bytesOf(saved));
    const double perKey = double(visits - std::min(visits, ordinary)) / keys;
    EXPECT_LE(perKey, 3 * std::log2(double(keys)) + 8) << visits << " visits";
  }
}

// A "default-preset" item that is refused leaves a new instance exactly as
// it starts without one.
TEST(HostileStateDefault, ARefusedDefaultPresetItemIsIgnored) {
  CByteBuffer plain, item;
  {
    test::ProductSharedData product;
    product.folders().local();
    test::ProductWrapper face;
    ASSERT_EQ(face.start(8, 48000.0), "");
    const CByteBuffer state = savedState(face);
    // The item holds the state's preset with a NaN in the first float value.
    CMemoryReader in(state.getData(), int32_t(state.getSize()));
    CByteBuffer content;
    ASSERT_EQ(test::takeMessage(in.readCompressedData(content, CAudioPreset::kFileTag)), "");
    CAudioPreset preset;
    CMemoryReader body(content.getData(), int32_t(content.getSize()));
    ASSERT_EQ(test::takeMessage(preset.load(body)), "");
    bool poisoned = false;
    for (auto* n = preset.entries.first(); n && !poisoned; n = CAudioPreset::CEntryMap::next(n)) {
      // A float storage; its saved group holds values, the last one last.
      if (test::regroupedBlob(n->value, 1).getSize() == 0) continue;
      const double nan = std::nan("");
      CByteBuffer& blob = n->value;
      std::memcpy(blob.getData() + blob.getSize() - 8, &nan, 8);
      poisoned = true;
    }
    ASSERT_TRUE(poisoned);
    CWriteSeqBuffer w;
    ASSERT_EQ(test::takeMessage(preset.save(w)), "");
    w.takeData(item);
    plain.assign(state);
  }
  test::ProductSharedData product;
  ASSERT_EQ(test::takeMessage(product.folders().local().store(CString("default-preset"), item, nullptr, kAppDataPreset)), "");
  test::ConsoleCapture log;
  test::ProductWrapper face;
  ASSERT_EQ(face.start(8, 48000.0), "");
  EXPECT_EQ(bytesOf(savedState(face)), bytesOf(plain));
  const auto lines = log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("\"default-preset\" item is damaged") != std::string::npos; }),
            1);
}

} // namespace
} // namespace zel
