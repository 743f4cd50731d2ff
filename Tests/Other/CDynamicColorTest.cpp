// Dynamic colours: the record's builds, its equality test and stream form;
// the colour object's initialisation, editable features, hover names and
// recomputes, declared in small user-interface data sets.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CDynamicColor.h"
#include "Other/CDynamicColorData.h"
#include "Other/CDynamicPalette.h"
#include "Other/CShadeRamp.h"
#include "Support/AppDataFolders.h"
#include "Support/EventFixtures.h"
#include "Support/PaletteTree.h"
#include "Support/StreamFakes.h"

namespace zel {
namespace {

using test::Bytes;
// Stands for a tone that is not given. The tests pass it for an unused second or third tone and
// expect it back where an attribute is absent or cannot be parsed.
constexpr uint32_t kNone = CDynamicColorData::kNoTone;

// The ramp CShadeRamp::build makes from these inputs.
CShadeRamp reference(uint32_t tone, double contrast, double opacity, double offset) {
  CShadeRamp r;
  // The shift binds tighter than the mask, so 0x123456 splits into 0x12, 0x34 and 0x56. The offset
  // comes last here, whereas CDynamicColorData::update takes the lightness offset before contrast
  // and opacity.
  r.build(int32_t(tone >> 16 & 0xFF), int32_t(tone >> 8 & 0xFF), int32_t(tone & 0xFF), contrast, opacity, offset);
  return r;
}

::testing::AssertionResult sameRamp(const CShadeRamp* got, const CShadeRamp& want) {
  // The null checks come first because a ramp that was never built has null shades, which memcmp
  // must not be given. The change count is not compared, so ramps built a different number of
  // times can still be the same.
  if (!got) return ::testing::AssertionFailure() << "no ramp";
  if (!got->shades) return ::testing::AssertionFailure() << "no shades";
  if (got->opacity != want.opacity) return ::testing::AssertionFailure() << "opacity " << got->opacity;
  // Each shade takes 4 bytes, so the last one starts at byte 255 * 4 = 1020, where the failure
  // text reads it.
  if (std::memcmp(got->shades, want.shades, CShadeRamp::kShadeCount * 4) != 0)
    return ::testing::AssertionFailure() << "shades differ; shade 255 is " << int(got->shades[1020]) << ","
                                         << int(got->shades[1021]) << "," << int(got->shades[1022]);
  return ::testing::AssertionSuccess();
}

// Returns a copy of the record's bytes, so the result outlives the local buffers. The write is
// checked with EXPECT because ASSERT cannot be used in a function that returns a value.
Bytes written(const CDynamicColorData& d) {
  CWriteSeqBuffer out;
  EXPECT_EQ(d.write(out), nullptr);
  CByteBuffer b;
  out.takeData(b);
  return Bytes(b.getData(), b.getData() + b.getSize());
}

// Gives the read's error message, or an empty string when the read succeeds, so callers test both
// outcomes with one comparison.
std::string readInto(CDynamicColorData& d, const Bytes& bytes) {
  CMemoryReader in(bytes.data(), int32_t(bytes.size()));
  return test::takeMessage(d.read(in));
}

// --- the record ------------------------------------------------------------------

TEST(CDynamicColorData, UnchangedInputsRebuildNothing) {
  CDynamicColorData d(2, true);
  // The sentinels of a new record count as unchanged: nothing gets shades.
  EXPECT_FALSE(d.update(kNone, kNone, kNone, -1.0, -1.0, -1.0, 0.0));
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(d.getRamp(k)->shades, nullptr);
    EXPECT_EQ(d.getRamp(k)->changeCount, 0);
  }
  EXPECT_EQ(d.getHoverRamp()->shades, nullptr);

  // The first real build takes each change count from 0 to 1, which is where count starts below.
  // The arguments after the three tones are lightness offset, contrast, opacity and hover
  // lightness offset.
  ASSERT_TRUE(d.update(0x454545, kNone, kNone, 0.0, 0.5, 1.0, 10.0));
  // The rows run in order on one record, so each is judged against the state the earlier rows
  // left. 0.5 + 1e-17 rounds back to 0.5, and one step of nextafter is still within the tolerance.
  // The last row differs from the one before only by 1e-300 against 0, yet rebuilds, so the
  // tolerance cannot be a fixed distance. Moving a row changes what it tests.
  const struct {
    double lightness, contrast, opacity, hover;
    uint32_t tone2;
    bool rebuilds;
  } cases[] = {
      {0.0, 0.5 + 1e-17, 1.0, 10.0, kNone, false},
      {0.0, std::nextafter(0.5, 1.0), 1.0, std::nextafter(10.0, 0.0), kNone, false},
      {-0.0, 0.5, 1.0, 10.0, kNone, false},
      {0.0, 0.5000001, 1.0, 10.0, kNone, true},
      {0.0, 0.5, 1.0, 10.0, 0x000000, true},
      {1e-300, 0.5, 1.0, 10.0, 0x000000, true},
  };
  int count = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contrast);
    EXPECT_EQ(d.update(0x454545, c.tone2, kNone, c.lightness, c.contrast, c.opacity, c.hover), c.rebuilds);
    if (c.rebuilds) ++count;
    // Both counts must match the expected total, because a changed input rebuilds the gradient and
    // the hover ramp together.
    EXPECT_EQ(d.getRamp(0)->changeCount, count);
    EXPECT_EQ(d.getHoverRamp()->changeCount, count);
  }
}

TEST(CDynamicColorData, GradientsAndTheHoverRamp) {
  const struct {
    const char* name;
    int32_t n;
    uint32_t tone, tone2, tone3;
    // Ramp k of n lies at t = k / (n - 1), and a single ramp uses the first tone alone. With three
    // tones the second half runs from tone2 to tone3: at t = 0.75 that is halfway from 0x01 to
    // 0xFF, (1 + 255) / 2 = 128, hence 0x808080 in the last row.
    std::vector<uint32_t> steps; // the colour each ramp is built from
  } cases[] = {
      {"one ramp takes the first tone", 1, 0x123456, 0xFFFFFF, 0x000000, {0x123456}},
      {"black to white over 2", 2, 0x000000, 0xFFFFFF, kNone, {0x000000, 0xFFFFFF}},
      {"tone2 none runs to white", 2, 0x204060, kNone, kNone, {0x204060, 0xFFFFFF}},
      // (0, 255) at t = 1/3 and 2/3: 85 exactly, 170 exactly; 0x10 to 0x40 gives 32 and 48.
      {"two tones over 4", 4, 0x000010, 0xFFFF40, kNone, {0x000010, 0x555520, 0xAAAA30, 0xFFFF40}},
      {"three tones over 3", 3, 0x102030, 0x405060, 0x708090, {0x102030, 0x405060, 0x708090}},
      // t = 0.25 lies on the first half (2t = 0.5: 0 to 1 gives 0.5, rounded up), t = 0.75 on the second.
      {"three tones over 5", 5, 0x000000, 0x010101, 0xFFFFFF, {0x000000, 0x010101, 0x010101, 0x808080, 0xFFFFFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDynamicColorData d(c.n, true);
    // The lightness offset of 3.0 and the hover offset of -4.0 add up to the -1.0 the hover ramp
    // is compared with below. The gradient ramps use 3.0 alone.
    ASSERT_TRUE(d.update(c.tone, c.tone2, c.tone3, 3.0, 0.6, 0.75, -4.0));
    // Stops here on a wrong count, as the loop indexes both the ramps and the expected steps by
    // it.
    ASSERT_EQ(d.getRampCount(), c.n);
    for (int32_t k = 0; k < c.n; ++k) EXPECT_TRUE(sameRamp(d.getRamp(k), reference(c.steps[k], 0.6, 0.75, 3.0))) << k;
    // Always the first tone, at both offsets together.
    EXPECT_TRUE(sameRamp(d.getHoverRamp(), reference(c.tone, 0.6, 0.75, -1.0)));
  }
  // A record made without hover answers with a null hover ramp, not with an unbuilt one, even
  // after an update.
  CDynamicColorData plain(2, false);
  EXPECT_TRUE(plain.update(0x000000, 0xFFFFFF, kNone, 0, 0.5, 1, 0));
  EXPECT_EQ(plain.getHoverRamp(), nullptr);
}

TEST(CDynamicColorData, RecordRoundTripAndHoverFlags) {
  CDynamicColorData d(3, true);
  ASSERT_TRUE(d.update(0x102030, 0x405060, 0x708090, 2.0, 0.4, 0.9, 5.0));
  const Bytes bytes = written(d);
  // The record is 48 bytes of inputs and ramp count, 776 bytes for each ramp, one hover flag byte
  // and then the hover ramp: 48 + 2328 + 1 + 776 = 3153.
  ASSERT_EQ(bytes.size(), 48u + 3 * 776 + 1 + 776);

  // Starts with another shape, one ramp and no hover, so the read has to change the ramp count and
  // create the hover ramp.
  CDynamicColorData back(1, false);
  ASSERT_EQ(readInto(back, bytes), "");
  EXPECT_EQ(written(back), bytes);
  ASSERT_EQ(back.getRampCount(), 3);
  ASSERT_NE(back.getHoverRamp(), nullptr);
  EXPECT_EQ(back.getTone3(), 0x708090u);
  EXPECT_EQ(back.getHoverLightnessOffset(), 5.0);
  // Read inputs are current: the same update builds nothing.
  EXPECT_FALSE(back.update(0x102030, 0x405060, 0x708090, 2.0, 0.4, 0.9, 5.0));
  // Ramp 1 of 3 lies at t = 0.5, which is exactly the second tone. This shows that the shades
  // themselves came back, not just the inputs.
  EXPECT_TRUE(sameRamp(back.getRamp(1), reference(0x405060, 0.4, 0.9, 2.0)));

  // Hover flag 0 drops the hover ramp; any other value brings one.
  Bytes noHover = bytes;
  // Cuts the hover ramp off, so that the flag at byte 48 + 3 * 776 = 2376 becomes the last byte.
  // With flag 0 the read must not expect a ramp after it.
  noHover.resize(48 + 3 * 776 + 1);
  noHover.back() = 0;
  ASSERT_EQ(readInto(back, noHover), "");
  EXPECT_EQ(back.getHoverRamp(), nullptr);
  Bytes otherFlag = bytes;
  otherFlag[48 + 3 * 776] = 7;
  ASSERT_EQ(readInto(back, otherFlag), "");
  // The read before this one left the record without a hover ramp, so this one had to create it.
  EXPECT_NE(back.getHoverRamp(), nullptr);
  CDynamicColorData fresh(2, false);
  ASSERT_EQ(readInto(fresh, bytes), "");
  EXPECT_EQ(written(fresh), bytes);
}

TEST(CDynamicColorData, StoredRampCountsAreCheckedAgainstTheBytes) {
  CDynamicColorData source(2, false);
  ASSERT_TRUE(source.update(0x000000, 0xFFFFFF, kNone, 0, 0.5, 1, 0));
  const Bytes bytes = written(source);
  auto withCount = [&](uint32_t n) {
    Bytes b = bytes;
    // The ramp count is the last 4 bytes of the 48-byte head, after 44 bytes of inputs. Only the
    // count is changed; the bytes behind it still hold two ramps and the hover flag, 2 * 776 + 1 =
    // 1553 bytes, the number in the messages.
    std::memcpy(b.data() + 44, &n, 4);
    return b;
  };
  const struct {
    const char* name;
    Bytes input;
    const char* message;
  } cases[] = {
      {"negative", withCount(0xFFFFFFFF), "Invalid ramp count -1 in a colour record."},
      {"most negative", withCount(0x80000000), "Invalid ramp count -2147483648 in a colour record."},
      {"beyond the bytes", withCount(3), "Ramp count 3 too large for the 1553 bytes left in a colour record."},
      {"huge", withCount(0x7FFFFFFF), "Ramp count 2147483647 too large for the 1553 bytes left in a colour record."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One ramp with hover, unlike the stored two without, so a refused read that had already begun
    // to change the ramps would show in the checks below.
    CDynamicColorData d(1, true);
    EXPECT_EQ(readInto(d, c.input), c.message);
    // Refused before the ramps changed.
    EXPECT_EQ(d.getRampCount(), 1);
    EXPECT_NE(d.getHoverRamp(), nullptr);
  }
  // Cut inside the inputs, inside the ramps, before the hover flag.
  const struct {
    // Where the record is cut decides which check fails. 20 bytes end inside the inputs. 48 + 776
    // + 100 leaves 876 bytes after the head, fewer than the 1552 two ramps need, so the count is
    // refused before a ramp is read. Dropping the last byte leaves exactly 1552, so the count
    // passes and the hover flag is missing.
    size_t cut;
    const char* start;
  } cuts[] = {{20, "Premature end"}, {48 + 776 + 100, "Ramp count 2 too large for the 876 bytes"},
              {bytes.size() - 1, "Premature end"}};
  for (const auto& c : cuts) {
    CDynamicColorData d(2, false);
    // A find result of 0 means the message begins with the expected text.
    EXPECT_EQ(readInto(d, Bytes(bytes.begin(), bytes.begin() + long(c.cut))).find(c.start), 0u) << c.cut;
  }
}

// --- the colour object -----------------------------------------------------------

// One palette holding the colours of the text.
std::string dataSet(const std::string& colours) {
  // The palette is always named "palette", so a colour A declared directly in it is found as
  // "palette.A" and refers to its palette by that name.
  return "<data-set><ui:dynamic-palette name=\"palette\">" + colours + "</ui:dynamic-palette></data-set>";
}

class CDynamicColorTest : public testing::Test {
protected:
  CDynamicColorTest() { folders.local(); }

  // Declared before the tree and so destroyed after it; the folders outlast everything the tree
  // loaded.
  test::AppDataFolders folders;
  test::PaletteTree tree;
};

TEST_F(CDynamicColorTest, InitErrorsFailTheLoad) {
  const struct {
    const char* name;
    // Each text has one fault. In the copying case the parent is the palette, which is no dynamic
    // colour to copy from. In the last case palette.x is declared, but as a plain core:object, and
    // the message is still the one for a non-existent object.
    std::string xml;
    const char* message;
  } cases[] = {
      {"bad feature letter",
       dataSet(R"(<ui:dynamic-color name="A" palette="palette" gradient-size="1" editable-features="x"/>)"),
       "Invalid characters in editable-features attribute."},
      {"feature letter after valid ones",
       dataSet(R"(<ui:dynamic-color name="A" palette="palette" gradient-size="1" editable-features="tc O"/>)"),
       "Invalid characters in editable-features attribute."},
      {"no gradient size", dataSet(R"(<ui:dynamic-color name="A" palette="palette"/>)"), "Gradient size not defined."},
      {"gradient size 0", dataSet(R"(<ui:dynamic-color name="A" palette="palette" gradient-size="0"/>)"),
       "Gradient size not defined."},
      {"copies a palette", dataSet(R"(<ui:dynamic-color name="A" palette="palette" is-copy-parent-color="true"/>)"),
       "Parent dynamic color not found."},
      {"no palette", dataSet(R"(<ui:dynamic-color name="A" gradient-size="1"/>)"),
       "Object name attribute 'palette' cannot be empty at palette.A."},
      {"not a palette", dataSet(R"(<ui:dynamic-color name="A" palette="palette.x" gradient-size="1"/><core:object name="x"/>)"),
       "Name attribute 'palette' refers to a non-existent object 'palette.x' ('palette.x') at palette.A."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case, so that a failed load leaves nothing behind for the next one.
    test::PaletteTree t;
    const std::string lines = t.load(c.xml);
    // The first line holds the message alone; a later line must name the object that failed,
    // palette.A.
    EXPECT_EQ(lines.substr(0, lines.find('\n')), c.message) << lines;
    EXPECT_NE(lines.find(" // palette.A\n"), std::string::npos) << lines;
  }
}

TEST_F(CDynamicColorTest, EditableFeatures) {
  const struct {
    const char* features;
    // The flags stand for brightness, contrast, brightness switch, opacity and tone. A minus turns
    // off the letters after it until a plus turns them on again: "tco-o" leaves t and c, "-b+o"
    // leaves o, and "bcot-bcot" leaves nothing. The switch letter e does not make a colour
    // editable by itself, so "e" expects false in the last column.
    bool b, c, e, o, t, editable;
  } cases[] = {
      {"", false, false, false, false, false, false},   {"tco-o", false, true, false, false, true, true},
      {"be", true, false, true, false, false, true},    {"e", false, false, true, false, false, false},
      {"-b+o", false, false, false, true, false, true}, {"bcot-bcot", false, false, false, false, false, false},
  };
  std::string colours;
  // All cases go into one data set as C0, C1 and so on, so the position in the table ties a colour
  // to its expected flags.
  for (size_t i = 0; i < std::size(cases); ++i)
    colours += "<ui:dynamic-color name=\"C" + std::to_string(i) + "\" palette=\"palette\" gradient-size=\"1\" editable-features=\"" +
               cases[i].features + "\"/>";
  ASSERT_EQ(tree.load(dataSet(colours)), "");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.features);
    CDynamicColor* colour = tree.color(("palette.C" + std::to_string(i)).c_str());
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->isBrightnessEditable(), c.b);
    EXPECT_EQ(colour->isContrastEditable(), c.c);
    EXPECT_EQ(colour->isBrightnessSwitch(), c.e);
    EXPECT_EQ(colour->isOpacityEditable(), c.o);
    EXPECT_EQ(colour->isToneEditable(), c.t);
    EXPECT_EQ(colour->isEditable(), c.editable);
  }
}

TEST_F(CDynamicColorTest, NamesDefaultsAndRanges) {
  ASSERT_EQ(tree.load(dataSet(R"(
    <ui:dynamic-color name="Panel" palette="palette" gradient-size="2" is-hoverable="true" tone="454545" tone2="ABCDEF"
        brightness="1.5" contrast="0.25" opacity="0.5" editable-brightness-min="-10" editable-brightness-max="40"
        copy-default-from="Other">
      <ui:dynamic-color name="Custom1_Active" palette="palette" is-copy-parent-color="true" tone="zz"/>
    </ui:dynamic-color>)")),
            "");
  CDynamicPalette* palette = tree.palette();
  CDynamicColor* panel = tree.color("palette.Panel");
  CDynamicColor* active = tree.color("palette.Panel.Custom1_Active");
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(panel->getPalette(), palette);
  EXPECT_EQ(test::text(panel->getName()), "Panel");
  // Panel gains "_Hover", while Custom1_Active, which has an underscore already, gains only
  // "Hover".
  EXPECT_EQ(test::text(panel->getHoverName()), "Panel_Hover");
  EXPECT_EQ(test::text(active->getName()), "Custom1_Active");
  EXPECT_EQ(test::text(active->getHoverName()), "Custom1_ActiveHover");
  EXPECT_EQ(test::text(panel->getCopyDefaultFrom()), "Other");
  EXPECT_EQ(panel->getDefaultTone(), 0x454545u);
  EXPECT_EQ(panel->getDefaultTone2(), 0xABCDEFu);
  EXPECT_EQ(panel->getDefaultTone3(), kNone);
  // The tone "zz" is not a hex number. It does not fail the load but reads as no tone.
  EXPECT_EQ(active->getDefaultTone(), kNone);
  EXPECT_EQ(panel->getDefaultBrightness(), 1.5);
  EXPECT_EQ(panel->getDefaultContrast(), 0.25);
  EXPECT_EQ(panel->getDefaultOpacity(), 0.5);
  EXPECT_EQ(panel->getEditableBrightnessMin(), -10.0);
  EXPECT_EQ(panel->getEditableBrightnessMax(), 40.0);
  // The copy declares no range, and it gets -25 to 25 instead of the -10 to 40 of the parent it
  // copies.
  EXPECT_EQ(active->getEditableBrightnessMin(), -25.0);
  EXPECT_EQ(active->getEditableBrightnessMax(), 25.0);
  EXPECT_FALSE(panel->isReady());

  // The record has the declared shape; the copy has none and answers with its parent.
  ASSERT_NE(panel->getData(), nullptr);
  EXPECT_EQ(panel->getData()->getRampCount(), 2);
  EXPECT_NE(panel->getData()->getHoverRamp(), nullptr);
  EXPECT_TRUE(active->copiesParent());
  EXPECT_EQ(active->getData(), nullptr);
  // The palette lists the copy under its own name, but the entry points to the parent, which owns
  // the ramps. The hover list does the same, although the copy does not declare is-hoverable
  // itself.
  EXPECT_EQ(palette->getColors().find("Custom1_Active")->value, panel);
  EXPECT_EQ(palette->getHoverColors().find("Custom1_ActiveHover")->value, panel);
  EXPECT_EQ(palette->getHoverColors().find("Panel_Hover")->value, panel);
}

TEST_F(CDynamicColorTest, RecomputesOnlyWhenReady) {
  ASSERT_EQ(tree.load(dataSet(R"(
    <ui:dynamic-color name="Hov" palette="palette" gradient-size="1" is-hoverable="true" tone="336699" contrast="0.5" opacity="1"/>
    <ui:dynamic-color name="Flat" palette="palette" gradient-size="1" tone="336699" contrast="0.5" opacity="1">
      <ui:dynamic-color name="Copy" palette="palette" is-copy-parent-color="true"/>
    </ui:dynamic-color>)")),
            "");
  test::registerEventFixtures();
  // Empties the call log, so that later checks see only the calls made after this point.
  test::CallLog::take();
  test::CQueueBridgeOwner* main = test::addBridgeOwner(tree.root, "main");
  test::CEventListener* listener = test::addListener(tree.root, "l", main);
  // Each palette update event now logs "l:poke", which lets the test tell a recompute that changed
  // something from one that did not.
  listener->listenObject(CString("palette"), CString("dynamic-palette-updated"), CString("poke"));

  CDynamicPalette* palette = tree.palette();
  CDynamicColor* hov = tree.color("palette.Hov");
  CDynamicColor* flat = tree.color("palette.Flat");
  CDynamicColor* copy = tree.color("palette.Flat.Copy");
  ASSERT_FALSE(palette->isCacheDirty());

  // Not ready: the attribute is stored, nothing is built, nobody is told.
  test::setText(hov, "tone", "FF0000");
  EXPECT_EQ(hov->getData()->getRamp(0)->changeCount, 0);
  // The new tone is held by the colour object only; the record still has no tone until a recompute
  // passes it on.
  EXPECT_EQ(hov->getData()->getTone(), kNone);
  EXPECT_FALSE(palette->isCacheDirty());
  EXPECT_TRUE(test::CallLog::take().empty());

  // Only one build is expected from here to the check of the change count. It picks up both the
  // brightness set next and the tone FF0000 stored while the colour was not ready.
  hov->setReady(true);
  test::setText(hov, "brightness", "0.5");
  EXPECT_TRUE(hov->isSwitchedOn());
  EXPECT_EQ(hov->getData()->getTone(), 0xFF0000u);
  EXPECT_EQ(hov->getData()->getRamp(0)->changeCount, 1);
  EXPECT_TRUE(palette->isCacheDirty());
  EXPECT_EQ(test::CallLog::take(), std::vector<std::string>{"l:poke"});
  // The same values again build nothing and tell nobody.
  test::setText(hov, "opacity", "1");
  // The opacity was declared as 1 already, so the recompute finds equal inputs and the count stays
  // at 1.
  EXPECT_EQ(hov->getData()->getRamp(0)->changeCount, 1);
  EXPECT_TRUE(test::CallLog::take().empty());
  test::setText(hov, "hover-brightness", "8");
  // Hover brightness is an input of the record, so changing it builds the hover ramp a second
  // time.
  EXPECT_EQ(hov->getData()->getHoverRamp()->changeCount, 2);
  test::setText(hov, "brightness", "0");
  EXPECT_FALSE(hov->isSwitchedOn());

  // "hover-brightness" never recomputes a colour that is not hoverable.
  flat->setReady(true);
  test::setText(flat, "hover-brightness", "8");
  EXPECT_EQ(flat->getData()->getRamp(0)->changeCount, 0);
  test::setText(flat, "contrast", "0.6");
  // The count goes from 0 to 1 here, so neither becoming ready nor the hover brightness had built
  // anything.
  EXPECT_EQ(flat->getData()->getRamp(0)->changeCount, 1);

  // A copy takes its own brightness for the switch and builds nothing.
  copy->setReady(true);
  test::setText(copy, "brightness", "0.5");
  EXPECT_TRUE(copy->isSwitchedOn());
  // The switch state belongs to each colour, so turning the copy on leaves the parent off.
  EXPECT_FALSE(flat->isSwitchedOn());
  EXPECT_EQ(flat->getData()->getRamp(0)->changeCount, 1);
}

} // namespace
} // namespace zel
