#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Core/CWriteSeqBuffer.h"
#include "Support/StreamFakes.h"
#include "Support/TempDir.h"
#include "Support/ErrorLines.h"

namespace zel {
namespace {

using test::Bytes;
using test::RecordingOutput;

// Block sizes as writeTo hands them on: one write per block.
std::vector<size_t> blockSizes(const CWriteSeqBuffer& b) {
  RecordingOutput out;
  EXPECT_EQ(b.writeTo(out), nullptr);
  return out.sizes();
}

Bytes content(CWriteSeqBuffer& b) {
  CByteBuffer data;
  b.takeData(data);
  return Bytes(data.getData(), data.getData() + data.getSize());
}

void writeBytes(CWriteSeqBuffer& b, size_t n, uint8_t value = 'x') {
  const Bytes bytes(n, value);
  EXPECT_EQ(test::takeMessage(b.write(bytes.data(), int32_t(n))), "");
}

std::vector<size_t> repeat(size_t size, int times) { return std::vector<size_t>(size_t(times), size); }

std::vector<size_t> join(std::vector<size_t> a, const std::vector<size_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(CWriteSeqBuffer, FreshBufferIsEmpty) {
  CWriteSeqBuffer b;
  EXPECT_EQ(b.getSize(), 0u);
  EXPECT_EQ(blockSizes(b), (std::vector<size_t>{0}));
  CByteBuffer data(500);
  b.takeData(data);
  EXPECT_EQ(data.getSize(), 0u);
  EXPECT_TRUE(data.isInline());
}

TEST(CWriteSeqBuffer, BlockSequence) {
  struct Case {
    const char* name;
    std::vector<size_t> writes;
    std::vector<size_t> blocks;
  } const cases[] = {
      {"fills the inner block", {1024}, {1024}},
      {"one more opens a block", {1024, 1}, {1024, 1}},
      {"small blocks are 2,048", {1025, 2047, 1}, {1024, 2048, 1}},
      {"large write gets exactly its rest", {100000}, {1024, 98976}},
      {"a later write opens a standard block", {100000, 1}, {1024, 98976, 1}},
      {"small pieces: five small blocks then large", repeat(64, (1024 + 5 * 2048 + 32768 + 64) / 64),
       join(join({1024}, repeat(2048, 5)), {32768, 64})},
      {"six blocks, then an oversized rest", join(join({1024}, repeat(2048, 5)), {40000}),
       join(join({1024}, repeat(2048, 5)), {40000})},
      {"six blocks, then a rest below the large size", join(join({1024}, repeat(2048, 5)), {32767, 2}),
       join(join({1024}, repeat(2048, 5)), {32768, 1})},
      {"one write of the small blocks' total gets one block", {1024 + 5 * 2048}, {1024, 10240}},
      {"empty and negative writes add nothing", {0, 5}, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CWriteSeqBuffer b;
    size_t total = 0;
    for (size_t n : c.writes) {
      writeBytes(b, n);
      total += n;
    }
    EXPECT_EQ(test::takeMessage(b.write(nullptr, -4)), "");
    EXPECT_EQ(b.getSize(), total);
    EXPECT_EQ(blockSizes(b), c.blocks);
  }
}

TEST(CWriteSeqBuffer, TextEncoding) {
  struct Case {
    const char* name;
    std::vector<uint32_t> wide; // empty: use narrow
    const char* narrow;
    bool terminate;
    Bytes bytes;
  } const cases[] = {
      {"latin1", {}, "\xE9", false, {0xC3, 0xA9}},
      {"latin1 terminated", {}, "\xE9", true, {0xC3, 0xA9, 0}},
      {"astral", {0x1F600, 0}, nullptr, false, {0xF0, 0x9F, 0x98, 0x80}},
      {"dropped values", {'a', 0xD800, 0xDFFF, 0x110000, 0xFFFFFFFF, 'b', 0}, nullptr, false, {'a', 'b'}},
      {"ends at the first zero", {'a', 0, 'b', 0}, nullptr, true, {'a', 0}},
      {"three-byte forms", {0x800, 0xFFFF, 0}, nullptr, false, {0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CWriteSeqBuffer b;
    EXPECT_EQ(c.wide.empty() ? b.writeText(c.narrow, c.terminate) : b.writeText(c.wide.data(), c.terminate), nullptr);
    EXPECT_EQ(content(b), c.bytes);
  }
}

TEST(CWriteSeqBuffer, TextNeverStraddlesBlocks) {
  struct Case {
    const char* name;
    size_t before; // bytes written first
    bool wide;
    bool terminate;
    std::vector<size_t> blocks;
  } const cases[] = {
      {"8-bit with one byte free", 1023, false, false, {1023, 2}},
      {"8-bit with two free", 1022, false, false, {1024}},
      {"8-bit terminated at the edge", 1022, false, true, {1024, 1}},
      {"32-bit with three free", 1021, true, false, {1021, 2}},
      {"32-bit with four free", 1020, true, false, {1022}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CWriteSeqBuffer b;
    writeBytes(b, c.before);
    const uint32_t wide[] = {0xE9, 0};
    if (c.wide)
      EXPECT_EQ(test::takeMessage(b.writeText(wide, c.terminate)), "");
    else
      EXPECT_EQ(test::takeMessage(b.writeText("\xE9", c.terminate)), "");
    EXPECT_EQ(blockSizes(b), c.blocks);
    Bytes expected(c.before, 'x');
    expected.insert(expected.end(), {0xC3, 0xA9});
    if (c.terminate) expected.push_back(0);
    EXPECT_EQ(b.getSize(), expected.size());
    EXPECT_EQ(content(b), expected); // no gap where a block was closed early
  }
}

TEST(CWriteSeqBuffer, TakeDataUsesInlineStorageUpTo64Bytes) {
  for (size_t n : {size_t(64), size_t(65), size_t(5000)}) {
    CWriteSeqBuffer b;
    writeBytes(b, n);
    CByteBuffer data;
    b.takeData(data);
    EXPECT_EQ(data.getSize(), n);
    EXPECT_EQ(data.isInline(), n <= 64);
  }
}

TEST(CWriteSeqBuffer, ReusableAfterTakeDataAndFreeBlocks) {
  for (bool take : {true, false}) {
    CWriteSeqBuffer b;
    writeBytes(b, 50000);
    if (take) {
      CByteBuffer data;
      b.takeData(data);
    } else {
      b.freeBlocks();
    }
    EXPECT_EQ(b.getSize(), 0u);
    writeBytes(b, 1025);
    EXPECT_EQ(blockSizes(b), (std::vector<size_t>{1024, 1}));
  }
}

TEST(CWriteSeqBuffer, WriteToStopsAtTheFirstFailingWrite) {
  CWriteSeqBuffer b;
  writeBytes(b, 1024, 'a');
  writeBytes(b, 100, 'b');
  RecordingOutput out;
  out.failAt = 1;
  const auto lines = test::takeLines(b.writeTo(out));
  ASSERT_EQ(lines.size(), 3u); // the sink's message and location, then writeTo's location
  EXPECT_EQ(lines[0], "sink failed");
  EXPECT_NE(lines[2].find("CWriteSeqBuffer"), std::string::npos);
  EXPECT_EQ(out.all(), Bytes(1024, 'a'));
  EXPECT_EQ(b.getSize(), 1124u); // unchanged
}

TEST(CWriteSeqBuffer, CopyToAndStandardOutput) {
  CWriteSeqBuffer b;
  Bytes expected;
  for (int i = 0; i < 3000; ++i) {
    const uint8_t v = uint8_t(i * 13);
    EXPECT_EQ(test::takeMessage(b.write(&v, 1)), "");
    expected.push_back(v);
  }
  Bytes copy(expected.size());
  b.copyTo(copy.data());
  EXPECT_EQ(copy, expected);

  // The standard output goes to a file for the call.
  test::TempDir dir;
  const std::string path = dir / "stdout.bin";
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  ASSERT_NE(std::freopen(path.c_str(), "wb", stdout), nullptr);
  b.writeToStdout();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  Bytes written(expected.size() + 1);
  written.resize(std::fread(written.data(), 1, written.size(), f));
  std::fclose(f);
  EXPECT_EQ(written, expected);
  EXPECT_EQ(b.getSize(), expected.size());
}

// Random writes, texts, moves and discards against a plain vector.
TEST(CWriteSeqBuffer, MatchesAPlainVectorModel) {
  std::mt19937 rng(20240611);
  CWriteSeqBuffer b;
  Bytes model;
  auto check = [&] {
    ASSERT_EQ(b.getSize(), model.size());
    RecordingOutput out;
    ASSERT_EQ(b.writeTo(out), nullptr);
    ASSERT_EQ(out.all(), model);
    // Blocks never exceed what the sequence allows after the inner one.
    ASSERT_LE(out.writes.front().size(), CWriteSeqBuffer::kFirstBlockSize);
  };
  for (int step = 0; step < 3000; ++step) {
    const int op = int(rng() % 100);
    if (op < 60) {
      const size_t n = rng() % 4 == 0 ? rng() % 70000 : rng() % 300;
      Bytes bytes(n);
      for (auto& v : bytes) v = uint8_t(rng());
      EXPECT_EQ(test::takeMessage(b.write(bytes.data(), int32_t(n))), "");
      model.insert(model.end(), bytes.begin(), bytes.end());
    } else if (op < 80) {
      std::vector<uint32_t> text(rng() % 40);
      for (auto& c : text) c = rng() % 3 == 0 ? 1 + rng() % 0x10FFFF : 1 + rng() % 255;
      text.push_back(0);
      const bool terminate = rng() % 2;
      EXPECT_EQ(test::takeMessage(b.writeText(text.data(), terminate)), "");
      uint8_t enc[4];
      for (size_t i = 0; i + 1 < text.size(); ++i) {
        uint32_t c = text[i];
        int n;
        if (c < 0x80)
          enc[0] = uint8_t(c), n = 1;
        else if (c < 0x800)
          enc[0] = uint8_t(0xC0 | c >> 6), enc[1] = uint8_t(0x80 | (c & 0x3F)), n = 2;
        else if (c >= 0xD800 && c <= 0xDFFF)
          n = 0;
        else if (c < 0x10000)
          enc[0] = uint8_t(0xE0 | c >> 12), enc[1] = uint8_t(0x80 | ((c >> 6) & 0x3F)),
          enc[2] = uint8_t(0x80 | (c & 0x3F)), n = 3;
        else
          enc[0] = uint8_t(0xF0 | c >> 18), enc[1] = uint8_t(0x80 | ((c >> 12) & 0x3F)),
          enc[2] = uint8_t(0x80 | ((c >> 6) & 0x3F)), enc[3] = uint8_t(0x80 | (c & 0x3F)), n = 4;
        model.insert(model.end(), enc, enc + n);
      }
      if (terminate) model.push_back(0);
    } else if (op < 90) {
      std::string text(rng() % 50, ' ');
      for (auto& c : text) c = char(1 + rng() % 255);
      EXPECT_EQ(test::takeMessage(b.writeText(text.c_str(), false)), "");
      for (char ch : text) {
        const uint8_t c = uint8_t(ch);
        if (c < 0x80) {
          model.push_back(c);
        } else {
          model.push_back(uint8_t(0xC0 | c >> 6));
          model.push_back(uint8_t(0x80 | (c & 0x3F)));
        }
      }
    } else if (op < 95) {
      check();
    } else if (op < 98) {
      ASSERT_EQ(content(b), model);
      model.clear();
    } else {
      b.freeBlocks();
      model.clear();
    }
  }
  check();
}

} // namespace
} // namespace zel
