// The request and update records: golden bytes, every record written, read
// back and written again byte for byte, every cut of a message refused, and
// the checks that keep a hostile message from taking memory or half-changing
// a record.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Audio/CAudioParamData.h"
#include "Core/CMemoryReader.h"
#include "Other/CParamInterfaceMessage.h"
#include "Other/CParamMessageReader.h"
#include "Other/CParamMessageWriter.h"
#include "Other/ParamInterfaceRequests.h"
#include "Other/ParamInterfaceUpdates.h"
#include "Audio/CAudioParamDef.h"
#include "Support/AudioDataSet.h"
#include "Support/DataSetLoad.h"
#include "Support/ObjectTree.h"

namespace zel {
namespace {

using test::takeMessage;

std::string bytesOf(const CByteBuffer& b) { return std::string(reinterpret_cast<const char*>(b.getData()), b.getSize()); }

template <class R>
std::string write(const R& record) {
  CByteBuffer message;
  writeParamMessage(record, message);
  return bytesOf(message);
}

// Little-endian words and stream strings, for expected bytes.
std::string word(uint32_t v) {
  const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  return std::string(b, 4);
}
std::string str(const std::string& s) { return word(uint32_t(s.size())) + s; }

// Reads the message's name and the record; the position after it.
template <class R>
[[nodiscard]] CError* read(const std::string& bytes, R& record, int64_t* end = nullptr) {
  CMemoryReader in(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
  CString name;
  if (CError* e = CParamInterfaceMessage::readName(in, name)) return e;
  EXPECT_EQ(test::text(name), R::kName);
  CError* e = readParamFields(in, record);
  if (end) {
    EXPECT_EQ(test::takeMessage(in.getPosition(*end)), "");
  }
  return e;
}

TEST(ParamInterfaceRecords, GoldenBytes) {
  CParamRequestListenParam listen;
  listen.fullName = CString("plugin.modMain.bypass-enable");
  listen.listenerId = 1;
  const std::string expected = str("listen-param") + str("plugin.modMain.bypass-enable") + word(1);
  EXPECT_EQ(expected.size(), 52u);
  EXPECT_EQ(write(listen), expected);

  // A request of the name alone.
  CParamMessageWriter labels("import-channel-labels");
  CByteBuffer message;
  labels.take(message);
  EXPECT_EQ(bytesOf(message), str("import-channel-labels"));
  EXPECT_EQ(message.getSize(), 25u);

  // A parameter without description: the listener id, then two zero flags.
  CParamUpdateParamInfo info;
  info.listenerId = (3 << 16) + 7;
  EXPECT_EQ(write(info), str("update-param-info") + word(0x30007) + word(0) + word(0));

  CParamUpdateUndoHistory history;
  history.names.add("Undo history start");
  EXPECT_EQ(write(history), str("update-undo-history") + word(0) + word(1) + str("Undo history start"));

  CParamRequestResetParam reset;
  reset.listenerId = 65537;
  EXPECT_EQ(write(reset), str("reset-param") + word(65537) + word(~0u) + word(~0u) + word(0) + word(0));
}

// Sample contents for the embedded records.
struct Samples {
  Samples() {
    floatBlock.group = 2;
    floatBlock.first = 1;
    floatBlock.count = 2;
    floatBlock.mode = 1;
    floatBlock.format = {2, 0, 0, 0};
    floatBlock.values = values;
    formatBlock = floatBlock;
    formatBlock.group = CAudioParamValueBlock::kAllGroups;
    formatBlock.first = 0;
    formatBlock.count = 1;
    stringBlock.count = 1;
    stringBlock.format = {1, 1, 1, 0};
    itemIds[0] = data.addString(CString("left"));
    stringBlock.values = itemIds;
    stringBlock.data = &data;
    preset.name = CString("reg:First");
    CByteBuffer& entry = preset.findOrAddEntry(CString("gain"));
    entry.allocate(3);
    std::memcpy(entry.getData(), "abc", 3);
    bank.name = CString("Session Bank");
    bank.appendCopy(preset);
    bank.appendCopy(preset)->name = CString("reg:Second");
  }
  double values[4] = {0.25, -1.5, 3.0, 1e-300};
  double itemIds[1] = {0};
  CAudioParamData data;
  CAudioParamValueBlock floatBlock, formatBlock, stringBlock;
  const CAudioParamInfo* info = nullptr;
  CAudioPreset preset;
  CAudioPresetBank bank;
};

struct RecordCase {
  const char* name;
  // The record's message as its sender writes it.
  std::function<std::string(const Samples&)> write;
  // Reads the message; on success writes the read record again.
  std::function<CError*(const std::string&, std::string& again, int64_t& end)> readAgain;
  // Header length (after the name) at which a cut message is still whole.
  int32_t wholeAt = -1;
};

template <class R>
RecordCase recordCase(std::function<void(R&, const Samples&)> fill, int32_t wholeAt = -1) {
  return RecordCase{R::kName,
                    [fill](const Samples& s) {
                      R r;
                      fill(r, s);
                      return write(r);
                    },
                    [](const std::string& bytes, std::string& again, int64_t& end) -> CError* {
                      R r;
                      CError* e = read(bytes, r, &end);
                      if (!e) again = write(r);
                      return e;
                    },
                    wholeAt};
}

std::vector<RecordCase> allRecords() {
  return {
      recordCase<CParamRequestCreateUndoData>([](auto& r, auto&) {
        r.undoId = 0x10002;
        r.text = CString("Gain change");
        r.merge = true;
        r.mergeId = 77;
      }),
      recordCase<CParamRequestRemoveUndoData>([](auto& r, auto&) { r.id = 0x10003; }),
      recordCase<CParamRequestSubmitUndoData>([](auto& r, auto&) {
        r.undoId = 5;
        r.text = CString("Zo\xEB");
      }),
      recordCase<CParamRequestUndoHistory>([](auto& r, auto&) { r.id = 2; }),
      recordCase<CParamRequestSetUndoHistoryPos>([](auto& r, auto&) { r.id = 3; }),
      recordCase<CParamRequestListenParam>([](auto& r, auto&) {
        r.fullName = CString("plugin.gain");
        r.listenerId = 9;
      }),
      recordCase<CParamRequestUnlistenParam>([](auto& r, auto&) { r.id = 9; }),
      recordCase<CParamRequestChangeParam>([](auto& r, auto& s) {
        r.listenerId = 9;
        r.undoId = 4;
        r.block = s.floatBlock;
      }),
      recordCase<CParamRequestChangeParam>([](auto& r, auto& s) {
        r.listenerId = 10;
        r.block = s.stringBlock;
      }),
      recordCase<CParamRequestResetParam>([](auto& r, auto&) {
        r.listenerId = 9;
        r.group = 1;
        r.element = 0;
        r.undoId = 4;
        r.firstDefault = true;
      }),
      recordCase<CParamRequestListenRegistry>([](auto& r, auto&) {
        r.fullName = CString("plugin");
        r.listenerId = 1;
      }),
      recordCase<CParamRequestUnlistenRegistry>([](auto& r, auto&) { r.id = 1; }),
      recordCase<CParamRequestSetCurrentProgram>([](auto& r, auto&) {
        r.listenerId = 1;
        r.index = 12;
      }),
      recordCase<CParamRequestRenamePreset>([](auto& r, auto&) {
        r.listenerId = 1;
        r.index = 3;
        r.name = CString("Warm");
      }),
      recordCase<CParamRequestActivateFactoryPreset>([](auto& r, auto&) {
        r.listenerId = 1;
        r.index = 2;
      }),
      recordCase<CParamRequestActivatePreset>([](auto& r, auto& s) {
        r.listenerId = 1;
        r.group = 4;
        r.preset = &s.preset;
      }),
      recordCase<CParamRequestRequestPreset>([](auto& r, auto&) {
        r.listenerId = 1;
        r.tag = int32_t(0xDEADBEEF);
        r.fromFactory = true;
        r.index = -1;
        r.group = 2;
      }),
      recordCase<CParamRequestRequestBank>([](auto& r, auto&) {
        r.listenerId = 1;
        r.tag = 8;
      }),
      recordCase<CParamRequestSetDefaultPreset>([](auto& r, auto& s) {
        r.listenerId = 1;
        r.preset = &s.preset;
      }),
      recordCase<CParamRequestActivateDefaultPreset>([](auto& r, auto&) { r.id = 1; }),
      recordCase<CParamRequestExchangeShadowPreset>([](auto& r, auto&) { r.id = 1; }),
      recordCase<CParamRequestUpdateShadowPreset>([](auto& r, auto&) { r.id = 1; }),
      recordCase<CParamUpdateUndoHistory>([](auto& r, auto&) {
        r.position = 2;
        r.names.add("Undo history start");
        r.names.add("Gain change");
        r.names.add("");
      }),
      recordCase<CParamUpdateParamInfo>([](auto& r, auto& s) {
        r.listenerId = 9;
        r.info = s.info;
        r.hasFormat = true;
        r.format = s.formatBlock;
      }),
      recordCase<CParamUpdateParamInfo>([](auto& r, auto& s) {
        r.listenerId = 9;
        r.hasFormat = true;
        r.format = s.formatBlock;
      }),
      recordCase<CParamUpdateParam>([](auto& r, auto& s) {
        r.listenerId = 9;
        r.block = s.floatBlock;
      }),
      recordCase<CParamUpdateRegistry>([](auto& r, auto&) {
        r.listenerId = 1;
        r.kind = 1;
        r.registryId = CString("reg");
        r.names.add("reg:A");
        r.names.add("reg:B");
        r.names.add("reg:C");
      }),
      recordCase<CParamUpdateRegistryData>(
          [](auto& r, auto& s) {
            r.listenerId = 1;
            r.tag = 6;
            r.kind = 1;
            r.preset = &s.preset;
          },
          12),
      recordCase<CParamUpdateRegistryData>(
          [](auto& r, auto& s) {
            r.listenerId = 1;
            r.tag = 6;
            r.kind = 0;
            r.bank = &s.bank;
          },
          12),
  };
}

// Written, read and written again: the same bytes, every byte consumed. Every
// shorter cut of the fields fails, but for the header-only form of an
// optional body.
// A description needs its converter on the reading side too.
class ParamInterfaceRecordsWithInfo : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(test::loadAudioElements(root, R"(<audio name="audio"><paramcvt name="paramcvt">
      <audio:cvt-real name="real"/></paramcvt>
      <audio:param name="gain" element-size="1" converter="audio.paramcvt.real" min-values="0" max-values="10" def-values="1,2"/>
      </audio>)"),
              "");
    auto* def = dynamic_cast<CAudioParamDef*>(root->findObject(CString("audio.gain")));
    ASSERT_NE(def, nullptr);
    samples.info = &def->getInfo();
  }

  test::RootObject root;
  test::SharedRootScope shared{root.get()};
  Samples samples;
};

TEST_F(ParamInterfaceRecordsWithInfo, EveryRecordRoundTripsAndEveryCutFails) {
  for (const RecordCase& c : allRecords()) {
    SCOPED_TRACE(c.name);
    const std::string bytes = c.write(samples);
    std::string again;
    int64_t end = 0;
    ASSERT_EQ(takeMessage(c.readAgain(bytes, again, end)), "");
    EXPECT_EQ(again, bytes);
    EXPECT_EQ(end, int64_t(bytes.size()));
    const size_t fieldsAt = 4 + std::strlen(c.name);
    for (size_t cut = fieldsAt; cut < bytes.size(); ++cut) {
      std::string ignored;
      CError* e = c.readAgain(bytes.substr(0, cut), ignored, end);
      const bool whole = c.wholeAt >= 0 && cut == fieldsAt + size_t(c.wholeAt);
      EXPECT_EQ(takeMessage(e).empty(), whole) << "cut at " << cut << " of " << bytes.size();
    }
  }
}

TEST(ParamInterfaceRecords, RegistryDataWithoutBodyIsNothingReceived) {
  CParamUpdateRegistryData data;
  data.listenerId = 1;
  data.tag = 4;
  const std::string header = write(data);
  EXPECT_EQ(header, str("registry-data") + word(1) + word(4) + word(1));
  CParamUpdateRegistryData back;
  ASSERT_EQ(takeMessage(read(header, back)), "");
  EXPECT_EQ(back.tag, 4);
  EXPECT_EQ(back.preset, nullptr);
  EXPECT_EQ(back.bank, nullptr);

  // A kind that is neither a preset nor a bank.
  EXPECT_EQ(takeMessage(read(str("registry-data") + word(1) + word(4) + word(2), back)),
            "Unknown registry data kind 2.");
}

// Hostile counts are refused before memory is taken for them; a failed read
// leaves the fields it did not reach as they were.
TEST(ParamInterfaceRecords, HostileFieldsAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } const cases[] = {
      {"string list longer than the message", str("update-undo-history") + word(1) + word(0x40000000) + word(0),
       "The message is too short for 1073741824 strings."},
      {"string list of 2^32 - 1", str("update-registry") + word(1) + word(0) + str("r") + word(~0u) + word(~0u),
       "The message is too short for 4294967295 strings."},
      {"string beyond the reader's limit", str("submit-undo-data") + word(1) + word(61441),
       "String length 61441 too long in readString()."},
      {"format block of a plain group",
       str("update-param-info") + word(1) + word(0) + word(1) + word(0) + word(0) + word(0) + word(0) + word(1) +
           word(0) + word(0) + word(0),
       "A format block must be of group 9999, not 0."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMemoryReader in(reinterpret_cast<const uint8_t*>(c.bytes.data()), int32_t(c.bytes.size()));
    CString name;
    ASSERT_EQ(CParamInterfaceMessage::readName(in, name), nullptr);
    CError* e = nullptr;
    if (test::text(name) == "update-undo-history") {
      CParamUpdateUndoHistory r;
      r.names.add("kept");
      e = readParamFields(in, r);
      ASSERT_EQ(r.names.count, 1);
    } else if (test::text(name) == "update-registry") {
      CParamUpdateRegistry r;
      e = readParamFields(in, r);
      EXPECT_EQ(r.current, -1); // read before the list
    } else if (test::text(name) == "submit-undo-data") {
      CParamRequestSubmitUndoData r;
      r.text = CString("kept");
      e = readParamFields(in, r);
      EXPECT_EQ(test::text(r.text), "kept");
    } else {
      CParamUpdateParamInfo r;
      e = readParamFields(in, r);
      EXPECT_FALSE(r.hasFormat);
    }
    EXPECT_EQ(takeMessage(e), c.message);
  }
}

TEST(ParamInterfaceRecords, IdsCarryTheirClient) {
  struct Case {
    int32_t client, n, id;
  } const cases[] = {{0, 1, 1}, {1, 1, 65537}, {3, 7, (3 << 16) + 7}, {32767, 65535, 0x7FFFFFFF}};
  for (const Case& c : cases) {
    EXPECT_EQ(CParamInterfaceMessage::makeId(c.client, c.n), c.id);
    EXPECT_EQ(CParamInterfaceMessage::clientOf(c.id), c.client);
  }
  EXPECT_EQ(CParamInterfaceMessage::clientOf(CParamInterfaceMessage::kAllClients), -1);
}

} // namespace
} // namespace zel
