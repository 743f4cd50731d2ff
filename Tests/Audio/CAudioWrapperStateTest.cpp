// The instance state of the product's instance: the current program as a
// compressed "aprs" block on a host stream and as a chunk, the bank as an
// "abnk" chunk, with and without the 16-byte header; damaged or foreign
// state is refused with an error and leaves the instance as it was.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CByteBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CStringArray.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CAudioInterfaceBase.h"
#include "Support/AudioDataSet.h"
#include "Support/ProductWrapper.h"

namespace zel {
namespace {

class CAudioWrapperState : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(wrapper.start(8, 48000.0), "");
    freq = wrapper.param("modQXRMod.xo-freq");
  }
  void setFreq(double hz) { freq->setValue(0, nullptr, nullptr, hz); }
  double getFreq() { return freq->getValue(0, 0); }
  int32_t undoEntries() {
    CStringArray names;
    int32_t position = 0;
    wrapper.getInterfaceBase()->getHistory(names, position);
    return names.count;
  }
  static std::string firstLine(CError* e) {
    CString text;
    takeErrorText(e, text, false);
    CByteBuffer utf8 = text.toUTF8();
    return reinterpret_cast<const char*>(utf8.getData());
  }

  test::ProductSharedData data;
  test::ProductWrapper wrapper;
  CAudioParam* freq = nullptr;
};

TEST_F(CAudioWrapperState, AStateRestoresTheProgramAsOneUndoStep) {
  setFreq(150.0);
  CWriteSeqBuffer out;
  ASSERT_EQ(wrapper.saveState(out), nullptr);
  CByteBuffer blob;
  out.takeData(blob);
  ASSERT_GE(blob.getSize(), 12u);
  EXPECT_EQ(std::memcmp(blob.getData(), "aprs", 4), 0);

  setFreq(80.0);
  const int32_t entries = undoEntries();
  CMemoryReader in(blob.getData(), int32_t(blob.getSize()));
  ASSERT_EQ(wrapper.loadState(in), nullptr);
  EXPECT_EQ(getFreq(), 150.0);
  EXPECT_EQ(undoEntries(), entries + 1);
}

TEST_F(CAudioWrapperState, ChunksRoundTripWithAndWithoutHeader) {
  for (bool program : {true, false})
    for (bool header : {false, true}) {
      SCOPED_TRACE(std::string(program ? "program" : "bank") + (header ? ", header" : ""));
      setFreq(150.0);
      CByteBuffer chunk;
      ASSERT_EQ(wrapper.saveChunk(chunk, program, header), nullptr);
      const uint8_t* bytes = chunk.getData();
      if (header) {
        const uint8_t zeros[16] = {};
        ASSERT_EQ(std::memcmp(bytes, zeros, 16), 0);
        bytes += 16;
      }
      EXPECT_EQ(std::memcmp(bytes, program ? "aprs" : "abnk", 4), 0);
      setFreq(80.0);
      ASSERT_EQ(wrapper.loadChunk(chunk.getData(), int64_t(chunk.getSize()), program, header), nullptr);
      // A bank goes into the session bank; the current program's values
      // come back with the program only.
      if (program) {
        EXPECT_EQ(getFreq(), 150.0);
      }
    }
}

// Every refused state leaves the values and the undo history alone.
TEST_F(CAudioWrapperState, RefusedStateChangesNothing) {
  setFreq(150.0);
  CByteBuffer program, bank;
  ASSERT_EQ(wrapper.saveChunk(program, true, true), nullptr);
  ASSERT_EQ(wrapper.saveChunk(bank, false, false), nullptr);
  // The compressed program block cut in its zlib stream.
  const int64_t cut = int64_t(program.getSize()) - 5;
  // A preset of another registry.
  CAudioPreset foreign;
  foreign.name = CString("XXXX:Other");
  CWriteSeqBuffer foreignPreset;
  ASSERT_EQ(foreign.save(foreignPreset), nullptr);
  CByteBuffer foreignBytes;
  foreignPreset.takeData(foreignBytes);
  CWriteSeqBuffer foreignBlock;
  ASSERT_EQ(foreignBlock.writeCompressedData(foreignBytes, CAudioPreset::kFileTag), nullptr);
  CByteBuffer foreignChunk;
  foreignBlock.takeData(foreignChunk);

  struct Case {
    const char* name;
    const uint8_t* data;
    int64_t size;
    bool program, header;
    const char* message;
  };
  const Case cases[] = {
      {"a header chunk of 0 bytes", program.getData(), 0, true, true, "too short"},
      {"a header chunk of 16 bytes", program.getData(), 16, true, true, "too short"},
      {"a header chunk of 27 bytes", program.getData(), 27, true, true, "too short"},
      {"a bank where a program is expected", bank.getData(), int64_t(bank.getSize()), true, false, "Invalid ID"},
      {"a cut block", program.getData(), cut, true, true, ""},
      {"another registry's preset", foreignChunk.getData(), int64_t(foreignChunk.getSize()), true, false,
       "Incompatible preset"},
  };
  setFreq(80.0);
  const int32_t entries = undoEntries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = firstLine(wrapper.loadChunk(c.data, c.size, c.program, c.header));
    EXPECT_NE(line, "");
    EXPECT_NE(line.find(c.message), std::string::npos) << line;
    EXPECT_EQ(getFreq(), 80.0);
    EXPECT_EQ(undoEntries(), entries);
  }
  // The host stream: a bank block where the state is expected.
  CMemoryReader in(bank.getData(), int32_t(bank.getSize()));
  EXPECT_NE(firstLine(wrapper.loadState(in)).find("Invalid ID"), std::string::npos);
  EXPECT_EQ(getFreq(), 80.0);
}

} // namespace
} // namespace zel
