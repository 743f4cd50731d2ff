// The instance's state: the current program as one "aprs" block through a
// stream, the program or the bank as a byte chunk with or without the 16
// zero bytes in front, and refused states (wrong tag, every cut, a size
// claim beyond the cap, a preset of another registry, too-short header
// chunks) leaving the instance exactly as it was.

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CMemoryReader.h"
#include "Core/CStringArray.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CAudioInterfaceBase.h"
#include "Support/AudioParams.h"
#include "Support/BlockStreams.h"
#include "Support/WrapperDataSets.h"

namespace zel {
namespace {

using test::Bytes;
using test::takeMessage;

// A whole block tagged "aprs" around content.
Bytes programBlock(const Bytes& content) {
  return test::writeBlock(&COutputStream::writeCompressedData, content, CAudioPreset::kFileTag);
}

class CAudioWrapperState : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(shared.loadError(), "");
    ASSERT_EQ(face.initLines(), "");
    face.completeStartup();
  }

  Bytes state(test::OpenFace& f) {
    return test::written([&](COutputStream& out) { return f.saveState(out); });
  }
  Bytes state() { return state(face); }
  std::string load(const Bytes& bytes, test::OpenFace& f) {
    CMemoryReader in(bytes.data(), int32_t(bytes.size()));
    return takeMessage(f.loadState(in));
  }
  std::string load(const Bytes& bytes) { return load(bytes, face); }
  Bytes chunk(bool program, bool header) {
    CByteBuffer out;
    EXPECT_EQ(takeMessage(face.saveChunk(out, program, header)), "");
    return test::fromBuffer(out);
  }
  std::string loadChunk(const Bytes& bytes, bool program, bool header) {
    return takeMessage(face.loadChunk(bytes.data(), int64_t(bytes.size()), program, header));
  }

  std::vector<std::string> history() {
    auto* undo = dynamic_cast<CAudioParamUndo*>(face.getInterfaceBase());
    EXPECT_NE(undo, nullptr);
    CStringArray names;
    int32_t position = 0;
    undo->getHistory(names, position);
    std::vector<std::string> out;
    for (const CString* n : names) out.push_back(test::text(*n));
    out.push_back(std::to_string(position));
    return out;
  }

  double bpm() { return face.param("host-bpm")->getValue(0, 0); }
  void setBpm(double v) { face.param("host-bpm")->setValue(0, nullptr, nullptr, v); }

  test::WrapperShared shared;
  test::OpenFace face;
};

// Save, change, load: the saved values come back as one undo entry, and the
// instance saves the same bytes again; so does a fresh instance restored
// from them.
TEST_F(CAudioWrapperState, SavedStateComesBackAsOneUndoEntry) {
  setBpm(140);
  const Bytes saved = state();
  ASSERT_GE(saved.size(), 12u);
  EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "aprs");
  setBpm(90);
  std::vector<std::string> before = history();
  ASSERT_EQ(load(saved), "");
  EXPECT_EQ(bpm(), 140);
  std::vector<std::string> after = history();
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after[after.size() - 2], "Master preset activate");
  EXPECT_EQ(state(), saved);

  test::OpenFace fresh;
  ASSERT_EQ(fresh.initLines(), "");
  fresh.completeStartup();
  ASSERT_EQ(load(saved, fresh), "");
  EXPECT_EQ(state(fresh), saved);
}

// Every refused state leaves the values, the saved bytes and the undo
// history as they were.
TEST_F(CAudioWrapperState, RefusedStatesChangeNothing) {
  setBpm(140);
  const Bytes saved = state();
  setBpm(90);
  const Bytes before = state();
  const std::vector<std::string> history0 = history();

  struct Case {
    std::string what;
    Bytes bytes;
    std::string message; // its first line; empty: any error
  };
  std::vector<Case> cases;
  cases.push_back({"bank", chunk(false, false),
                   "Invalid ID encountered when reading compressed data (expected 1936879713, read 1802396257)."});
  // A raw size one past what a preset may hold, with a valid head check.
  Bytes big = {'a', 'p', 'r', 's', 0x01, 0x00, 0x04, 0x00};
  const uLong check = adler32(adler32(0, nullptr, 0), big.data() + 4, 4);
  for (int i = 0; i < 4; ++i) big.push_back(uint8_t(check >> (8 * i)));
  big.resize(64, 0);
  cases.push_back({"over 256 KiB", big, "Compressed data too large (raw size 262145)."});
  CAudioPreset other;
  other.name = CString("ZZZZ:Other");
  cases.push_back({"another registry", programBlock(test::written([&](COutputStream& out) { return other.save(out); })),
                   "Incompatible preset."});
  cases.push_back({"not a preset", programBlock(Bytes{1, 2, 3}), ""});
  for (size_t cut = 0; cut < saved.size(); ++cut)
    cases.push_back({"cut at " + std::to_string(cut), Bytes(saved.begin(), saved.begin() + long(cut)), ""});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = load(c.bytes);
    EXPECT_NE(message, "");
    if (!c.message.empty()) {
      EXPECT_EQ(message, c.message);
    }
    EXPECT_EQ(bpm(), 90);
    ASSERT_EQ(state(), before);
    ASSERT_EQ(history(), history0);
  }
}

// Chunks: the program chunk without header is the stream's state; with
// header 16 zero bytes lead; the bank travels under "abnk".
TEST_F(CAudioWrapperState, ChunksWithAndWithoutHeader) {
  setBpm(140);
  const Bytes plain = chunk(true, false);
  EXPECT_EQ(plain, state());
  const Bytes headed = chunk(true, true);
  ASSERT_EQ(headed.size(), plain.size() + 16);
  EXPECT_EQ(Bytes(headed.begin(), headed.begin() + 16), Bytes(16, 0));
  EXPECT_EQ(Bytes(headed.begin() + 16, headed.end()), plain);
  const Bytes bank = chunk(false, true);
  EXPECT_EQ(std::string(bank.begin() + 16, bank.begin() + 20), "abnk");

  setBpm(90);
  ASSERT_EQ(loadChunk(headed, true, true), "");
  EXPECT_EQ(bpm(), 140);
  setBpm(90);
  ASSERT_EQ(loadChunk(plain, true, false), "");
  EXPECT_EQ(bpm(), 140);
  ASSERT_EQ(loadChunk(bank, false, true), "");
  ASSERT_EQ(loadChunk(chunk(false, false), false, false), "");
}

// A header chunk too short to hold a block is refused (it used to pass as
// an empty success), as are chunks of the other kind and bad sizes.
TEST_F(CAudioWrapperState, ShortAndMismatchedChunksAreRefused) {
  setBpm(140);
  const Bytes headed = chunk(true, true);
  setBpm(90);
  const Bytes before = state();
  const std::vector<std::string> history0 = history();
  for (size_t size : {size_t(0), size_t(1), size_t(16), size_t(27), size_t(28), headed.size() - 1}) {
    SCOPED_TRACE(size);
    EXPECT_NE(loadChunk(Bytes(headed.begin(), headed.begin() + long(size)), true, true), "");
  }
  EXPECT_NE(loadChunk(headed, false, true), "") << "a program where a bank belongs";
  EXPECT_NE(loadChunk(chunk(false, false), true, false), "") << "a bank where a program belongs";
  EXPECT_EQ(takeMessage(face.loadChunk(headed.data(), -1, true, true)), "Invalid state data (-1 bytes).");
  EXPECT_EQ(takeMessage(face.loadChunk(nullptr, 40, true, false)), "Invalid state data (40 bytes).");
  EXPECT_EQ(bpm(), 90);
  EXPECT_EQ(state(), before);
  EXPECT_EQ(history(), history0);
}

TEST(CAudioWrapperStateBeforeInit, StateCallsAreRefused) {
  test::OpenFace face;
  CWriteSeqBuffer out;
  EXPECT_EQ(takeMessage(face.saveState(out)), "The instance is not initialised.");
  CMemoryReader in(nullptr, 0);
  EXPECT_EQ(takeMessage(face.loadState(in)), "The instance is not initialised.");
  CByteBuffer chunk;
  EXPECT_EQ(takeMessage(face.saveChunk(chunk, true, true)), "The instance is not initialised.");
  EXPECT_EQ(takeMessage(face.loadChunk(nullptr, 0, true, true)), "The instance is not initialised.");
}

} // namespace
} // namespace zel
