// Parameter descriptions: the description stream and loading it on the
// receiving side, the element texts of group names, and state names read
// from a bank list of the settings stores.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CMemoryReader.h"
#include "Support/AppDataFolders.h"
#include "Support/AudioDataSet.h"
#include "Support/AudioParamInfoText.h"
#include "Support/AudioParams.h"
#include "Support/DataSetLoad.h"

namespace zel {
namespace {

using test::Bytes;
using test::f64;
using test::join;

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
using test::le32;
using test::RootObject;
using test::streamString;
using test::takeMessage;

const char* const kSharedData = R"(<audio name="audio"><paramcvt name="paramcvt">
  <audio:cvt-freq name="freq"/>
  <audio:cvt-gain name="gain" decimals="1"/>
  <audio:cvt-enum name="enum"/>
  <audio:cvt-real name="real" decimals="1"/>
  <audio:cvt-text name="text"/>
</paramcvt>
<audio:param name="simple" element-size="1" is-global="true" visual-name="V" converter="audio.paramcvt.real" min-values="0" max-values="10" def-values="2.5,1"/>
<audio:param name="band" element-size="2" is-storable="true" is-single-group="true" visual-name="Band" param-registry="plugin.master"
  converter="audio.paramcvt.freq" converter2="audio.paramcvt.enum" min-values="20 0" max-values="20k 2"
  state-names="Off;Lo-shelf|Lo-shlf;Hi" switch-values="20000,10" switch-names="Off"
  def-values="1k 1,2k 2;500 0"/>
<audio:param name="names" element-size="1" data-type="string" converter="audio.paramcvt.text" def-values="Main,Aux 1"/>
<audio:param name="gains" element-size="1" converter="audio.paramcvt.gain" min-values="-24" max-values="12" def-values="0,-6"/>
</audio>)";

// The shared data above in the global shared root.
class CAudioParamInfoTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(test::loadAudioElements(root, kSharedData), ""); }

  const CAudioParamInfo& info(const char* name) {
    auto* def = dynamic_cast<CAudioParamDef*>(root->findObject(CString("audio.") + name));
    EXPECT_NE(def, nullptr) << name;
    return def->getInfo();
  }

  static Bytes save(const CAudioParamInfo& info) {
    return test::written([&](COutputStream& out) { return info.save(out); });
  }

  // loadInto over a positioned reader; the first line of its error.
  static std::string loadInto(COwned<CAudioParamInfo>& owner, const Bytes& bytes) {
    CMemoryReader in(bytes.data(), int32_t(bytes.size()));
    return takeMessage(CAudioParamInfo::loadInto(owner, in));
  }

  RootObject root;
  test::SharedRootScope shared{root.get()};
};

TEST_F(CAudioParamInfoTest, StreamLayout) {
  const Bytes expected = concat({
      le32(1), le32(1), le32(0), le32(0),                                 // version, global, storable, persistent
      streamString("V"), streamString("audio.simple"), streamString(""), // names
      le32(1), le32(0), le32(0), le32(0),                                // element size, float, both flags
      streamString("audio.paramcvt.real"), f64(0), f64(10),               // component 0
      le32(0), le32(0),                                                   // no states, no switches
      le32(1), le32(1), le32(0), le32(1), le32(2), f64(2.5), f64(1),     // the default storage
  });
  EXPECT_EQ(save(info("simple")), expected);
}

TEST_F(CAudioParamInfoTest, RoundTripOnTheReceivingSide) {
  for (const char* name : {"simple", "band", "names", "gains"}) {
    const Bytes bytes = save(info(name));
    COwned<CAudioParamInfo> owner;
    ASSERT_EQ(loadInto(owner, bytes), "") << name;
    ASSERT_TRUE(owner) << name;
    EXPECT_EQ(test::describeInfo(*owner.get()), test::describeInfo(info(name))) << name;
    // The converters are those of the receiving program, found by path.
    EXPECT_EQ(owner->getConverter(0), info(name).getConverter(0)) << name;
    EXPECT_EQ(save(*owner.get()), bytes) << name;
    // Loading again replaces what the owner held.
    ASSERT_EQ(loadInto(owner, save(info("band"))), "");
    EXPECT_EQ(test::describeInfo(*owner.get()), test::describeInfo(info("band")));
  }
}

TEST_F(CAudioParamInfoTest, BadStreamsLeaveTheOwnerEmpty) {
  const Bytes good = save(info("band"));
  Bytes version2 = good;
  version2[0] = 2;
  // The element size sits after four u32 flags and three strings.
  const size_t sizeAt = 16 + streamString("Band").size() + streamString("audio.band").size() +
                        streamString("plugin.master").size();
  auto withU32 = [&](size_t at, uint32_t v) {
    Bytes b = good;
    const Bytes le = le32(v);
    std::copy(le.begin(), le.end(), b.begin() + long(at));
    return b;
  };
  const Bytes simple = save(info("simple"));
  const size_t simpleStates = simple.size() - (8 + 20 + 16); // before the state count
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  } const cases[] = {
      {"version 2", version2, "Unsupported data set version 2."},
      {"element size 0", withU32(sizeAt, 0), "Unsupported description format (esize=0, dtype=0)."},
      {"element size 2^31", withU32(sizeAt, 0x80000000u), "Unsupported description format (esize=2147483648, dtype=0)."},
      {"more components than bytes", withU32(sizeAt, 1000), "Data length 20000 too long in a description."},
      {"data type 3", withU32(sizeAt + 4, 3), "Unsupported description format (esize=2, dtype=3)."},
      {"string of two components", withU32(sizeAt + 4, 1), "Unsupported description format (esize=2, dtype=1)."},
      {"state count beyond the bytes",
       join(Bytes(simple.begin(), simple.begin() + long(simpleStates)), le32(0xFFFFFFFFu)),
       "Data length 34359738360 too long in a description."},
      {"empty", {}, ""},
  };
  for (const Case& c : cases) {
    COwned<CAudioParamInfo> owner;
    owner.reset(new CAudioParamInfo());
    const std::string message = loadInto(owner, c.bytes);
    if (*c.message) {
      EXPECT_EQ(message, c.message) << c.name;
    }
    EXPECT_NE(message, "") << c.name;
    EXPECT_FALSE(owner) << c.name;
  }
  // Every cut of a good stream fails cleanly.
  for (size_t n = 0; n < good.size(); ++n) {
    COwned<CAudioParamInfo> owner;
    EXPECT_NE(loadInto(owner, Bytes(good.begin(), good.begin() + long(n))), "") << n;
    EXPECT_FALSE(owner) << n;
  }
  // Without a position the counts are met by what arrives. Which read fails
  // depends on where the misread layout lands, so any error is right here.
  test::ScriptedInput piped(withU32(sizeAt, 1000));
  COwned<CAudioParamInfo> owner;
  EXPECT_NE(takeMessage(CAudioParamInfo::loadInto(owner, piped)), "");
  EXPECT_FALSE(owner);
}

TEST_F(CAudioParamInfoTest, ConverterPathTheReceiverLacks) {
  const Bytes bytes = save(info("gains"));
  RootObject other;
  test::SharedRootScope otherShared(other.get());
  COwned<CAudioParamInfo> owner;
  EXPECT_EQ(loadInto(owner, bytes), "Audio parameter converter 'audio.paramcvt.gain' not found.");
  EXPECT_FALSE(owner);
}

TEST_F(CAudioParamInfoTest, ElementTexts) {
  const CAudioParamInfo& gains = info("gains");
  const CAudioParamInfo& names = info("names");
  // Stored values: a string storage of three names, a float storage whose
  // group 0 has one element and no defaults of its own.
  CAudioParamStorage stored;
  ASSERT_EQ(takeMessage(stored.parseDefValues(CString("Left,Right,Centre"), names.getFormat(), &names)), "");
  CAudioParamStorage oneGain;
  oneGain.setFormat(gains.getFormat());
  oneGain.applyValues(test::makeBlock(0, 0, {0.5}, 0, gains.getFormat()));
  CAudioParamStorage unformatted;
  struct Case {
    const CAudioParamInfo* info;
    const CAudioParamStorage* values;
    int32_t index;
    const char* text;
  } const cases[] = {
      {nullptr, nullptr, 3, "4"},
      {nullptr, &stored, 0, "1"},
      {&names, &stored, 2, "Centre"},
      {&names, &stored, 3, "Left"}, // the values' own defaults
      {&names, nullptr, 1, "Aux 1"},
      {&names, nullptr, 2, "Main"},
      {&names, &unformatted, 1, "Aux 1"},
      {&gains, &oneGain, 0, "-6.0"},
      {&gains, &oneGain, 1, "-6.0"}, // the description's defaults
      {&gains, nullptr, -1, "0.0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(test::text(CAudioParamInfo::formatElementValue(c.info, c.values, c.index)), c.text) << c.index;
}

TEST_F(CAudioParamInfoTest, SwitchLookupsUseTheFirstPair) {
  const CAudioParamInfo& band = info("band");
  double value = 0;
  EXPECT_TRUE(band.getSwitchValue(CString("Off"), &value));
  EXPECT_EQ(value, 20000);
  EXPECT_FALSE(band.getSwitchValue(CString("off"), &value));
  EXPECT_FALSE(band.getSwitchValue(CString(""), &value));
  CString name;
  EXPECT_TRUE(band.getSwitchName(&name, 19901));
  EXPECT_EQ(test::text(name), "Off");
  EXPECT_FALSE(band.getSwitchName(&name, 19899));
  EXPECT_FALSE(band.getSwitchName(&name, 10));
  EXPECT_FALSE(info("simple").getSwitchName(&name, 0));
}

// A bank list item: the bank count, then banks of presets with these names.
Bytes bankList(const std::vector<std::vector<std::string>>& banks) {
  Bytes all = le32(uint32_t(banks.size()));
  for (const auto& names : banks) {
    CAudioPresetBank bank;
    bank.setPresetCount(int32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i) bank.presets[int32_t(i)]->name = CString(names[i].c_str());
    all = join(all, test::written([&](COutputStream& out) { return bank.save(out); }));
  }
  return all;
}

void storeItem(CAppData& store, const char* name, const Bytes& content) {
  CByteBuffer buffer{int32_t(content.size())};
  if (!content.empty()) std::memcpy(buffer.getData(), content.data(), content.size());
  ASSERT_EQ(takeMessage(store.store(CString(name), buffer, nullptr, kAppDataList)), "");
}

std::vector<std::string> states(const CAudioParamInfo& info) {
  std::vector<std::string> all;
  for (int32_t i = 0; i < info.getStateNames().count; ++i)
    all.push_back(test::text(*info.getStateNames()[i]) + "/" + test::text(*info.getShortStateNames()[i]));
  return all;
}

TEST(CAudioParamInfoStateNames, FirstBankOfABankList) {
  test::AppDataFolders folders;
  storeItem(folders.local(), "banks",
            bankList({{"5l8l:Left;L", "5l8l:Crossover frequency", "no prefix", "x:;;", "x: a ; b ;c"}, {"x:Other"}}));
  storeItem(folders.global(), "banks", bankList({{"y:Shared"}}));
  storeItem(folders.local(), "none", bankList({}));
  storeItem(folders.local(), "damaged", join(le32(1), le32(40)));
  struct Case {
    const char* text;
    std::vector<std::string> states;
    bool fails;
  } const cases[] = {
      {"@banks", {"Left/L", "Crossover frequency/Crossov", "no prefix/no pref", "/", "a/b"}, false},
      {"@/banks", {"Shared/Shared"}, false},
      {"@none", {}, false},
      {"@damaged", {}, true},
  };
  for (const Case& c : cases) {
    CAudioParamInfo info;
    EXPECT_EQ(takeMessage(info.parseStateNames(CString(c.text))) != "", c.fails) << c.text;
    if (!c.fails) {
      EXPECT_EQ(states(info), c.states) << c.text;
    }
  }
}

TEST(CAudioParamInfoStateNames, BankListMissing) {
  test::AppDataFolders folders;
  folders.local();
  folders.global();
  for (const char* text : {"@missing", "@/missing", "@", "@/", "@../x"}) {
    CAudioParamInfo info;
    EXPECT_EQ(takeMessage(info.parseStateNames(CString(text))),
              std::string("No state names data available in '") + text + "'.");
    EXPECT_EQ(info.getStateNames().count, 0);
  }
}

} // namespace
} // namespace zel
