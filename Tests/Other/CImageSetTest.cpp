// Image sets: the stored form written and read back byte for byte, slots,
// ranges and their lookup, and one table of malformed sets, each refused
// with its error.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Support/ConsoleCapture.h"
#include "Support/ImageScene.h"
#include "Support/ErrorLines.h"

namespace zel {
namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void put16(Bytes& b, int32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void putF64(Bytes& b, double v) {
  uint8_t bytes[8];
  std::memcpy(bytes, &v, 8);
  b.insert(b.end(), bytes, bytes + 8);
}
void putString(Bytes& b, const std::string& s) {
  put32(b, uint32_t(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

struct LayerSpec {
  double scale = 2.0;
  int32_t width = 2, height = 2, format = 1;
  uint8_t coded = 0;
  Bytes block = Bytes(4, 200);
};

void putLayer(Bytes& b, const LayerSpec& l) {
  put16(b, 1);       // colour slot
  putF64(b, l.scale);
  put16(b, l.width);
  put16(b, l.height);
  for (int i = 0; i < 5; ++i) put16(b, 0); // offsets, extra sizes, anchors
  put16(b, -1);      // fill shade
  putF64(b, 0.0);    // advance
  put16(b, l.format);
  b.push_back(l.coded);
  put32(b, uint32_t(l.block.size()));
  b.insert(b.end(), l.block.begin(), l.block.end());
}

// Version and one QPAK block of the content.
Bytes setBytes(const Bytes& content, uint32_t version = 1) {
  CWriteSeqBuffer out;
  uint8_t v[4];
  std::memcpy(v, &version, 4);
  EXPECT_EQ(test::takeMessage(out.write(v, 4)), "");
  CByteBuffer flat(int32_t(content.size()));
  if (!content.empty()) std::memcpy(flat.getData(), content.data(), content.size());
  EXPECT_EQ(out.writeCompressedDataQPAK(flat, 0), nullptr);
  Bytes bytes(out.getSize());
  out.copyTo(bytes.data());
  return bytes;
}

[[nodiscard]] CError* readSet(CImageSet& set, const Bytes& bytes) {
  CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
  return set.read(reader);
}

Bytes writeSet(const CImageSet& set) {
  CWriteSeqBuffer out;
  EXPECT_EQ(set.write(out), nullptr);
  Bytes bytes(out.getSize());
  out.copyTo(bytes.data());
  return bytes;
}

CImage* imageOf(std::initializer_list<CImageLayer*> layers) {
  CImage* image = new CImage;
  for (CImageLayer* l : layers) image->layers.add(l);
  return image;
}

TEST(CImageSetTest, WritesWhatItReads) {
  CImageSet set;
  set.ranges.findOrInsert("")->value = {1, 8};
  set.ranges.findOrInsert("knob")->value = {5, 5};
  set.ranges.findOrInsert("far")->value = {100, 120}; // beyond the slots: kept as it is
  CImageLayer* coded = test::makeRawLayer(4, 9, 7, 2).release();
  ASSERT_TRUE(coded->encodePixels(coded->ownPixels.getData(), 32));
  CImageLayer* empty = new CImageLayer;
  empty->format = 2;
  set.setImage(1, imageOf({test::makeRawLayer(1, 12, 10, 1).release(), test::makeRawLayer(2, 6, 5, 3).release()}));
  set.setImage(5, imageOf({test::makeRawLayer(4, 8, 8, 4).release(), coded, empty}));
  const Bytes stored = writeSet(set);

  CImageSet read;
  ASSERT_EQ(readSet(read, stored), nullptr);
  ASSERT_EQ(read.images.count, 6);
  for (int32_t slot : {0, 2, 3, 4}) EXPECT_EQ(read.images[slot], nullptr);
  ASSERT_EQ(read.images[5]->layers.count, 3);
  const CImageLayer& layer = *read.images[5]->layers[0];
  EXPECT_NE(layer.borrowed, nullptr); // loading copies no pixels
  EXPECT_EQ(layer.ownPixels.getSize(), 0u);
  EXPECT_EQ(layer.colorSlot, 0);
  EXPECT_EQ(layer.inverseScale, 0.5);
  EXPECT_EQ(read.images[5]->layers[1]->coded, 1);
  EXPECT_EQ(read.images[5]->layers[2]->pixelSize(), 0u);
  EXPECT_EQ(read.findRange("knob"), 5);
  EXPECT_EQ(read.ranges.find("far")->value.last, 120);
  EXPECT_EQ(writeSet(read), stored);
  // Reading again replaces everything.
  ASSERT_EQ(readSet(read, setBytes(Bytes(8, 0))), nullptr);
  EXPECT_EQ(read.images.count, 0);
  EXPECT_EQ(read.ranges.count, 0);
  EXPECT_EQ(read.content.getSize(), 8u);
  EXPECT_EQ(writeSet(read), setBytes(Bytes(8, 0)));
}

TEST(CImageSetTest, SlotsAndRanges) {
  // A name twice keeps its later record; 2 images, one of them without layers.
  Bytes content;
  put32(content, 2);
  putString(content, "x");
  put32(content, 1);
  put32(content, 2);
  putString(content, "x");
  put32(content, 3);
  put32(content, 4);
  put32(content, 2);
  put32(content, 0);
  put16(content, 1);
  putLayer(content, {});
  put32(content, 2);
  put16(content, -3); // a negative count: no layers
  CImageSet set;
  ASSERT_EQ(readSet(set, setBytes(content)), nullptr);
  EXPECT_EQ(set.ranges.find("x")->value.first, 3);
  EXPECT_EQ(set.ranges.find("x")->value.last, 4);
  EXPECT_NE(set.getImage(0), nullptr);
  EXPECT_EQ(set.getImage(2), nullptr); // no layers: missing
  EXPECT_EQ(set.getImage(3), nullptr);

  set.setImage(5, new CImage);
  EXPECT_EQ(set.images.count, 6);
  set.setImage(5, imageOf({new CImageLayer})); // the previous one goes
  EXPECT_NE(set.getImage(5), nullptr);

  test::ConsoleCapture console;
  EXPECT_EQ(set.findRange("x"), 3);
  EXPECT_EQ(set.findRange(""), 0);
  EXPECT_EQ(set.findRange("nope"), 0);
  EXPECT_EQ(console.lines(), std::vector<std::string>{"Range not found <nope>"});
  set.ranges.findOrInsert("")->value = {1, 8};
  EXPECT_EQ(set.findRange(""), 1);
}

// The content of one image at slot 3 whose layer 1 is the given one.
Bytes oneBadLayer(const LayerSpec& bad) {
  Bytes c;
  put32(c, 0);
  put32(c, 1);
  put32(c, 3);
  put16(c, 2);
  putLayer(c, {});
  putLayer(c, bad);
  return c;
}

LayerSpec coded(int32_t width, int32_t height, Bytes block) {
  LayerSpec l;
  l.width = width;
  l.height = height;
  l.coded = 1;
  l.block = std::move(block);
  return l;
}

TEST(CImageSetTest, RefusesMalformedSets) {
  auto withFormat = [](int32_t format) { LayerSpec l; l.format = format; return l; };
  auto withScale = [](double scale) { LayerSpec l; l.scale = scale; return l; };
  auto withSize = [](int32_t w, int32_t h) { LayerSpec l; l.width = w; l.height = h; l.block = {}; return l; };
  LayerSpec shortRaw;
  shortRaw.block.pop_back();
  Bytes header;
  put32(header, 0);
  put32(header, 0);
  // A QPAK head whose raw size is above the set's 64 MiB.
  Bytes huge{1, 0, 0, 0};
  put32(huge, 0);
  put32(huge, (64u << 20) + 1);
  put32(huge, 16);
  put32(huge, uint32_t(adler32(1, huge.data() + 8, 8)));
  huge.resize(huge.size() + 16, 0);
  Bytes slot, ranges, images, layers, truncated;
  put32(slot, 0);
  put32(slot, 1);
  put32(slot, 0x110000);
  put16(slot, 0);
  put32(ranges, 0xFFFFFFFF);
  put32(images, 0);
  put32(images, 1000);
  put32(layers, 0);
  put32(layers, 1);
  put32(layers, 0);
  put16(layers, 30000);
  putLayer(layers, {});
  truncated = oneBadLayer({});
  truncated.resize(truncated.size() - 1);

  struct Case {
    const char* name;
    Bytes bytes;
    const char* message; // part of the first line
  };
  const Case cases[] = {
      {"version 2", setBytes(header, 2), "version 2"},
      {"slot above 0x10FFFF", setBytes(slot), "slot 1114112"},
      {"range count", setBytes(ranges), "Range count"},
      {"image count", setBytes(images), "Image count 1000"},
      {"layer count", setBytes(layers), "layer count"},
      {"content above 64 MiB", huge, "too large"},
      {"truncated", setBytes(truncated), "Pixel block length 4 exceeds the data"},
      {"negative width", setBytes(oneBadLayer(withSize(-1, 2))), "Image 3 layer 1: negative size"},
      {"negative height", setBytes(oneBadLayer(withSize(2, -2))), "Image 3 layer 1: negative size"},
      {"format 3", setBytes(oneBadLayer(withFormat(3))), "Image 3 layer 1: pixel format 3"},
      {"format 0", setBytes(oneBadLayer(withFormat(0))), "pixel format 0"},
      {"scale 0", setBytes(oneBadLayer(withScale(0.0))), "Image 3 layer 1: invalid scale"},
      {"scale -2", setBytes(oneBadLayer(withScale(-2.0))), "invalid scale"},
      {"scale NaN", setBytes(oneBadLayer(withScale(NAN))), "invalid scale"},
      {"scale infinite", setBytes(oneBadLayer(withScale(INFINITY))), "invalid scale"},
      {"raw block short", setBytes(oneBadLayer(shortRaw)), "Image 3 layer 1: raw block of 3 bytes (4 expected)"},
      // Coded rows: a table of 2 rows, then runs that must cover width 3.
      {"rows short", setBytes(oneBadLayer(coded(3, 2, {2, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0x13}))), "damaged run-length rows"},
      {"rows long", setBytes(oneBadLayer(coded(3, 2, {2, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0x23}))), "damaged"},
      {"row outside", setBytes(oneBadLayer(coded(3, 2, {2, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0x1B}))), "damaged"},
      {"row in table", setBytes(oneBadLayer(coded(3, 2, {2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0x1B}))), "damaged"},
      {"data beyond", setBytes(oneBadLayer(coded(3, 2, {2, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0x19, 7}))), "damaged"},
      {"header cut", setBytes(oneBadLayer(coded(3, 1, {1, 0, 6, 0, 0, 0, 0x1C}))), "damaged"},
      {"table short", setBytes(oneBadLayer(coded(3, 2, {2, 0, 0, 0}))), "damaged"},
  };
  for (const Case& c : cases) {
    CImageSet set;
    CString text;
    ASSERT_TRUE(takeErrorText(readSet(set, c.bytes), text, false)) << c.name;
    EXPECT_NE(std::string(text.getText()).find(c.message), std::string::npos) << c.name << ": " << text.getText();
    EXPECT_EQ(set.getImage(3), nullptr) << c.name;
  }
  // The coded rows that are sound: a transparent row and one of width 3.
  CImageSet set;
  EXPECT_EQ(readSet(set, setBytes(oneBadLayer(coded(3, 2, {2, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0x09, 9, 0x13})))), nullptr);
}

} // namespace
} // namespace zel
