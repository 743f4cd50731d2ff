// Visualisation records: bodies and frames of every kind, readVizData with
// kinds it skips and bodies it refuses, clone and layoutGrids.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Audio/CAudioVizData.h"
#include "Audio/CAudioVizDataInfo.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Audio/CAudioVizDataSpectrum.h"
#include "Audio/CAudioVizDataVScope.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/RawBytes.h"
#include "Support/StreamFakes.h"

namespace zel {
namespace {

using test::Bytes;

// Frees the record through its base pointer without looking at refCount, so a Record has to be the
// only owner of a heap record. Records that live on the stack, as in CommonFieldsTravel, must not
// be wrapped.
struct RecordDeleter {
  void operator()(CAudioVizData* r) const { delete r; }
};
using Record = std::unique_ptr<CAudioVizData, RecordDeleter>;

// Returns the whole frame, an 8-byte head of kind and body size followed by the body, as a vector,
// so that two records can be compared with one ==.
Bytes frameOf(const CAudioVizData& r) {
  CWriteSeqBuffer out;
  EXPECT_EQ(r.writeFrame(out), nullptr);
  CByteBuffer b;
  out.takeData(b);
  return Bytes(b.getData(), b.getData() + b.getSize());
}

void putU32(Bytes& b, uint32_t v) {
  uint8_t w[4];
  storeU32LE(w, v);
  b.insert(b.end(), w, w + 4);
}
void putF64(Bytes& b, double v) {
  uint8_t w[8];
  std::memcpy(w, &v, 8);
  b.insert(b.end(), w, w + 8);
}
// The common body with item 1, group 2, aux 3, time 0.5, slot -1.
Bytes common() {
  // Three words, a double and the slot word make 4 * 3 + 8 + 4 = 24 bytes, which is the whole body
  // of a plain record and the start of the other kinds' bodies.
  Bytes b;
  putU32(b, 1);
  putU32(b, 2);
  putU32(b, 3);
  putF64(b, 0.5);
  putU32(b, 0xFFFFFFFF);
  return b;
}
// sizeDelta alters only the size written in the head, never the bytes that follow, so a frame can
// claim more or less than it holds: a 40-byte body with -8 claims 32.
Bytes frame(uint32_t kind, const Bytes& body, int64_t sizeDelta = 0) {
  Bytes b;
  putU32(b, kind);
  // The sum is taken in 64 bits so that a negative delta works and a large one such as 0xC0000000
  // stays positive until the cast.
  putU32(b, uint32_t(int64_t(body.size()) + sizeDelta));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// Reads one frame from the bytes; the record (or null) and the error lines.
struct SRead {
  Record record;
  std::vector<std::string> lines;
  // Stream position after the read; equal to the frame's full size when the read stopped exactly
  // at its end.
  int64_t consumed = 0;
};
// The record starts out null, so a refused or skipped frame leaves r.record null, and a record
// that was made is owned by the result.
SRead readOne(const Bytes& bytes) {
  SRead r;
  CMemoryReader in(bytes.data(), int32_t(bytes.size()));
  CAudioVizData* record = nullptr;
  r.lines = test::takeLines(CAudioVizData::readVizData(in, record));
  r.record.reset(record);
  EXPECT_EQ(in.getPosition(r.consumed), nullptr);
  return r;
}

// Bin i holds i * 0.25, so the last of nine bins is 2.0. The caller owns the record.
CAudioVizDataSpectrum* spectrum(uint32_t bins) {
  auto* s = new CAudioVizDataSpectrum();
  s->setBinCount(bins);
  for (uint32_t i = 0; i < bins; ++i) s->bins[int32_t(i)] = i * 0.25;
  s->meta1 = 1.5;
  s->meta2 = 7;
  s->meta5 = 9;
  return s;
}

// Each size n stands for a grid of n * n samples. The ramp is written after layoutGrids(true),
// which sizes the samples and zeroes them; with sample i equal to i, a value read through a grid
// pointer tells its index.
CAudioVizDataVScope* scope(std::initializer_list<uint32_t> sizes) {
  auto* s = new CAudioVizDataVScope();
  for (uint32_t size : sizes) s->gridSizes.add(size);
  EXPECT_TRUE(s->layoutGrids(true));
  for (int32_t i = 0; i < s->samples.count; ++i) s->samples[i] = float(i);
  return s;
}

TEST(CAudioVizDataTest, BodySizesOfEveryKind) {
  auto* info = new CAudioVizDataInfo();
  info->text = "peak";
  struct Case {
    const char* name;
    CAudioVizData* record;
    uint32_t kind;
    // Counts the body without the 8-byte head. For scope 3,2 that is 24 common bytes, two count
    // words, 9 + 4 = 13 four-byte samples and two grid sizes: 32 + 52 + 8 = 92.
    uint32_t bodySize;
  } cases[] = {
      {"meter", new CAudioVizDataMeter(), 0, 40},
      {"info", info, 1, 24 + 4 + 4 + 4},
      {"plain", new CAudioVizData(), 2, 24},
      {"spectrum 0 bins", spectrum(0), 3, 56},
      {"spectrum 9 bins", spectrum(9), 3, 56 + 72},
      {"scope 3,2", scope({3, 2}), 4, 32 + 4 * 13 + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record owner(c.record);
    const Bytes bytes = frameOf(*c.record);
    ASSERT_EQ(bytes.size(), 8u + c.bodySize);
    EXPECT_EQ(loadU32LE(bytes.data()), c.kind);
    EXPECT_EQ(loadU32LE(bytes.data() + 4), c.bodySize);
    // Every kind with a class reads back to the same frame.
    SRead back = readOne(bytes);
    EXPECT_TRUE(back.lines.empty());
    EXPECT_EQ(back.consumed, int64_t(bytes.size()));
    // Kind 2 can be written but the reader makes no record for it; the checks above still require
    // that its frame was consumed whole and without an error.
    if (c.kind == 2) {
      EXPECT_EQ(back.record, nullptr);
    } else {
      ASSERT_NE(back.record, nullptr);
      EXPECT_EQ(back.record->typeId, c.kind);
      EXPECT_EQ(frameOf(*back.record), bytes);
    }
  }
}

TEST(CAudioVizDataTest, CommonFieldsTravel) {
  CAudioVizDataMeter m;
  m.item = 4;
  m.group = 7;
  m.aux = 0xABCD;
  m.time = 12.25;
  m.slot = 5;
  m.value1 = -3.0;
  m.value2 = 0.125;
  SRead back = readOne(frameOf(m));
  ASSERT_NE(back.record, nullptr);
  auto* r = static_cast<CAudioVizDataMeter*>(back.record.get());
  EXPECT_EQ(r->item, 4u);
  EXPECT_EQ(r->group, 7u);
  EXPECT_EQ(r->aux, 0xABCDu);
  EXPECT_EQ(r->time, 12.25);
  EXPECT_EQ(r->slot, 5);
  EXPECT_EQ(r->value1, -3.0);
  EXPECT_EQ(r->value2, 0.125);
  EXPECT_EQ(r->refCount, 1u);
}

TEST(CAudioVizDataTest, SkippedKindsLeaveNoRecordAndTheNextFrameReads) {
  CAudioVizDataMeter next;
  next.value1 = 2.0;
  const Bytes after = frameOf(next);
  struct Case {
    uint32_t kind;
    size_t bodySize;
  } cases[] = {{2, 24}, {2, 64}, {5, 0}, {9, 64}, {9, 65}, {0xFFFFFFFF, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " size " << c.bodySize);
    // The filler makes a wrong skip visible: a reader stopping inside the body would take 0xEE
    // bytes for the next head and never find the meter.
    Bytes bytes = frame(c.kind, Bytes(c.bodySize, 0xEE));
    bytes.insert(bytes.end(), after.begin(), after.end());
    CMemoryReader in(bytes.data(), int32_t(bytes.size()));
    CAudioVizData* record = new CAudioVizDataMeter(); // a held record is freed
    EXPECT_EQ(CAudioVizData::readVizData(in, record), nullptr);
    EXPECT_EQ(record, nullptr);
    // Reads from the same stream, so it succeeds only if the skip ended exactly on the next
    // frame's head.
    ASSERT_EQ(CAudioVizData::readVizData(in, record), nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(static_cast<CAudioVizDataMeter*>(record)->value1, 2.0);
    delete record;
  }
}

TEST(CAudioVizDataTest, SpectrumBinsInlineUpToEight) {
  // Eight and nine lie on either side of the inline capacity; zero may leave the array with no
  // data pointer at all, which the check below also accepts.
  for (uint32_t bins : {0u, 8u, 9u}) {
    SCOPED_TRACE(bins);
    Record s(spectrum(bins));
    SRead back = readOne(frameOf(*s));
    ASSERT_NE(back.record, nullptr);
    auto* r = static_cast<CAudioVizDataSpectrum*>(back.record.get());
    EXPECT_EQ(r->bins.count, int32_t(bins));
    EXPECT_EQ(r->bins.isInline() || r->bins.data == nullptr, bins <= 8); // no block of its own
    // With no bins, bins - 1 would wrap around and the index would be -1.
    if (bins > 0) {
      EXPECT_EQ(r->bins[int32_t(bins) - 1], (bins - 1) * 0.25);
    }
    EXPECT_EQ(r->meta2, 7u);
    EXPECT_EQ(r->meta5, 9u);
  }
}

TEST(CAudioVizDataTest, ScopeGridsLayOutOneAfterTheOther) {
  Record owner(scope({3, 2}));
  auto* s = static_cast<CAudioVizDataVScope*>(owner.get());
  EXPECT_EQ(s->samples.count, 13);
  ASSERT_EQ(s->gridStart.count, 2);
  EXPECT_EQ(s->gridStart[0], s->samples.data);
  EXPECT_EQ(s->gridStart[1], s->samples.data + 9); // the tenth sample
  EXPECT_EQ(s->rowLengths[0], 3u);
  EXPECT_EQ(s->rowLengths[1], 2u);
  // The copy read back points into its own samples.
  SRead back = readOne(frameOf(*s));
  ASSERT_NE(back.record, nullptr);
  auto* r = static_cast<CAudioVizDataVScope*>(back.record.get());
  ASSERT_EQ(r->gridStart.count, 2);
  // A frame carries grid sizes but no pointers, so the reader has to lay out the grids again over
  // the new record's samples.
  EXPECT_EQ(r->gridStart[1], r->samples.data + 9);
  EXPECT_EQ(*r->gridStart[1], 9.0f);
  // A reset lays out zeros.
  s->gridSizes.add(4);
  // The sizes are now 3, 2 and 4, so the samples grow to 9 + 4 + 16 = 29 and no longer fit inline.
  EXPECT_TRUE(s->layoutGrids(true));
  EXPECT_EQ(s->samples.count, 29);
  EXPECT_EQ(s->samples[0], 0.0f);
  EXPECT_FALSE(s->samples.isInline());
}

TEST(CAudioVizDataTest, ClonesAreIndependent) {
  CAudioVizDataMeter m;
  m.value1 = 1.0;
  m.time = 3.0;
  m.slot = 2;
  // A count other than 1 shows that the clone starts with its own single reference instead of
  // copying this one.
  m.refCount = 3;
  Record copy(CAudioVizData::clone(m));
  ASSERT_EQ(copy->typeId, 0u);
  EXPECT_EQ(copy->refCount, 1u);
  EXPECT_EQ(copy->next, nullptr);
  EXPECT_EQ(copy->time, 3.0);
  EXPECT_EQ(copy->slot, 2);
  static_cast<CAudioVizDataMeter*>(copy.get())->value1 = 5.0;
  EXPECT_EQ(m.value1, 1.0);

  CAudioVizData plain;
  plain.group = 6;
  // Unlike readVizData, clone does make a record of kind 2.
  Record plainCopy(CAudioVizData::clone(plain));
  EXPECT_EQ(plainCopy->typeId, 2u);
  EXPECT_EQ(plainCopy->group, 6u);

  // Every kind's clone writes the same frame as its original.
  auto* info = new CAudioVizDataInfo();
  info->text = "x";
  info->value = 4;
  for (CAudioVizData* r : {static_cast<CAudioVizData*>(info), static_cast<CAudioVizData*>(spectrum(9)),
                           static_cast<CAudioVizData*>(scope({1, 4}))}) {
    Record original(r);
    Record c(CAudioVizData::clone(*r));
    EXPECT_EQ(frameOf(*c), frameOf(*r));
  }
  Record sc(scope({1, 4}));
  Record scCopy(CAudioVizData::clone(*sc));
  // The first grid holds 1 * 1 sample, so the second starts at index 1, and it must do so in the
  // copy's samples: pointers copied from the original would dangle once that is freed.
  EXPECT_EQ(static_cast<CAudioVizDataVScope*>(scCopy.get())->gridStart[1],
            static_cast<CAudioVizDataVScope*>(scCopy.get())->samples.data + 1);
}

// Bodies that must be refused: counts beyond the frame, sizes that do not
// match the kind, grids that do not cover the samples.
TEST(CAudioVizDataTest, RefusesUntrustedBodies) {
  Bytes meter = common();
  putF64(meter, 1.0);
  putF64(meter, 2.0);
  Bytes hugeBins = common();
  // 0x20000000 bins of 8 bytes are 2^32 bytes, which wraps to 0 in 32 bits, so the size check has
  // to be done in a wider type. The 0x40000000 grid sizes of 4 bytes below give the same product.
  putU32(hugeBins, 0x20000000);
  Bytes hugeSamples = common();
  putU32(hugeSamples, 0xFFFFFFFF);
  Bytes hugeGrids = common();
  putU32(hugeGrids, 0);
  putU32(hugeGrids, 0x40000000);
  Bytes meterPadded = meter;
  meterPadded.resize(meter.size() + 8);
  // Samples the frame's size would cover, were the frame there.
  Bytes claimsSamples = common();
  // Times 4 bytes this is 0xC0000000, the same amount the case below adds to the frame's size, so
  // the count agrees with the frame and only the comparison with the data can refuse it.
  putU32(claimsSamples, 0x30000000);
  // Builds a scope body with zero samples' values and does not check that count and grids agree: 5
  // samples with one grid of size 2 contradict each other, as that grid needs 4.
  auto scopeBody = [](uint32_t samples, std::vector<uint32_t> sizes) {
    Bytes b = common();
    putU32(b, samples);
    for (uint32_t i = 0; i < samples; ++i) putU32(b, 0);
    putU32(b, uint32_t(sizes.size()));
    for (uint32_t s : sizes) putU32(b, s);
    return b;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    // A fragment of the expected message, enough to tell which check refused the body.
    const char* message;
  } cases[] = {
      {"meter body longer than the kind", frame(0, meterPadded), "leaves 8 bytes"},
      {"meter body shorter than the kind", frame(0, meter, -8), "past the end"},
      {"bin count beyond the frame", frame(3, hugeBins), "Spectrum record needs"},
      {"sample count beyond the frame", frame(4, hugeSamples), "Scope record needs"},
      {"grid count beyond the frame", frame(4, hugeGrids), "Scope record needs"},
      {"samples not the squared grid sizes", frame(4, scopeBody(5, {2})), "holds 5 samples but its grids need 4"},
      {"grid sizes whose squares overflow", frame(4, scopeBody(0, {0xFFFFFFFF, 0xFFFFFFFF})), "holds 0 samples"},
      {"skipped body beyond the data", frame(7, Bytes(10), 100), "longer than the data"},
      // A frame claiming more than the data would let the counts inside it take that much memory.
      {"scope body beyond the data", frame(4, claimsSamples, 0xC0000000), "longer than the data"},
      {"frame cut in its head", Bytes{3, 0, 0}, "Premature end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMemoryReader in(c.bytes.data(), int32_t(c.bytes.size()));
    auto* held = new CAudioVizDataMeter();
    CAudioVizData* record = held;
    const std::string message = test::takeMessage(CAudioVizData::readVizData(in, record));
    EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    EXPECT_EQ(record, held); // the reference keeps what it held
    // A refused read neither frees nor replaces the held record, so it is still the test's to
    // delete; a skipped frame, by contrast, frees it.
    delete held;
  }
}

// A reply read from a stream without a position: the frame still bounds
// the counts, and a frame that claims more than comes ends where the data
// does, its arrays grown only as far as the elements that arrived.
TEST(CAudioVizDataTest, FrameBoundsCountsOnStreamsWithoutPosition) {
  Bytes hugeBins = common();
  putU32(hugeBins, 0x10000000);
  Bytes manySamples = common();
  // The samples would take 0x7FFC0000 bytes, within the size the frame claims below, so the count
  // passes the frame check and the read fails only after the 5,000 samples that are there.
  putU32(manySamples, 0x1FFF0000);
  for (int i = 0; i < 5000; ++i) putU32(manySamples, 0);
  const struct {
    const char* name;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"bin count beyond the frame", frame(3, hugeBins), "Spectrum record needs"},
      {"sample count beyond the data", frame(4, manySamples, 0x7FFF0000), "end of script"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScriptedInput in(c.bytes);
    CAudioVizData* record = nullptr;
    const std::string message = test::takeMessage(CAudioVizData::readVizData(in, record));
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(record, nullptr);
    // No read asked for (nor an array took room for) much more than came.
    EXPECT_LE(*std::max_element(in.reads.begin(), in.reads.end()), int32_t(2 * c.bytes.size()));
  }
}

} // namespace
} // namespace zel
