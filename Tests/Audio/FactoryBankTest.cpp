// The embedded factory bank "FactoryROM.cbf": its size, its content and
// its exact bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceReader.h"
#include "Support/AudioParams.h"
#include "Support/DataSetLoad.h"
#include "Support/StreamFakes.h"

namespace zel {
namespace {

using test::takeMessage;

constexpr double kMinus10dB = 0.31622776601683794;

struct SEntry {
  const char* key;
  double value; // NaN: the text "Master"
};

const std::vector<SEntry> kFull = {
    {"instance-name", NAN},         {"modQXRMod.chn-mode", -1}, {"modQXRMod.def-chn-mode", 0},
    {"modQXRMod.lf-gain", 1},       {"modQXRMod.lfe-chn-index", 3}, {"modQXRMod.lfe-gain", 1},
    {"modQXRMod.lfe-highs-mute", 0}, {"modQXRMod.mix-gain", kMinus10dB}, {"modQXRMod.xo-freq", 100},
    {"modQXRMod.xo-type", 2},
};
const std::vector<SEntry> kStereo = {
    {"modQXRMod.chn-mode", -1},   {"modQXRMod.def-chn-mode", 0},    {"modQXRMod.lfe-chn-index", 2},
    {"modQXRMod.lfe-gain", 1},    {"modQXRMod.lfe-highs-mute", 0},  {"modQXRMod.mix-gain", kMinus10dB},
    {"modQXRMod.xo-freq", 100},   {"modQXRMod.xo-type", 2},
};

CByteBuffer decompressed() {
  test::ensureResourceMap();
  CResourceReader reader;
  CByteBuffer content;
  EXPECT_EQ(takeMessage(reader.open(CString("FactoryROM.cbf"))), "");
  EXPECT_EQ(takeMessage(reader.readCompressedData(content, CAudioPresetBank::kFileTag)), "");
  return content;
}

// One state blob: the definition name, then one group of one element.
void checkBlob(const CByteBuffer& blob, const SEntry& expected) {
  SCOPED_TRACE(expected.key);
  CMemoryReader in(blob.getData(), int32_t(blob.getSize()));
  CString definition;
  ASSERT_EQ(takeMessage(in.readString(definition)), "");
  EXPECT_EQ(std::string(definition.getText()), std::string("audio.modMain.") + expected.key);
  const bool text = std::isnan(expected.value);
  CAudioParamStorage values;
  values.setFormat(text ? test::stringFormat() : test::floatFormat());
  ASSERT_EQ(takeMessage(values.load(in)), "");
  int64_t position = 0, size = 0;
  EXPECT_EQ(test::takeMessage(in.getPosition(position)), "");
  EXPECT_EQ(test::takeMessage(in.getSize(size)), "");
  EXPECT_EQ(position, size);
  ASSERT_EQ(values.getGroupCount(), 1);
  ASSERT_EQ(values.getElementCount(0), 1);
  if (text)
    EXPECT_STREQ(values.data.getString(int32_t(values.getValue(0, 0, 0))).getText(), "Master");
  else
    EXPECT_EQ(values.getValue(0, 0, 0), expected.value);
}

TEST(FactoryBank, ReadsAsTheFactoryTable) {
  const CByteBuffer content = decompressed();
  EXPECT_EQ(content.getSize(), 3652u);
  CAudioPresetBank bank;
  CMemoryReader in(content.getData(), int32_t(content.getSize()));
  ASSERT_EQ(takeMessage(bank.load(in)), "");
  EXPECT_STREQ(bank.name.getText(), "Bank");

  const struct {
    const char* name;
    const std::vector<SEntry>& entries;
  } presets[] = {{"5l8l:Default", kFull}, {"5l8l:2.1 Mastering", kStereo}, {"5l8l:5.1 Mastering", kFull}, {"5l8l:7.1 Mastering", kFull}};
  ASSERT_EQ(bank.getPresetCount(), 4);
  for (int32_t i = 0; i < 4; ++i) {
    const CAudioPreset& p = *bank.presets[i];
    SCOPED_TRACE(presets[i].name);
    EXPECT_STREQ(p.name.getText(), presets[i].name);
    ASSERT_EQ(size_t(p.getEntryCount()), presets[i].entries.size());
    auto* node = p.entries.first();
    for (const SEntry& e : presets[i].entries) {
      EXPECT_STREQ(node->key.getText(), e.key);
      checkBlob(node->value, e);
      node = CAudioPreset::CEntryMap::next(node);
    }
  }
  EXPECT_NEAR(kMinus10dB, std::pow(10.0, -10.0 / 20.0), 1e-16);

  // Saved again, the same bytes.
  const test::Bytes again = test::written([&](COutputStream& out) { return bank.save(out); });
  EXPECT_EQ(again, test::Bytes(content.getData(), content.getData() + content.getSize()));
}

TEST(FactoryBank, LoadsByName) {
  test::ensureResourceMap();
  CAudioPresetBank bank;
  ASSERT_EQ(takeMessage(bank.loadFile(CString("FactoryROM.cbf"))), "");
  EXPECT_EQ(bank.getPresetCount(), 4);
}

} // namespace
} // namespace zel
