#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Core/RawBytes.h"
#include "Other/CImageLayer.h"
#include "Support/ImageScene.h"

namespace zel {
namespace {

struct CodedRun {
  uint32_t kind;
  int32_t count;
  std::vector<uint8_t> data;
  bool operator==(const CodedRun&) const = default;
};

// The runs of one coded row, with their header bytes checked for width.
std::vector<CodedRun> rowRuns(const CImageLayer& layer, int32_t row, std::vector<std::vector<uint8_t>>* headers = nullptr) {
  std::vector<CodedRun> runs;
  const uint8_t* block = layer.pixelData();
  const uint32_t offset = loadU32LE(block + 2 + 4 * row);
  if (offset == 0) return runs;
  const uint8_t* p = block + offset;
  const int32_t opaque = CImageLayerData::opaqueBytes(layer.format);
  for (int32_t covered = 0; covered < layer.width;) {
    std::vector<uint8_t> h{*p};
    uint32_t header = *p++;
    if (header & 4) {
      h.push_back(*p);
      header |= uint32_t(*p++) << 8;
    }
    if (headers) headers->push_back(h);
    CodedRun run{header & 3, int32_t(header >> 3), {}};
    const int32_t bytes = run.kind == 1 ? run.count * layer.format : run.kind == 2 ? run.count * opaque : run.kind == 3 ? opaque : 0;
    run.data.assign(p, p + bytes);
    p += bytes;
    covered += run.count;
    runs.push_back(run);
  }
  return runs;
}

std::unique_ptr<CImageLayer> codedRow(int32_t format, const std::vector<uint8_t>& raw) {
  auto layer = std::make_unique<CImageLayer>();
  layer->width = int32_t(raw.size()) / format;
  layer->height = 1;
  layer->format = format;
  EXPECT_TRUE(layer->encodePixels(raw.data(), format * 8));
  return layer;
}

// Format 4 raw pixels of one colour (B, G, R) and the alphas given.
std::vector<uint8_t> bgra(std::initializer_list<uint8_t> alphas, uint8_t b = 10, uint8_t g = 20, uint8_t r = 30) {
  std::vector<uint8_t> raw;
  for (uint8_t a : alphas) raw.insert(raw.end(), {b, g, r, a});
  return raw;
}

TEST(CImageLayerTest, EncodesTheEdgeRows) {
  // Alpha classes and the byte order of colour pixels.
  {
    const auto owned = codedRow(4, bgra({3, 4, 253, 254}));
    const CImageLayer& layer = *owned;
    EXPECT_EQ(rowRuns(layer, 0), (std::vector<CodedRun>{{0, 1, {}}, {1, 2, {30, 20, 10, 4, 30, 20, 10, 253}}, {3, 1, {30, 20, 10, 255}}}));
    EXPECT_EQ(layer.coded, 1);
    EXPECT_EQ(layer.pixelData()[0], 1);
  }
  // Header sizes: 31 blended pixels in one byte, 32 in two.
  for (const auto& [count, bytes] : std::vector<std::pair<int32_t, std::vector<uint8_t>>>{{31, {0xF9}}, {32, {0x05, 0x01}}}) {
    std::vector<std::vector<uint8_t>> headers;
    rowRuns(*codedRow(1, std::vector<uint8_t>(size_t(count), 100)), 0, &headers);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0], bytes) << count;
  }
  // 10,000 opaque pixels of one colour: runs of 8,191 and 1,809, repeated.
  {
    std::vector<uint8_t> raw;
    for (int i = 0; i < 10000; ++i) raw.insert(raw.end(), {1, 2, 3, 255});
    EXPECT_EQ(rowRuns(*codedRow(4, raw), 0), (std::vector<CodedRun>{{3, 8191, {3, 2, 1, 255}}, {3, 1809, {3, 2, 1, 255}}}));
  }
  // A transparent row has no runs; one wider than a run is stored as runs.
  EXPECT_EQ(loadU32LE(codedRow(1, std::vector<uint8_t>(40, 0))->pixelData() + 2), 0u);
  EXPECT_EQ(rowRuns(*codedRow(1, std::vector<uint8_t>(9000, 0)), 0), (std::vector<CodedRun>{{0, 8191, {}}, {0, 809, {}}}));
  // One opaque pixel in a transparent row.
  EXPECT_EQ(rowRuns(*codedRow(1, {0, 0, 255, 0}), 0), (std::vector<CodedRun>{{0, 2, {}}, {3, 1, {}}, {0, 1, {}}}));
  // Alphas 254 and 255 are one opaque run; equal shades make it repeated.
  EXPECT_EQ(rowRuns(*codedRow(2, {7, 254, 7, 255}), 0), (std::vector<CodedRun>{{3, 2, {7}}}));
  EXPECT_EQ(rowRuns(*codedRow(2, {7, 254, 8, 255}), 0), (std::vector<CodedRun>{{2, 2, {7, 8}}}));
  // Width 0: the header and zero offsets; height 0: the header alone.
  CImageLayer empty;
  empty.width = 0;
  empty.height = 3;
  ASSERT_TRUE(empty.encodePixels(nullptr, 8));
  EXPECT_EQ(empty.pixelSize(), 14u);
  empty.height = 0;
  ASSERT_TRUE(empty.encodePixels(nullptr, 8));
  EXPECT_EQ(empty.pixelSize(), 2u);
}

TEST(CImageLayerTest, DerivesTheFillShade) {
  const uint8_t px[] = {40, 0};
  EXPECT_EQ(CImageLayer::deriveFillShade(4, 1, 1, bgra({255}).data(), 32), 255);
  EXPECT_EQ(CImageLayer::deriveFillShade(2, 1, 1, px, 16), 40); // transparent first pixel
  EXPECT_EQ(CImageLayer::deriveFillShade(1, 0, 4, nullptr, 8), 255);
  // The mean of byte 0 over the 6 x 6 block from (1, 1), rounded.
  std::vector<uint8_t> grid(10 * 10 * 4, 0);
  for (int y = 1; y <= 6; ++y)
    for (int x = 1; x <= 6; ++x) grid[size_t((y * 10 + x) * 4)] = uint8_t(x == 1 && y == 1 ? 18 : 0);
  EXPECT_EQ(CImageLayer::deriveFillShade(4, 10, 10, grid.data(), 32), 1); // 18 / 36 = 0.5 -> 1
  CImageLayer layer;
  const std::vector<uint8_t> column = bgra({255, 255, 255, 255, 255}, 9);
  layer.setup(2, 1, 5, 0, 0, 0, 0, 0, 4, -1, column.data(), 32, 2.0, 0.0);
  EXPECT_EQ(layer.fillShade, 255);
  EXPECT_EQ(layer.colorSlot, 2);
  EXPECT_EQ(layer.inverseScale, 0.5);
}

TEST(CImageLayerTest, ScaledGeometry) {
  struct Case {
    int32_t xOffset, anchor;
    int32_t width, xo;
    double x0;
  };
  for (const Case& c : {Case{0, 0, 23, 0, 0.5}, Case{0, 1, 23, 0, 1.0}, Case{0, 2, 23, 0, 1.5}, Case{3, 0, 23, 1, -0.5}}) {
    CImageLayer layer;
    layer.setup(0, 45, 10, c.xOffset, 0, 0, 0, c.anchor, 1, 0, nullptr, 8, 2.0, 0.0);
    const CImageLayer::Geometry g = layer.getScaledGeometry(1.0);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.xOffset, c.xo);
    EXPECT_DOUBLE_EQ(g.x0, c.x0) << c.xOffset << " " << c.anchor;
    EXPECT_DOUBLE_EQ(g.step, 2.0);
  }
  CImageLayer layer;
  layer.setup(0, 45, 10, 3, 4, 0, 0, 0, 1, 0, nullptr, 8, 2.0, 0.0);
  const CImageLayer::Geometry same = layer.getScaledGeometry(2.0);
  EXPECT_EQ(same.width, 45);
  EXPECT_EQ(same.xOffset, 3);
  EXPECT_EQ(same.step, 1.0);
}

TEST(CImageLayerTest, ScaledCopies) {
  auto layer = test::makeRawLayer(2, 30, 20, 5);
  // The master's own scale: a coded copy of the same geometry.
  CImageLayer* own = layer->getScaled(2.0);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, layer.get());
  EXPECT_EQ(own->coded, 1);
  EXPECT_EQ(own->width, 30);
  EXPECT_EQ(own->xOffset, layer->xOffset);
  EXPECT_EQ(own->fillShade, layer->fillShade);
  // Coded layers are their own copies.
  EXPECT_EQ(own->getScaled(0.5), own);
  // One copy per exact scale.
  CImageLayer* a = layer->getScaled(1.5);
  EXPECT_EQ(layer->getScaled(1.5), a);
  CImageLayer* b = layer->getScaled(1.5000000001);
  EXPECT_NE(b, a);
  EXPECT_EQ(layer->scaledCopyCount(), 3);
  EXPECT_EQ(a->width, layer->getScaledGeometry(1.5).width);
  EXPECT_EQ(a->scale, 1.5);
  EXPECT_EQ(a->extraWidth, 0);
  // Scales no copy can have, and copies too tall for the coded form.
  for (double s : {0.0, -1.0, double(NAN), double(INFINITY)}) EXPECT_EQ(layer->getScaled(s), nullptr) << s;
  EXPECT_EQ(layer->getScaled(2.0 * 65536 / 20), nullptr);
  EXPECT_EQ(layer->scaledCopyCount(), 3);
  // A raw block that does not match the header is never resampled.
  CImageLayer broken;
  broken.setup(0, 4, 4, 0, 0, 0, 0, 0, 4, 0, nullptr, 32, 2.0, 0.0);
  EXPECT_EQ(broken.getScaled(1.0), nullptr);
}

} // namespace
} // namespace zel
