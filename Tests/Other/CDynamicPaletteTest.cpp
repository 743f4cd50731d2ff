// The dynamic palette: colour lookup by name and gradient position, hover
// and copy-parent names, the default and unbuilt greys, timing lines and
// the palette cache in the local store (round trips, versions, stale and
// unused records, the embedded default, damaged caches).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "Core/CAppData.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/RawBytes.h"
#include "Other/CDynamicColor.h"
#include "Other/CDynamicColorData.h"
#include "Other/CDynamicPalette.h"
#include "Other/CShadeRamp.h"
#include "Support/AppDataFolders.h"
#include "Support/ConsoleCapture.h"
#include "Support/EmbeddedResourceScope.h"
#include "Support/EventFixtures.h"
#include "Support/PaletteTree.h"
#include "Support/ErrorLines.h"

namespace zel {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
// Also what getTone() returns for a record that was neither built nor read from a cache, which is
// how the tests tell that a cache entry was not used.
constexpr uint32_t kPaletteNoTone = CDynamicColorData::kNoTone;

// Serves both as the item's key in the local store and as the name of its file in the preferences
// folder.
const char* const kCacheItem = "ui-palette-cache";

// Colours for the lookups. Lookup names are the colours' own object names.
const char* const kLookupData = R"(<data-set><ui:dynamic-palette name="palette">
  <ui:dynamic-color name="Four" palette="palette" gradient-size="4" tone="000000" tone2="FFFFFF" contrast="0.5" opacity="1"/>
  <ui:dynamic-color name="One" palette="palette" gradient-size="1" tone="336699" contrast="0.5" opacity="1"/>
  <ui:dynamic-color name="Hov" palette="palette" gradient-size="2" is-hoverable="true" tone="336699" contrast="0.5"
      opacity="1" hover-brightness="10"/>
  <ui:dynamic-color name="Button_Active" palette="palette" gradient-size="1" is-hoverable="true" tone="102030"/>
  <ui:dynamic-color name="Button_ActiveHover" palette="palette" gradient-size="1" tone="405060"/>
  <ui:dynamic-color name="Top" palette="palette" gradient-size="1" tone="778899">
    <ui:dynamic-color name="Mid" palette="palette" is-copy-parent-color="true">
      <ui:dynamic-color name="Low" palette="palette" is-copy-parent-color="true"/>
    </ui:dynamic-color>
  </ui:dynamic-color>
  <ui:dynamic-color name="Twice" palette="palette" gradient-size="1" tone="111111"/>
  <core:object name="group">
    <ui:dynamic-color name="Twice" palette="palette" gradient-size="3" tone="222222"/>
  </core:object>
</ui:dynamic-palette></data-set>)";

// Three colours for the cache.
const char* const kCacheData = R"(<data-set><ui:dynamic-palette name="palette">
  <ui:dynamic-color name="Panel" palette="palette" gradient-size="1" tone="454545" contrast="0.5" opacity="1"/>
  <ui:dynamic-color name="Grad" palette="palette" gradient-size="3" tone="000000" tone2="808080" tone3="FFFFFF"
      contrast="0.4" opacity="0.8"/>
  <ui:dynamic-color name="Knob" palette="palette" gradient-size="1" is-hoverable="true" tone="C08040" contrast="0.5"
      opacity="1" hover-brightness="12"/>
</ui:dynamic-palette></data-set>)";

// Must match the colours declared in kCacheData; the round-trip test also uses the index to pair
// saved shades with their colour.
const char* const kCacheColours[] = {"Panel", "Grad", "Knob"};

// Copies the bytes out, so the result stays valid when the buffer is gone and can be compared or
// cut freely.
Bytes bytesOf(CByteBuffer& b) { return Bytes(b.getData(), b.getData() + b.getSize()); }

CByteBuffer bufferOf(const Bytes& bytes) {
  CByteBuffer b(int32_t(bytes.size()));
  // An empty vector may have a null data pointer, which memcpy must not be given even for a length
  // of zero.
  if (!bytes.empty()) std::memcpy(b.getData(), bytes.data(), bytes.size());
  return b;
}

// A cache: the version, the count, then each name and record.
Bytes cacheBytes(std::vector<std::pair<const char*, const CDynamicColorData*>> entries, uint32_t version = 2) {
  // The count is taken from the list, and entries keep the order given. Version and count are
  // little-endian at offsets 0 and 4, and tests that need a wrong count overwrite it there
  // afterwards.
  CWriteSeqBuffer out;
  uint8_t head[8];
  storeU32LE(head, version);
  storeU32LE(head + 4, uint32_t(entries.size()));
  EXPECT_EQ(test::takeMessage(out.write(head, 8)), "");
  for (const auto& [name, record] : entries) {
    EXPECT_EQ(out.writeString(CString(name)), nullptr);
    EXPECT_EQ(record->write(out), nullptr);
  }
  CByteBuffer b;
  out.takeData(b);
  return bytesOf(b);
}

// rfind with start position 0 can match at the very beginning alone, so this is a starts-with test
// that does not scan the rest of the line.
Lines matching(const Lines& lines, const char* prefix) {
  Lines r;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) r.push_back(l);
  return r;
}

// The resource name is the item's name behind the prefix for the local store; if kCacheItem
// changes, this has to change with it.
const char* const kCacheResource = "AppDataLocal_ui-palette-cache";

// Enters the cache as the library's embedded default while it lives.
class EmbeddedCache {
public:
  // The default is in place from here until the object goes out of scope, so a test has to create
  // it before it loads the tree that should find it.
  explicit EmbeddedCache(const Bytes& cache) : scope(kCacheResource, fileOf(cache)) {}

private:
  // An embedded default has the form of a stored file and not of the raw cache: the bytes are
  // compressed, with the same kAppDataOpaque argument the store calls use.
  static Bytes fileOf(const Bytes& cache) {
    CWriteSeqBuffer out;
    EXPECT_EQ(out.writeCompressedData(bufferOf(cache), kAppDataOpaque), nullptr);
    CByteBuffer file;
    out.takeData(file);
    return bytesOf(file);
  }

  test::EmbeddedResourceScope scope;
};

class CDynamicPaletteTest : public testing::Test {
protected:
  CDynamicPaletteTest() { folders.local(); }

  // Has to run before the tree is loaded, since the palette takes its cache in while loading.
  void storeCache(const Bytes& bytes) {
    ASSERT_EQ(folders.local().store(CString(kCacheItem), bufferOf(bytes), nullptr, kAppDataOpaque), nullptr);
  }
  // Reads through the store and not from the file, with the palette's own size limit. The call's
  // result is not checked here; callers test the returned size before they rely on the content.
  Bytes storedCache() {
    CByteBuffer b;
    folders.local().get(CString(kCacheItem), b, kAppDataOpaque, 0, CDynamicPalette::kCacheRawLimit);
    return bytesOf(b);
  }
  std::string cacheFile() { return folders.prefsLocal() + kCacheItem; }
  // Makes every colour of the tree ready and recomputes it, as applying the
  // palette parameter does.
  static void applyAll(test::PaletteTree& tree) {
    // An ASSERT in this helper returns from the helper alone: the failure is recorded, but the
    // calling test goes on.
    for (const char* name : kCacheColours) {
      CDynamicColor* c = tree.color((std::string("palette.") + name).c_str());
      ASSERT_NE(c, nullptr) << name;
      c->setReady(true);
      ASSERT_EQ(c->update(), nullptr);
    }
  }

  // Whatever loaded the product's resources before: no embedded cache here
  // until the test ends.
  test::EmbeddedResourceScope noEmbeddedCache{kCacheResource, {}};
  test::AppDataFolders folders;
};

// --- lookup ----------------------------------------------------------------------

TEST_F(CDynamicPaletteTest, LookupByNameAndPosition) {
  test::PaletteTree tree;
  ASSERT_EQ(tree.load(kLookupData), "");
  CDynamicPalette* palette = tree.palette();
  CDynamicColorData* four = tree.color("palette.Four")->getData();
  CDynamicColorData* one = tree.color("palette.One")->getData();
  CDynamicColorData* hov = tree.color("palette.Hov")->getData();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The rows for "Four" fit rounding position times 3, halves upwards, with results outside 0 to 3
  // going to ramp 0. For example 0.49 gives 1.47 and ramp 1, 0.5 gives 1.5 and ramp 2, 1.16 gives
  // 3.48 and ramp 3, while 7/6 gives 3.5, which rounds to 4 and so lands on ramp 0. NaN and 1e300
  // also end at ramp 0.
  const struct {
    const char* name;
    double position;
    CShadeRamp* ramp;
  } cases[] = {
      {"Four", 0.0, four->getRamp(0)},        {"Four", 0.49, four->getRamp(1)},   {"Four", 0.5, four->getRamp(2)},
      {"Four", 1.0, four->getRamp(3)},        {"Four", 1.1, four->getRamp(3)},    {"Four", -1.0 / 6, four->getRamp(0)},
      {"Four", -0.16, four->getRamp(0)},      {"Four", 7.0 / 6, four->getRamp(0)}, {"Four", 1.16, four->getRamp(3)},
      {"Four", nan, four->getRamp(0)},        {"Four", 1e300, four->getRamp(0)},  {"One", 0.0, one->getRamp(0)},
      {"One", 1.0, one->getRamp(0)},          {"One", 7.0, one->getRamp(0)},
      // A hoverable colour's hover name gives its hover ramp, a plain colour's its ordinary ramp.
      {"Hov_Hover", 1.0, hov->getHoverRamp()}, {"One_Hover", 0.0, one->getRamp(0)}, {"Four_Hover", 1.0, four->getRamp(3)},
      // Declared colours come before hover names.
      {"Button_ActiveHover", 0.0, tree.color("palette.Button_ActiveHover")->getData()->getRamp(0)},
      {"Button_Active", 0.0, tree.color("palette.Button_Active")->getData()->getRamp(0)},
      // A copy of a copy answers with the grandparent.
      {"Mid", 0.0, tree.color("palette.Top")->getData()->getRamp(0)},
      {"Low", 0.0, tree.color("palette.Top")->getData()->getRamp(0)},
      {"Low_Hover", 0.0, tree.color("palette.Top")->getData()->getRamp(0)},
      // Of two colours under one name the later answers.
      {"Twice", 1.0, tree.color("palette.group.Twice")->getData()->getRamp(2)},
  };
  // Started after the load, which writes timing lines of its own; from here on a successful lookup
  // must log nothing.
  test::ConsoleCapture console;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.position));
    // Compares addresses: the lookup has to return the colour's own ramp and not an equal copy.
    EXPECT_EQ(palette->findColor(CString(c.name), c.position), c.ramp);
  }
  EXPECT_EQ(console.lines(), Lines{});
}

TEST_F(CDynamicPaletteTest, UnknownNamesAndUnbuiltColoursDrawInGrey) {
  test::PaletteTree tree;
  ASSERT_EQ(tree.load(kLookupData), "");
  CDynamicPalette* palette = tree.palette();
  CShadeRamp grey;
  // 69 is 0x45, so the fallback is the grey 454545 at contrast 0.5 and full opacity. A ramp's
  // table is 256 shades of 4 bytes, the 1024 compared below.
  grey.build(69, 69, 69, 0.5, 1.0, 0.0);
  const CShadeRamp& fallback = palette->getDefaultRamp();
  ASSERT_NE(fallback.shades, nullptr);
  EXPECT_EQ(std::memcmp(fallback.shades, grey.shades, 1024), 0);
  EXPECT_EQ(fallback.opacity, 1.0);

  test::ConsoleCapture console;
  // Each miss is logged, repeated names included, and the same ramp is returned whatever the
  // position.
  EXPECT_EQ(palette->findColor(CString("Nope"), 0.0), &fallback);
  EXPECT_EQ(palette->findColor(CString("Nope"), 1.0), &fallback);
  EXPECT_EQ(palette->findColor(CString(""), 0.0), &fallback);
  // Names are case-sensitive: "Four" is declared, "four" is not found.
  EXPECT_EQ(palette->findColor(CString("four"), 0.0), &fallback);
  EXPECT_EQ(console.lines(), (Lines{"Color not found: 'Nope' // palette", "Color not found: 'Nope' // palette",
                                    "Color not found: '' // palette", "Color not found: 'four' // palette"}));

  // A colour never built gets a flat (64, 64, 64) table; its opacity and
  // change count stay.
  CShadeRamp* ramp = palette->findColor(CString("Hov_Hover"), 0.0);
  ASSERT_NE(ramp->shades, nullptr);
  for (int i = 0; i < 256; ++i) {
    const uint8_t want[4] = {64, 64, 64, 255};
    ASSERT_EQ(std::memcmp(ramp->shades + 4 * i, want, 4), 0) << i;
  }
  // The grey filling does not count as a build. A later real build is then still seen as the first
  // change.
  EXPECT_EQ(ramp->changeCount, 0);
  EXPECT_EQ(ramp->opacity, 1.0);
}

TEST_F(CDynamicPaletteTest, TwoColoursUnderOneNameBothStayUsable) {
  test::PaletteTree tree;
  ASSERT_EQ(tree.load(kLookupData), "");
  // The first "Twice" lost its record to the second, of another shape; it
  // still recomputes into the one it was given, which nobody looks up.
  CDynamicColor* first = tree.color("palette.Twice");
  CDynamicColor* second = tree.color("palette.group.Twice");
  ASSERT_NE(first->getData(), second->getData());
  // The palette keeps one record per name, here that of the colour declared later.
  EXPECT_EQ(tree.palette()->getColorRecords().find("Twice")->value, second->getData());
  for (CDynamicColor* c : {first, second}) {
    c->setReady(true);
    // Neither "Twice" declares a contrast, so this is a real change and leads to exactly one build
    // in the record each colour holds. The first colour's record has to stay alive for that,
    // although the table no longer refers to it.
    test::setText(c, "contrast", "0.5");
    EXPECT_EQ(c->getData()->getRamp(0)->changeCount, 1);
  }
  EXPECT_EQ(tree.palette()->findColor(CString("Twice"), 0.0), second->getData()->getRamp(0));
}

TEST_F(CDynamicPaletteTest, InitWritesTwoTimingLines) {
  // The capture has to exist before the tree, because both lines are written while it loads.
  test::ConsoleCapture console;
  test::PaletteTree tree;
  ASSERT_EQ(tree.load(kCacheData), "");
  const Lines lines = matching(console.lines(), "Dynamic palette");
  ASSERT_EQ(lines.size(), 2u);
  // Both times are in seconds with four decimals; the first is the duration, and the text after
  // the slashes is the palette's name.
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(Dynamic palette init time 1: \d+\.\d{4} s @ \d+\.\d{4} s // palette)")))
      << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(Dynamic palette init time 2: \d+\.\d{4} s @ \d+\.\d{4} s // palette)")))
      << lines[1];
  EXPECT_EQ(tree.palette()->getState(), uint32_t(CObject::kStateComplete));
}

TEST_F(CDynamicPaletteTest, ChangesAreAnnouncedOnlyOnceFullyInitialised) {
  test::PaletteTree tree;
  test::registerEventFixtures();
  // Clears calls that earlier tests may have left in the shared log.
  test::CallLog::take();
  test::CQueueBridgeOwner* main = test::addBridgeOwner(tree.root, "main");
  test::CEventListener* listener = test::addListener(tree.root, "l", main);
  listener->listenObject(CString("palette"), CString("dynamic-palette-updated"), CString("poke"));
  CObject* object = nullptr;
  // Adding the child and calling init() by hand leaves the palette short of full initialisation, a
  // state that a loaded tree has already passed.
  ASSERT_EQ(tree.root->addChild(&object, CString("ui:dynamic-palette"), CString("palette"), 0), nullptr);
  auto* palette = dynamic_cast<CDynamicPalette*>(object);
  ASSERT_NE(palette, nullptr);
  ASSERT_EQ(palette->init(), nullptr);
  EXPECT_FALSE(palette->isCacheDirty());
  // While the colours are still being made: the cache is dirty, nobody is told.
  ASSERT_EQ(palette->colorChanged(), nullptr);
  EXPECT_TRUE(palette->isCacheDirty());
  EXPECT_TRUE(test::CallLog::take().empty());
}

// --- cache -----------------------------------------------------------------------

TEST_F(CDynamicPaletteTest, CacheRoundTripBuildsNothingOnTheNextStart) {
  Bytes saved;
  std::vector<Bytes> shades;
  {
    test::PaletteTree tree;
    ASSERT_EQ(tree.load(kCacheData), "");
    // No cache: nothing is dirty until a colour is built.
    EXPECT_FALSE(tree.palette()->isCacheDirty());
    applyAll(tree);
    EXPECT_TRUE(tree.palette()->isCacheDirty());
    for (const char* name : kCacheColours) {
      CShadeRamp* r = tree.palette()->findColor(CString(name), 1.0);
      // The shades are copied because the ramp belongs to the tree, which is released before the
      // comparison.
      shades.emplace_back(r->shades, r->shades + 1024);
    }
    // Releasing is what saves the cache, and it does so because the colours built above made it
    // dirty.
    tree.release();
    saved = storedCache();
  }
  ASSERT_FALSE(saved.empty());
  ASSERT_TRUE(std::filesystem::exists(cacheFile()));
  // With the file gone, its reappearance at the end would prove that the second run saved again.
  // The data itself is still held by the store.
  std::filesystem::remove(cacheFile());

  // A new start: the store's copy serves, the records are taken over and a
  // recompute with the same values builds nothing.
  test::PaletteTree tree;
  ASSERT_EQ(tree.load(kCacheData), "");
  CDynamicPalette* palette = tree.palette();
  EXPECT_EQ(palette->getColorRecords().count, 3u);
  // The colours ask for the values the records were built with, so the update finds nothing to do:
  // the cache stays clean and the change counts stay 0.
  applyAll(tree);
  EXPECT_FALSE(palette->isCacheDirty());
  for (size_t i = 0; i < std::size(kCacheColours); ++i) {
    CShadeRamp* r = palette->findColor(CString(kCacheColours[i]), 1.0);
    EXPECT_EQ(r->changeCount, 0) << kCacheColours[i];
    EXPECT_EQ(Bytes(r->shades, r->shades + 1024), shades[i]) << kCacheColours[i];
  }
  CByteBuffer again;
  palette->writeCacheData(again);
  // Writing the records again has to reproduce the saved bytes exactly, which also fixes the order
  // of the entries.
  EXPECT_EQ(bytesOf(again), saved);
  // Nothing was rebuilt, so releasing writes nothing.
  tree.release();
  EXPECT_FALSE(std::filesystem::exists(cacheFile()));
}

TEST_F(CDynamicPaletteTest, OtherVersionsAndStaleRecords) {
  CDynamicColorData single(1, false);
  // The arguments are three tones, then brightness, contrast, opacity and hover brightness. They
  // equal what "Panel" declares, so this record can be used as it is; with one ramp and no hover
  // ramp it has the wrong shape for "Grad" and "Knob".
  single.update(0x454545, kPaletteNoTone, kPaletteNoTone, 0, 0.5, 1, 0);
  {
    // Version 1 is ignored and leaves the cache clean.
    storeCache(cacheBytes({{"Panel", &single}}, 1));
    test::PaletteTree tree;
    ASSERT_EQ(tree.load(kCacheData), "");
    EXPECT_FALSE(tree.palette()->isCacheDirty());
    EXPECT_EQ(tree.color("palette.Panel")->getData()->getRampCount(), 1);
    // The ignored cache did hold 454545 for "Panel"; no tone here means that nothing was taken
    // from it.
    EXPECT_EQ(tree.color("palette.Panel")->getData()->getTone(), kPaletteNoTone);
  }
  {
    // A record of one ramp for "Grad" (3 steps) and one without hover for
    // "Knob" are replaced and rebuilt; the matching "Panel" is kept.
    storeCache(cacheBytes({{"Grad", &single}, {"Knob", &single}, {"Panel", &single}}));
    test::PaletteTree tree;
    ASSERT_EQ(tree.load(kCacheData), "");
    CDynamicPalette* palette = tree.palette();
    // Replacing the misfits gives empty records of the right shape, which is not yet a change; the
    // cache becomes dirty when applyAll builds them.
    EXPECT_FALSE(palette->isCacheDirty());
    EXPECT_EQ(tree.color("palette.Grad")->getData()->getRampCount(), 3);
    EXPECT_NE(tree.color("palette.Knob")->getData()->getHoverRamp(), nullptr);
    EXPECT_EQ(tree.color("palette.Panel")->getData()->getTone(), 0x454545u);
    applyAll(tree);
    EXPECT_TRUE(palette->isCacheDirty());
    // "Panel" came from the cache with matching values and is not built again, while "Grad" starts
    // with a fresh record and is built once.
    EXPECT_EQ(tree.color("palette.Panel")->getData()->getRamp(0)->changeCount, 0);
    EXPECT_EQ(tree.color("palette.Grad")->getData()->getRamp(0)->changeCount, 1);
  }
}

TEST_F(CDynamicPaletteTest, UnusedNamesSurviveEverySave) {
  // "Gone" is a name kCacheData does not declare. Two ramps and a tone of its own make it
  // recognisable after each save.
  CDynamicColorData gone(2, true);
  gone.update(0x00FF00, kPaletteNoTone, kPaletteNoTone, 1, 0.5, 1, 3);
  storeCache(cacheBytes({{"Gone", &gone}}));
  // Two passes, since the second loads what the first one saved. Each sets a contrast different
  // from the stored one, which makes the cache dirty so that the release really writes.
  for (const char* contrast : {"0.3", "0.7"}) {
    test::PaletteTree tree;
    ASSERT_EQ(tree.load(kCacheData), "");
    applyAll(tree);
    CDynamicColor* panel = tree.color("palette.Panel");
    test::setText(panel, "contrast", contrast);
    tree.release();
    // This palette declares no colours, so the records it holds can only have come from the cache:
    // the three of kCacheData and "Gone".
    test::PaletteTree check;
    ASSERT_EQ(check.load(R"(<data-set><ui:dynamic-palette name="palette"/></data-set>)"), "");
    const auto* node = check.palette()->getColorRecords().find("Gone");
    ASSERT_NE(node, nullptr) << contrast;
    EXPECT_EQ(node->value->getTone(), 0x00FF00u);
    EXPECT_EQ(node->value->getRampCount(), 2);
    EXPECT_EQ(check.palette()->getColorRecords().count, 4u);
  }
}

TEST_F(CDynamicPaletteTest, EmbeddedDefaultServesWhenTheStoreHasNoItem) {
  CDynamicColorData panel(1, false);
  panel.update(0x454545, kPaletteNoTone, kPaletteNoTone, 0, 0.5, 1, 0);
  // Created before the tree because the palette looks for a default while loading. Nothing was
  // stored in this test, so the embedded bytes are what it finds.
  EmbeddedCache embedded(cacheBytes({{"Panel", &panel}}));
  test::PaletteTree tree;
  ASSERT_EQ(tree.load(kCacheData), "");
  CDynamicColor* colour = tree.color("palette.Panel");
  EXPECT_EQ(colour->getData()->getTone(), 0x454545u);
  colour->setReady(true);
  ASSERT_EQ(colour->update(), nullptr);
  // The embedded record equals what "Panel" declares, so making the colour ready and updating it
  // builds nothing, and there is nothing to save either.
  EXPECT_EQ(colour->getData()->getRamp(0)->changeCount, 0);
  EXPECT_FALSE(tree.palette()->isCacheDirty());
}

// A refused item gets what a missing one gets: the embedded default, with
// the refused file still replaced on release.
TEST_F(CDynamicPaletteTest, RefusedCacheFallsBackToTheEmbeddedDefault) {
  CDynamicColorData panel(1, false);
  panel.update(0x454545, kPaletteNoTone, kPaletteNoTone, 0, 0.5, 1, 0);
  EmbeddedCache embedded(cacheBytes({{"Panel", &panel}}));
  Bytes refused = cacheBytes({{"Panel", &panel}});
  // The count sits at offset 4, behind the version. One above the limit makes the item unusable
  // although its single entry is sound.
  storeU32LE(refused.data() + 4, CDynamicPalette::kMaxCacheRecords + 1);
  storeCache(refused);
  test::ConsoleCapture console;
  test::PaletteTree tree;
  ASSERT_EQ(tree.load(kCacheData), "");
  EXPECT_EQ(matching(console.lines(), "Damaged palette cache ignored: ").size(), 1u);
  // The tone comes from the embedded copy, as the stored item was rejected as a whole.
  EXPECT_EQ(tree.color("palette.Panel")->getData()->getTone(), 0x454545u);
  // Loading a good default would leave the cache clean; the flag is set because the stored item
  // was refused.
  EXPECT_TRUE(tree.palette()->isCacheDirty());
}

TEST_F(CDynamicPaletteTest, DamagedCachesAreLoggedAndIgnored) {
  CDynamicColorData a(1, true), b(3, false);
  a.update(0x123456, kPaletteNoTone, kPaletteNoTone, 0, 0.5, 1, 4);
  b.update(0x000000, 0x808080, 0xFFFFFF, 0, 0.4, 0.8, 0);
  const Bytes sound = cacheBytes({{"Grad", &b}, {"Panel", &a}});
  // Offsets into the sound cache. The first entry starts after the 8-byte head and has a 4-byte
  // name length, 4 letters, 48 bytes of fixed values, three ramps of 776 bytes and one byte for
  // the hover ramp's presence: 8 + 2385 = 2393 is where the second starts.
  const size_t firstEntry = 8, secondEntry = 8 + 4 + 4 + 48 + 3 * 776 + 1;
  // Pins the layout, 4003 bytes in all, so that a changed format fails here and not through damage
  // written at the wrong place. The record for "Panel" has a hover ramp, hence its second 776.
  ASSERT_EQ(sound.size(), secondEntry + 4 + 5 + 48 + 776 + 1 + 776);

  std::vector<std::pair<std::string, Bytes>> damaged;
  // Cut at every entry boundary, inside the first entry's name and record,
  // and one byte short.
  for (size_t cut : {size_t(2), size_t(4), firstEntry, firstEntry + 6, firstEntry + 100, secondEntry, secondEntry + 60,
                     sound.size() - 1})
    damaged.emplace_back("cut at " + std::to_string(cut), Bytes(sound.begin(), sound.begin() + long(cut)));
  // Returns a damaged copy and leaves the sound cache as it is for the next case.
  auto withU32 = [&](size_t at, uint32_t v) {
    Bytes d = sound;
    storeU32LE(d.data() + at, v);
    return d;
  };
  damaged.emplace_back("huge entry count", withU32(4, 0xFFFFFFFF));
  // Two entries are present, so a count of 3 sends the reader past the end after both were read
  // correctly. Even then nothing of them may be kept.
  damaged.emplace_back("one entry too many", withU32(4, 3));
  damaged.emplace_back("records beyond the bound", withU32(4, CDynamicPalette::kMaxCacheRecords + 1));
  damaged.emplace_back("huge name", withU32(firstEntry, 0x7FFFFFFF));
  // The ramp count is the last 4 bytes of the 48 fixed ones, behind the 8 bytes of name: 8 + 8 +
  // 44 = 60. Read as a signed number, the value is -2.
  damaged.emplace_back("negative ramp count", withU32(firstEntry + 8 + 44, 0xFFFFFFFE));
  damaged.emplace_back("huge ramp count", withU32(firstEntry + 8 + 44, 0x10000000));

  for (const auto& [name, bytes] : damaged) {
    SCOPED_TRACE(name);
    // Overwrites the sound cache that the previous round's release left in the store.
    storeCache(bytes);
    test::ConsoleCapture console;
    test::PaletteTree tree;
    ASSERT_EQ(tree.load(kCacheData), "");
    const Lines lines = matching(console.lines(), "Damaged palette cache ignored: ");
    // Exactly one line per damaged cache, however many entries were read before the damage was
    // met.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(Damaged palette cache ignored: [^\n]+\. // palette)"))) << lines[0];
    if (name == "records beyond the bound") {
      EXPECT_NE(lines[0].find("1025 entries, at most 1024."), std::string::npos) << lines[0];
    }
    CDynamicPalette* palette = tree.palette();
    // Nothing of it is used, and the next release writes a sound cache.
    EXPECT_TRUE(palette->isCacheDirty());
    for (const char* colour : kCacheColours)
      EXPECT_EQ(tree.color((std::string("palette.") + colour).c_str())->getData()->getTone(), kPaletteNoTone) << colour;
    // The three records are the empty ones made for the declared colours.
    EXPECT_EQ(palette->getColorRecords().count, 3u);
    tree.release();
    const Bytes rewritten = storedCache();
    ASSERT_GE(rewritten.size(), 8u);
    // The rewritten cache has the current version and one entry for each declared colour, although
    // applyAll was not called.
    EXPECT_EQ(loadU32LE(rewritten.data()), 2u);
    EXPECT_EQ(loadU32LE(rewritten.data() + 4), 3u);
  }
}

} // namespace
} // namespace zel
