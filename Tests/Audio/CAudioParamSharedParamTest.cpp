// Shared parameters: a parameter mirrored into an item of the local store,
// stored after the write's last guard is released and pulled when someone
// else stores the item; two instances in one process following each other.

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamLockGuard.h"
#include "Audio/CAudioParamSharedParam.h"
#include "Audio/CAudioParamDef.h"
#include "Support/AppDataFolders.h"
#include "Support/AudioDataSet.h"
#include "Support/AudioParamFixtures.h"
#include "Support/AudioParamTree.h"
#include "Support/DataSetLoad.h"
#include "Support/EmbeddedResourceScope.h"

namespace zel {
namespace {

using test::AudioParamTree;
using test::text;

// A time in milliseconds, a text and raw bytes, none single-group.
const char* const kDefinitions = R"(<audio name="audio"><paramcvt name="paramcvt">
  <audio:cvt-time name="time" scale="0.001"/>
  <audio:cvt-text name="text"/>
  <audio:cvt-real name="real"/>
</paramcvt>
<audio:param name="time" element-size="1" converter="audio.paramcvt.time" min-values="0" max-values="5000" def-values="750"/>
<audio:param name="name" element-size="1" data-type="string" converter="audio.paramcvt.text" def-values="Default"/>
<audio:param name="palette" element-size="1" data-type="raw" converter="audio.paramcvt.real" def-values="0"/>
</audio>)";

// Counts the stores of one item and keeps their senders.
class StoreWatch : public CUpdateListener {
public:
  StoreWatch(CAppData& store, const char* name) { attach(&store, CAppData::keySourceOf(CString(name))); }
  ~StoreWatch() override { attach(nullptr, 0); }
  void onUpdate(const CUpdate* update) override {
    std::lock_guard<std::mutex> lock(mutex);
    senders.push_back(update ? update->sender : nullptr);
  }
  std::vector<const void*> taken() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(senders, {});
  }

private:
  std::mutex mutex;
  std::vector<const void*> senders;
};

class CSharedParam : public testing::Test {
protected:
  void SetUp() override {
    folders.local();
    ASSERT_EQ(test::loadAudioElements(defs, kDefinitions), "");
  }

  // The instance's parameter "plugin.<definition>", described.
  static CAudioParam* param(AudioParamTree& tree, const char* definition) {
    CAudioParam* p = tree.collector()->getParam(CString("plugin.") + definition);
    auto* def = dynamic_cast<CAudioParamDef*>(g_sharedRoot->findObject(CString("audio.") + definition));
    EXPECT_NE(def, nullptr) << definition;
    if (def) p->setInfo(&def->getInfo(), nullptr, CAudioParamChangeContext{});
    return p;
  }
  void share(AudioParamTree& tree, const char* definition, const char* item) {
    tree.collector()->addSharedParam(CString("plugin.") + definition, &folders.local(), CString(item));
  }
  // The "dstr" item's text, "-" when there is none.
  std::string item(const char* name) { return text(folders.local().readString(CString(name), CString("-"))); }
  void storeText(const char* name, const char* value) {
    ASSERT_EQ(test::takeMessage(folders.local().writeString(CString(name), CString(value), nullptr)), "");
  }
  void storeBytes(const char* name, const std::vector<uint8_t>& bytes) {
    const CByteBuffer content = test::byteBuffer(bytes.data(), uint32_t(bytes.size()));
    ASSERT_EQ(test::takeMessage(folders.local().store(CString(name), content, nullptr, kAppDataOpaque)), "");
  }
  static std::vector<uint8_t> rawOf(CAudioParam* p) {
    CAudioParamLockGuard guard(p, nullptr);
    const CAudioParamStorage& values = p->getValues();
    const CByteBuffer& bytes = values.data.getRaw(int32_t(values.getValue(0, 0, 0)));
    return std::vector<uint8_t>(bytes.getData(), bytes.getData() + bytes.getSize());
  }
  static void setRaw(CAudioParam* p, const std::vector<uint8_t>& bytes) {
    CByteBuffer b = test::byteBuffer(bytes.data(), uint32_t(bytes.size()));
    p->setRaw(0, 0, b, nullptr, nullptr, CAudioParamChangeContext{});
  }

  test::AppDataFolders folders;
  test::RootObject defs;
  test::SharedRootScope shared{defs.get()};
  AudioParamTree a;
};

TEST_F(CSharedParam, FloatIsStoredAsItsDisplayTextOnceTheWriteEnds) {
  CAudioParam* p = param(a, "time");
  p->setValue(0, nullptr, nullptr, 0.5);
  // No item yet: the parameter takes the default text, and storing nothing.
  share(a, "time", "release-time");
  EXPECT_EQ(p->getValue(0, 0), 0.75);
  EXPECT_EQ(item("release-time"), "-");

  // Stored as the converter's text, once the last guard is gone.
  {
    CAudioParamLockGuard outer(p, nullptr);
    p->setValue(0, nullptr, &outer, 0.25);
    EXPECT_EQ(item("release-time"), "-") << "stored under the parameter lock";
  }
  EXPECT_EQ(item("release-time"), "250");

  // Someone else's texts: one the converter takes, one it refuses.
  storeText("release-time", "1200");
  EXPECT_EQ(p->getValue(0, 0), 1.2);
  storeText("release-time", "slow");
  EXPECT_EQ(p->getValue(0, 0), 1.2);
  // Kept lossy: the text has the converter's precision.
  p->setValue(0, nullptr, nullptr, 0.12345);
  EXPECT_EQ(item("release-time"), "123");
}

TEST_F(CSharedParam, AStoredItemWinsOverTheDefault) {
  storeText("release-time", "40");
  CAudioParam* p = param(a, "time");
  share(a, "time", "release-time");
  EXPECT_EQ(p->getValue(0, 0), 0.04);
}

TEST_F(CSharedParam, AWriteToGroupOneStoresGroupZero) {
  CAudioParam* p = param(a, "time");
  share(a, "time", "release-time");
  storeText("release-time", "slow"); // refused: group 0 stays 0.75
  StoreWatch watch(folders.local(), "release-time");
  p->setValue(1, nullptr, nullptr, 0.25);
  EXPECT_EQ(p->getValue(1, 0), 0.25);
  EXPECT_EQ(item("release-time"), "750");
  EXPECT_EQ(watch.taken().size(), 1u);
}

TEST_F(CSharedParam, StringTextAndDefault) {
  CAudioParam* p = param(a, "name");
  ASSERT_EQ(test::takeMessage(p->setString(0, 0, CString("Mine"), nullptr, nullptr, CAudioParamChangeContext{})), "");
  share(a, "name", "uicolor-name");
  EXPECT_EQ(text(p->getString(0, 0)), "Default");
  ASSERT_EQ(test::takeMessage(p->setString(0, 0, CString("Warm"), nullptr, nullptr, CAudioParamChangeContext{})), "");
  EXPECT_EQ(item("uicolor-name"), "Warm");
  storeText("uicolor-name", "Cold");
  EXPECT_EQ(text(p->getString(0, 0)), "Cold");
}

TEST_F(CSharedParam, RawBytesAndAnEmptyItem) {
  // The product embeds a default for this item: none here, so it is missing.
  test::EmbeddedResourceScope noDefault("AppDataLocal_uicolor-palette", {});
  CAudioParam* p = param(a, "palette");
  setRaw(p, {1, 2, 3});
  // A missing item, then an empty one, leave the bytes as they are.
  share(a, "palette", "uicolor-palette");
  EXPECT_EQ(rawOf(p), (std::vector<uint8_t>{1, 2, 3}));
  storeBytes("uicolor-palette", {});
  EXPECT_EQ(rawOf(p), (std::vector<uint8_t>{1, 2, 3}));
  storeBytes("uicolor-palette", {9});
  EXPECT_EQ(rawOf(p), (std::vector<uint8_t>{9}));

  setRaw(p, {4, 5});
  CByteBuffer stored;
  folders.local().get(CString("uicolor-palette"), stored, kAppDataOpaque, 1, kAppDataTableLimit);
  EXPECT_EQ(std::vector<uint8_t>(stored.getData(), stored.getData() + stored.getSize()), (std::vector<uint8_t>{4, 5}));
}

// Two instances share the item: a write of one reaches the other, whose
// pull is not stored back, and neither hears its own change again.
TEST_F(CSharedParam, TwoInstancesFollowEachOtherWithoutEcho) {
  std::optional<AudioParamTree> b(std::in_place);
  CAudioParam* pa = param(a, "time");
  CAudioParam* pb = param(*b, "time");
  share(a, "time", "release-time");
  share(*b, "time", "release-time");
  StoreWatch watch(folders.local(), "release-time");
  test::UpdateRecorder seenA(a.collector(), pa), seenB(b->collector(), pb);

  pa->setValue(0, nullptr, nullptr, 0.3);
  EXPECT_EQ(pb->getValue(0, 0), 0.3);
  EXPECT_EQ(watch.taken().size(), 1u) << "one store for one write";
  EXPECT_EQ(seenA.seen.size(), 1u) << "the pull into b does not come back to a";
  ASSERT_EQ(seenB.seen.size(), 1u);

  pb->setValue(0, nullptr, nullptr, 2.0);
  EXPECT_EQ(pa->getValue(0, 0), 2.0);
  EXPECT_EQ(watch.taken().size(), 1u);

  // An instance that goes stops following; the other goes on.
  b.reset();
  storeText("release-time", "5");
  EXPECT_EQ(pa->getValue(0, 0), 0.005);
}

// Two instances write the same shared parameter on two threads at once.
// Stores run outside the parameter locks, so both finish; when they are
// done both instances and the item hold one value.
TEST(CSharedParamThreads, TwoInstancesWriteOneItemAtOnce) {
  test::AppDataFolders folders;
  CAppData& local = folders.local();
  test::RootObject defs;
  test::SharedRootScope shared(defs.get());
  ASSERT_EQ(test::loadAudioElements(defs, kDefinitions), "");
  auto* def = dynamic_cast<CAudioParamDef*>(defs->findObject(CString("audio.time")));
  ASSERT_NE(def, nullptr);
  AudioParamTree trees[2];
  CAudioParam* params[2];
  for (int i = 0; i < 2; ++i) {
    params[i] = trees[i].collector()->getParam(CString("plugin.time"));
    params[i]->setInfo(&def->getInfo(), nullptr, CAudioParamChangeContext{});
    trees[i].collector()->addSharedParam(CString("plugin.time"), &local, CString("release-time"));
  }
  constexpr int kWrites = 60;
  std::vector<std::thread> writers;
  for (int i = 0; i < 2; ++i)
    writers.emplace_back([&, i] {
      for (int n = 0; n < kWrites; ++n) params[i]->setValue(0, nullptr, nullptr, 0.001 * (1 + i + 2 * n));
    });
  for (std::thread& t : writers) t.join();
  const double value = params[0]->getValue(0, 0);
  EXPECT_EQ(params[1]->getValue(0, 0), value);
  EXPECT_EQ(text(local.readString(CString("release-time"), CString("-"))),
            text(CString::fromInt(int32_t(value * 1000 + 0.5))));
}

} // namespace
} // namespace zel
