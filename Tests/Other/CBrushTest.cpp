// Brushes: the stamp sizes and offsets from one table, the disc coverage by
// numbers, the stream record both ways (copied and held by reference) with
// every refused record, and the cache's sharing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Core/CMemoryReader.h"
#include "Other/CBrush.h"
#include "Other/CBrushCache.h"
#include "Support/StreamFakes.h"

namespace zel {
namespace {

using test::Bytes;
using test::takeMessage;

void putF64(Bytes& b, double v) {
  uint8_t bytes[8];
  std::memcpy(bytes, &v, 8);
  b.insert(b.end(), bytes, bytes + 8);
}

void putU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A brush record; the table is count bytes of value fill unless given.
Bytes record(double offset, double width, uint32_t size, uint32_t shift, uint32_t count, uint8_t fill = 7) {
  Bytes b;
  putF64(b, offset);
  putF64(b, width);
  putU32(b, size);
  putU32(b, shift);
  putU32(b, count);
  b.insert(b.end(), count, fill);
  return b;
}

Bytes written(const CBrush& brush) {
  test::RecordingOutput out;
  EXPECT_EQ(brush.write(out), nullptr);
  return out.all();
}

TEST(CBrush, BuildSizes) {
  struct SCase {
    uint32_t shift;
    double width;
    uint32_t size;
    double offset;
  } cases[] = {
      {4, 1.0, 2, 0.0},  {4, 15.0, 16, 7.0}, {4, 15.5, 16, 7.0}, {4, 40.0, 16, 7.0},
      {0, 2.5, 4, 0.75}, {2, 0.0, 1, -0.5},  {4, -3.0, 1, -0.5}, {4, std::nan(""), 1, -0.5},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.width);
    CBrush brush;
    brush.build(c.shift, c.width);
    EXPECT_EQ(brush.getStampSize(), c.size);
    EXPECT_EQ(brush.getStampOffset(), c.offset);
    EXPECT_EQ(brush.getTableSize(), (c.size * c.size) << (2 * c.shift));
    EXPECT_EQ(brush.getStampRowStride(), int32_t(c.size << c.shift));
  }
}

TEST(CBrush, DiscCoverage) {
  // A disc of diameter 2 on (1, 1) covers each pixel of a 2 x 2 stamp by pi / 4.
  uint8_t stamp[4];
  renderDiscStamp(2, stamp, 2, 2.0, 1.0, 1.0);
  for (uint8_t b : stamp) EXPECT_EQ(b, 200);

  // Shift 0: one stamp centred on (r, r); the same bytes as the single stamp.
  CBrush brush;
  brush.build(0, 3.0);
  ASSERT_EQ(brush.getStampSize(), 4u);
  uint8_t direct[16];
  renderDiscStamp(4, direct, 4, 3.0, 1.5, 1.5);
  EXPECT_EQ(std::memcmp(brush.getTable(), direct, 16), 0);

  // Shift 2: the stamp of phases (px, py) lies interleaved in the rows.
  brush.build(2, 3.0);
  for (int py = 0; py < 4; ++py)
    for (int px = 0; px < 4; ++px) {
      uint8_t expected[16];
      renderDiscStamp(4, expected, 4, 3.0, 1.5 + px / 4.0, 1.5 + py / 4.0);
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(std::memcmp(brush.getTable() + ((py * 4 + k) * 4 + px) * 4, expected + 4 * k, 4), 0) << px << py << k;
    }

  // Every stamp holds the disc's area: pi r^2 * 255 within the sampling.
  brush.build(4, 9.0);
  const int32_t size = 10;
  for (int phase : {0, 37, 255}) {
    const int py = phase / 16, px = phase % 16;
    double sum = 0;
    for (int k = 0; k < size; ++k)
      for (int j = 0; j < size; ++j) sum += brush.getTable()[((py * size + k) * 16 + px) * size + j];
    EXPECT_NEAR(sum / 255, M_PI * 4.5 * 4.5, 0.5);
  }
}

TEST(CBrush, RecordRoundTrip) {
  CBrush brush;
  brush.build(4, 2.5);
  const Bytes bytes = written(brush);
  ASSERT_EQ(bytes.size(), 28u + 16 * 16 * 16);
  const Bytes head = record(0.75, 2.5, 4, 4, 0);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 24), Bytes(head.begin(), head.begin() + 24));
  EXPECT_EQ(std::memcmp(bytes.data() + 28, brush.getTable(), 4096), 0);

  // Copied from a stream that keeps nothing.
  CBrush copied;
  test::ScriptedInput pipe(bytes);
  ASSERT_EQ(copied.read(pipe), nullptr);
  EXPECT_EQ(written(copied), bytes);
  EXPECT_NE(copied.getTable(), nullptr);

  // Held by reference inside data that lends its bytes; the stream is past it.
  CMemoryReaderStatic lending(bytes.data(), int32_t(bytes.size()));
  CBrush held;
  ASSERT_EQ(held.read(lending), nullptr);
  EXPECT_EQ(held.getTable(), bytes.data() + 28);
  int64_t position = 0;
  delete lending.getPosition(position);
  EXPECT_EQ(position, int64_t(bytes.size()));
  // Written with the table it uses, so the record reads back.
  EXPECT_EQ(written(held), bytes);

  CMemoryReader plain(bytes.data(), int32_t(bytes.size()));
  CBrush fromMemory;
  ASSERT_EQ(fromMemory.read(plain), nullptr);
  EXPECT_NE(fromMemory.getTable(), bytes.data() + 28);
  EXPECT_EQ(std::memcmp(fromMemory.getTable(), brush.getTable(), 4096), 0);
}

TEST(CBrush, RefusedRecords) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct SCase {
    const char* name;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"size 0", record(0, 1, 0, 0, 0), "Brush stamp size 0 or shift 0 out of range."},
      {"size 17", record(7, 40, 17, 0, 289), "Brush stamp size 17 or shift 0 out of range."},
      {"shift 9", record(0, 1, 2, 9, 4), "Brush stamp size 2 or shift 9 out of range."},
      {"width NaN", record(0, nan, 2, 0, 4), "Brush width or stamp offset does not match stamp size 2."},
      {"width for size 3", record(0, 1.5, 2, 0, 4), "Brush width or stamp offset does not match stamp size 2."},
      {"offset", record(0.5, 1, 2, 0, 4), "Brush width or stamp offset does not match stamp size 2."},
      {"table short", record(0, 1, 2, 1, 4), "Brush table of 4 bytes where 16 belong."},
      {"table long", record(0, 1, 2, 0, 5), "Brush table of 5 bytes where 4 belong."},
      {"head cut", Bytes(20, 0), ""},
  };
  for (bool lending : {false, true})
    for (const SCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (lending ? " lending" : " copying"));
      CBrush brush;
      brush.build(0, 1.0);
      const uint8_t* table = brush.getTable();
      CMemoryReaderStatic lend(c.bytes.data(), int32_t(c.bytes.size()));
      test::ScriptedInput pipe(c.bytes);
      CError* e = lending ? brush.read(lend) : brush.read(pipe);
      ASSERT_NE(e, nullptr);
      if (*c.message) EXPECT_EQ(takeMessage(e), c.message);
      else delete e;
      // Left as it was.
      EXPECT_EQ(brush.getTable(), table);
      EXPECT_EQ(brush.getStampSize(), 2u);
      EXPECT_EQ(brush.getWidth(), 1.0);
    }

  // A table that does not lie wholly inside the stream's bytes.
  Bytes cut = record(0, 1, 2, 2, 64);
  cut.resize(cut.size() - 1);
  CMemoryReaderStatic lend(cut.data(), int32_t(cut.size()));
  CBrush brush;
  EXPECT_EQ(takeMessage(brush.read(lend)), "Block length 64 too long in skipBlock().");
  EXPECT_EQ(brush.getTable(), nullptr);
  CMemoryReader copy(cut.data(), int32_t(cut.size()));
  EXPECT_EQ(takeMessage(brush.read(copy)), "Block length 64 too long in readBlock().");
}

TEST(CBrush, SkipBlock) {
  Bytes b;
  putU32(b, 3);
  b.insert(b.end(), {1, 2, 3, 9});
  CMemoryReader in(b.data(), int32_t(b.size()));
  ASSERT_EQ(in.skipBlock(), nullptr);
  uint8_t next = 0;
  ASSERT_EQ(in.read(&next, 1), nullptr);
  EXPECT_EQ(next, 9);
  EXPECT_NE(in.skipBlock(), nullptr); // no length left
  Bytes big;
  putU32(big, 0x80000000u);
  CMemoryReader far(big.data(), int32_t(big.size()));
  EXPECT_EQ(takeMessage(far.skipBlock()), "Block length 2147483648 too long in skipBlock().");
}

TEST(CBrushCache, OneBrushAWidth) {
  CBrushCache cache;
  const CBrush& a = cache.get(2.0);
  EXPECT_EQ(&cache.get(2.0), &a);
  const CBrush& b = cache.get(2.0000001);
  EXPECT_NE(&b, &a);
  EXPECT_EQ(a.getShift(), 4u);
  EXPECT_EQ(a.getWidth(), 2.0);
  EXPECT_EQ(b.getWidth(), 2.0000001);
  EXPECT_EQ(b.getStampSize(), 4u);
  EXPECT_EQ(a.getStampSize(), 3u);
  // Widths the map cannot order share the empty pen.
  EXPECT_EQ(&cache.get(std::nan("")), &cache.get(0.0));
}

} // namespace
} // namespace zel
