#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/COutputBufStream.h"
#include "Support/ConsoleCapture.h"
#include "Support/StreamFakes.h"

namespace zel {
namespace {

using test::Bytes;
using test::RecordingOutput;

Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 31);
  return b;
}

TEST(COutputBufStream, GathersAndHandsOnWholeBuffers) {
  struct Case {
    const char* name;
    std::vector<size_t> writes;
    std::vector<size_t> beforeFlush;
    std::vector<size_t> afterFlush;
  } const cases[] = {
      {"40,000 bytes", {40000}, {32768}, {32768, 7232}},
      {"70,000 bytes into the empty buffer", {70000}, {32768, 37232}, {32768, 37232}},
      {"exactly full", {32768}, {}, {32768}},
      {"small pieces", {30000, 30000}, {32768}, {32768, 27232}},
      {"nothing", {}, {}, {}},
      {"negative count", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingOutput sink;
    COutputBufStream out;
    ASSERT_EQ(out.open(&sink), nullptr);
    Bytes all;
    uint8_t seed = 1;
    for (size_t n : c.writes) {
      const Bytes piece = pattern(n, seed++);
      ASSERT_EQ(out.write(piece.data(), int32_t(n)), nullptr);
      all.insert(all.end(), piece.begin(), piece.end());
    }
    ASSERT_EQ(out.write(nullptr, -1), nullptr);
    EXPECT_EQ(sink.sizes(), c.beforeFlush);
    ASSERT_EQ(out.flush(), nullptr);
    EXPECT_EQ(sink.sizes(), c.afterFlush);
    EXPECT_EQ(sink.all(), all);
  }
}

TEST(COutputBufStream, OpenNeedsAPriorFlush) {
  RecordingOutput first, second;
  COutputBufStream out;
  ASSERT_EQ(out.open(&first), nullptr);
  EXPECT_EQ(test::takeMessage(out.write(reinterpret_cast<const uint8_t*>("abc"), 3)), "");
  EXPECT_EQ(test::takeMessage(out.open(&second)), "A previously opened stream was not flushed.");
  ASSERT_EQ(out.flush(), nullptr);
  ASSERT_EQ(out.open(&second), nullptr);
  EXPECT_EQ(test::takeMessage(out.write(reinterpret_cast<const uint8_t*>("de"), 2)), "");
  ASSERT_EQ(out.flush(), nullptr);
  EXPECT_EQ(first.all(), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(second.all(), (Bytes{'d', 'e'}));
}

TEST(COutputBufStream, TextMatchesTheStagedDefault) {
  const std::string latin(40000, '\xE9');
  std::vector<uint32_t> wide;
  for (int i = 0; i < 20000; ++i) wide.push_back(i % 3 ? 0x1F600 + uint32_t(i % 7) : 0xD800);
  wide.push_back(0);
  for (size_t before : {size_t(0), size_t(32766), size_t(32767)}) {
    for (bool terminate : {false, true}) {
      SCOPED_TRACE(std::to_string(before) + (terminate ? " terminated" : ""));
      RecordingOutput sink, reference;
      COutputBufStream out;
      ASSERT_EQ(out.open(&sink), nullptr);
      const Bytes lead(before, 'x');
      EXPECT_EQ(test::takeMessage(out.write(lead.data(), int32_t(before))), "");
      EXPECT_EQ(test::takeMessage(reference.write(lead.data(), int32_t(before))), "");
      ASSERT_EQ(out.writeText(latin.c_str(), terminate), nullptr);
      ASSERT_EQ(out.writeText(wide.data(), terminate), nullptr);
      ASSERT_EQ(out.flush(), nullptr);
      EXPECT_EQ(test::takeMessage(reference.writeText(latin.c_str(), terminate)), "");
      EXPECT_EQ(test::takeMessage(reference.writeText(wide.data(), terminate)), "");
      EXPECT_EQ(sink.all(), reference.all());
      for (size_t n : sink.sizes()) EXPECT_LE(n, 32768u);
    }
  }
}

TEST(COutputBufStream, TextAtAFullBufferHandsItOn) {
  RecordingOutput sink;
  COutputBufStream out;
  ASSERT_EQ(out.open(&sink), nullptr);
  const Bytes lead(32767, 'x');
  EXPECT_EQ(test::takeMessage(out.write(lead.data(), 32767)), "");
  ASSERT_EQ(out.writeText("\xE9", true), nullptr); // one byte free: not room for a character
  EXPECT_EQ(sink.sizes(), (std::vector<size_t>{32767}));
  ASSERT_EQ(out.flush(), nullptr);
  EXPECT_EQ(sink.writes.back(), (Bytes{0xC3, 0xA9, 0}));
}

TEST(COutputBufStream, AfterASinkErrorNothingStaysGathered) {
  enum Op { Write, Text, Flush };
  for (Op op : {Write, Text, Flush}) {
    SCOPED_TRACE(int(op));
    RecordingOutput sink;
    sink.failAt = 0;
    COutputBufStream out;
    ASSERT_EQ(out.open(&sink), nullptr);
    const Bytes lead(op == Flush ? 10 : 30000, 'x');
    EXPECT_EQ(test::takeMessage(out.write(lead.data(), int32_t(lead.size()))), "");
    const std::string text(5000, 'y');
    const Bytes more(5000, 'z');
    CError* e = op == Write  ? out.write(more.data(), 5000)
                : op == Text ? out.writeText(text.c_str(), false)
                             : out.flush();
    const auto lines = test::takeLines(e);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "sink failed");
    // The failed bytes count as handed on: a new opening needs no flush.
    EXPECT_EQ(out.flush(), nullptr);
    EXPECT_EQ(out.open(&sink), nullptr);
    EXPECT_EQ(sink.writes.size(), 1u);
  }
}

TEST(COutputBufStream, DestructorFlushes) {
  RecordingOutput sink;
  {
    COutputBufStream out;
    ASSERT_EQ(out.open(&sink), nullptr);
    EXPECT_EQ(test::takeMessage(out.write(reinterpret_cast<const uint8_t*>("tail"), 4)), "");
  }
  EXPECT_EQ(sink.all(), (Bytes{'t', 'a', 'i', 'l'}));

  // A flush error has no caller left: it goes to the log.
  test::ConsoleCapture console;
  RecordingOutput failing;
  failing.failAt = 0;
  {
    COutputBufStream out;
    ASSERT_EQ(out.open(&failing), nullptr);
    EXPECT_EQ(test::takeMessage(out.write(reinterpret_cast<const uint8_t*>("lost"), 4)), "");
  }
  ASSERT_FALSE(console.lines().empty());
  EXPECT_EQ(console.lines().front(), "sink failed");
}

} // namespace
} // namespace zel
