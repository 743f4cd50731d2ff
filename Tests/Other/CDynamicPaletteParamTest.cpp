// The palette's parameter exchange: the record it publishes into the audio
// side's palette parameter through a bridged UI parameter, the records it
// applies (editable features, defaults, damaged records), the updates it
// follows, and the colour list.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Audio/StreamFields.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CDynamicColor.h"
#include "Other/CDynamicPalette.h"
#include "Other/CParamInterfaceClient.h"
#include "OtherCreatorTable.h"
#include "Support/AppDataFolders.h"
#include "Support/BindingRig.h"
#include "Support/ConsoleCapture.h"
#include "Support/EventFixtures.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "Support/ErrorLines.h"

namespace zel {
namespace {

// This value means no colour at all. toneToText turns it into empty text, and the published record
// carries it for tone2 and tone3 where a colour sets neither.
constexpr uint32_t kPaletteNone = CDynamicPalette::kNoTone;
// The call log names the listener first and then the event it was given, so these two texts tell
// which of the palette's two announcements arrived.
const char* const kUpdated = "updated:poke";
const char* const kFromParam = "from-param:poke";

// Editable: A (b, c, o, t), Bright (b only), Tone (t only), Copy (copies A's
// defaults), Child (copies its editable parent A2); not editable: Fixed ('e').
const char* const kPalette = R"(<ui:param-bridge name="palette-bridge" interface-client="ui.interface-client" param="plugin.modMain.uicolor-params.palette"/>
<ui:value-list-manual name="colors"/>
<ui:dynamic-palette name="palette" color-list="ui.colors">
  <ui:ui-param name="ui-param-palette" bridge="ui.palette-bridge"/>
  <ui:dynamic-color name="A" palette="ui.palette" gradient-size="1" tone="102030" brightness="1" contrast="0.5" opacity="1" editable-features="bcot" title="Alpha"/>
  <ui:dynamic-color name="A2" palette="ui.palette" gradient-size="1" tone="405060" contrast="0.5" opacity="1" editable-features="t" title="Alpha two">
    <ui:dynamic-color name="Child" palette="ui.palette" is-copy-parent-color="true"/>
  </ui:dynamic-color>
  <ui:dynamic-color name="Bright" palette="ui.palette" gradient-size="1" tone="112233" brightness="2" contrast="0.4" opacity="0.9" editable-features="b"/>
  <ui:dynamic-color name="Copy" palette="ui.palette" gradient-size="1" tone="aabbcc" brightness="3" contrast="0.3" opacity="0.8" editable-features="bcot" copy-default-from="A"/>
  <ui:dynamic-color name="Lost" palette="ui.palette" gradient-size="1" tone="aabbcc" brightness="4" editable-features="b" copy-default-from="Nowhere"/>
  <core:object name="group" title="Group"/>
  <core:object name="untitled"/>
  <ui:dynamic-color name="Fixed" palette="ui.palette" gradient-size="1" tone="ffffff" editable-features="e"/>
</ui:dynamic-palette>)";

// One colour of a record, with fields in the order they are written: the name, three doubles and
// three 32-bit tones. An entry takes 4 bytes of name length, the name, then 24 and 12 bytes, so
// "A" takes 41.
struct Entry {
  std::string name;
  double b, c, o;
  uint32_t tone, tone2, tone3;
};

// Builds the bytes applyParamData reads and writeParamData produces. There is no entry count: the
// list runs until an empty name, which `end` adds as a bare 4-byte length. An entry with an empty
// name would therefore close the list early.
CByteBuffer record(uint32_t version, const std::vector<Entry>& entries, bool end = true) {
  CWriteSeqBuffer out;
  EXPECT_EQ(test::takeMessage(writeU32(out, version)), "");
  for (const Entry& e : entries) {
    // writeString hands back an error object or null. Deleting it frees an error if there is one,
    // and deleting null does nothing.
    delete out.writeString(CString(e.name.c_str()));
    // The order brightness, contrast, opacity is part of the format; swapping two of them would
    // still give a record of the right length, with values in the wrong attributes.
    const double v[3] = {e.b, e.c, e.o};
    EXPECT_EQ(test::takeMessage(writeF64s(out, v, 3)), "");
    EXPECT_EQ(test::takeMessage(writeU32(out, e.tone)), "");
    EXPECT_EQ(test::takeMessage(writeU32(out, e.tone2)), "");
    EXPECT_EQ(test::takeMessage(writeU32(out, e.tone3)), "");
  }
  if (end) delete out.writeString(CString());
  CByteBuffer bytes;
  out.takeData(bytes);
  return bytes;
}

class CDynamicPaletteParamTest : public ::testing::Test {
protected:
  // The palettes here write their cache into a store of their own.
  CDynamicPaletteParamTest() { folders.local(); }
  void SetUp() override {
    // Registration has to come before the load, which creates objects by class names such as
    // ui:dynamic-palette.
    test::registerOnce(g_otherCreatorTable);
    test::registerEventFixtures();
    rig.poll();
    ASSERT_EQ(rig.load(kPalette), "");
    rig.poll();
    palette = rig.find<CDynamicPalette>("palette");
    ASSERT_NE(palette, nullptr);
    // Events for the listeners wait in this owner's queue until events() delivers them, so a test
    // chooses the moment at which they are counted.
    owner = test::addBridgeOwner(rig.editor.tree, "events");
    test::addListener(rig.editor.tree, "updated", owner)
        ->listenObject(CString("ui.palette"), CString("dynamic-palette-updated"), CString("poke"));
    test::addListener(rig.editor.tree, "from-param", owner)
        ->listenObject(CString("ui.palette"), CString("palette-updated-from-param"), CString("poke"));
    // An empty parameter leaves the colours unready, as before the shared
    // default record arrives: start from a sound one.
    ASSERT_EQ(palette->applyParamData(record(1, {})), nullptr);
    // Drops what the load and the first record announced, so that a test sees just the events it
    // causes itself.
    events();
  }
  // Looks a colour up as a direct child of the palette. "Child" sits below A2, so the tests check
  // it through A2 instead.
  CDynamicColor* color(const char* name) { return rig.find<CDynamicColor>((std::string("palette.") + name).c_str()); }
  // Delivers the queued events and empties the log, so each call returns what happened since the
  // one before. Calling it without using the result is how the tests discard earlier events.
  std::vector<std::string> events() {
    owner->deliver();
    return test::CallLog::take();
  }

  // Members are destroyed in reverse order, so the folders declared here outlast the rig and the
  // palettes in it, which write their cache on release. Keep this ahead of the rig.
  test::AppDataFolders folders;
  test::BindingRig rig;
  CDynamicPalette* palette = nullptr;
  test::CQueueBridgeOwner* owner = nullptr;
};

// The text is six lower-case hex digits whatever the case of the literal, with no prefix.
TEST(CDynamicPaletteParam, ToneToText) {
  EXPECT_EQ(test::text(CDynamicPalette::toneToText(0x454545)), "454545");
  EXPECT_EQ(test::text(CDynamicPalette::toneToText(0x00A0b0C0)), "a0b0c0");
  EXPECT_EQ(test::text(CDynamicPalette::toneToText(kPaletteNone)), "");
}

// Relies on the empty record applied in SetUp: it names no colour, so readiness here comes from
// the defaults, and "Fixed" gets it too although it cannot be edited.
TEST_F(CDynamicPaletteParamTest, BoundAndEveryColourReady) {
  ASSERT_NE(palette->getRegisteredUIParam(palette->getParamIndex()), nullptr);
  for (const char* name : {"A", "A2", "Bright", "Copy", "Fixed"}) EXPECT_TRUE(color(name)->isReady()) << name;
}

// Most palettes (the tool's, the other suites') name no colour list: none
// is built, and they load as before.
TEST_F(CDynamicPaletteParamTest, WithoutColourListNoneIsBuilt) {
  // Loads a second palette next to the fixture's. Reaching the complete state shows that
  // initialisation ran to its end without a color-list attribute.
  ASSERT_EQ(rig.load(R"(<ui:dynamic-palette name="plain">
  <ui:dynamic-color name="P" palette="ui.plain" gradient-size="1" tone="102030" editable-features="t"/>
</ui:dynamic-palette>)"),
            "");
  auto* plain = rig.find<CDynamicPalette>("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->getState(), uint32_t(CObject::kStateComplete));
}

// Each row: a record and what the colours hold after it.
TEST_F(CDynamicPaletteParamTest, ApplyingRecords) {
  // The rows run in order on one palette without a reset between them. That works because a record
  // also returns the colours it does not name to their defaults: "Lost" is set to 0 by one row and
  // is back at 4 in the next.
  struct Case {
    const char* what;
    CByteBuffer bytes;
    std::vector<std::pair<std::string, std::string>> expect; // "<colour>.<attribute>", text
  };
  // All values differ from A's declared 1, 0.5, 1 and 102030, so a value that was not applied
  // shows up. tone2 and tone3 are real colours here, and A.tone2 must still stay empty.
  const Entry full{"A", 5, 0.25, 0.5, 0x454545, 0x010101, 0x020202};
  std::vector<Case> cases;
  cases.push_back({"entry applied, tone2/3 ignored", record(1, {full}),
                   {{"A.brightness", "5"}, {"A.contrast", "0.25"}, {"A.opacity", "0.5"}, {"A.tone", "454545"}, {"A.tone2", ""}}});
  // A version other than 1 is not an error: the call returns null, the entry is ignored and A goes
  // back to 1 and 102030.
  cases.push_back({"version 2 gives defaults", record(2, {full}), {{"A.brightness", "1"}, {"A.tone", "102030"}}});
  // The unknown entry comes first, so A reaches 5 only if its bytes are stepped over and reading
  // goes on at the right place.
  cases.push_back({"unknown name skipped", record(1, {{"Nope", 9, 9, 9, 0, 0, 0}, full}), {{"A.brightness", "5"}}});
  // The editable features decide what is taken from an entry. A2 has "t" alone, so the tone is
  // applied while the 9 given for contrast leaves the declared 0.5.
  cases.push_back({"tone-only colour", record(1, {{"A2", 9, 9, 9, 0x0000ff, 0, 0}}), {{"A2.tone", "0000ff"}, {"A2.contrast", "0.5"}}});
  cases.push_back({"brightness-only colour", record(1, {{"Bright", 7, 9, 9, 0, 0, 0}}), {{"Bright.brightness", "7"}, {"Bright.contrast", "0.4"}, {"Bright.tone", "112233"}}});
  cases.push_back({"empty tone", record(1, {{"A", 1, 0.5, 1, kPaletteNone, kPaletteNone, kPaletteNone}}), {{"A.tone", ""}}});
  // "Copy" is not in this record. Its default is A's current value, so it ends at the 5 and 454545
  // that the same record gave A, not at its own declared 3 and aabbcc.
  cases.push_back({"copy-default-from registered", record(1, {full}),
                   {{"Copy.brightness", "5"}, {"Copy.tone", "454545"}}});
  cases.push_back({"copy-default-from not registered", record(1, {{"Lost", 0, 0, 0, 0, 0, 0}}), {{"Lost.brightness", "0"}}});
  // With nothing named, "Lost" looks for a colour "Nowhere", finds none and keeps its own 4, while
  // "Copy" takes A's default 1 in place of its declared 3.
  cases.push_back({"copy-default-from falls back to own", record(1, {}), {{"Lost.brightness", "4"}, {"Copy.brightness", "1"}}});
  // "Child" copies its parent's colour, so an entry under its name ends up in A2, whose "t" allows
  // the tone to change.
  cases.push_back({"a child name sets its parent", record(1, {{"Child", 0, 0, 0, 0x123456, 0, 0}}), {{"A2.tone", "123456"}}});
  for (Case& c : cases) {
    EXPECT_EQ(palette->applyParamData(c.bytes), nullptr) << c.what;
    for (auto& [key, value] : c.expect) {
      const size_t dot = key.find('.');
      CDynamicColor* col = color(key.substr(0, dot).c_str());
      const std::string name = key.substr(dot + 1);
      // Tones are compared as text because an empty tone has no numeric form; the other attributes
      // are compared as doubles.
      if (name == "tone" || name == "tone2") {
        EXPECT_EQ(test::text(name == "tone" ? col->getAttrString("tone") : col->getAttrString("tone2")), value)
            << c.what << " " << key;
      } else {
        const double v = name == "brightness" ? col->getAttrDouble("brightness")
                         : name == "contrast" ? col->getAttrDouble("contrast")
                                              : col->getAttrDouble("opacity");
        EXPECT_DOUBLE_EQ(v, std::stod(value)) << c.what << " " << key;
      }
    }
    EXPECT_FALSE(palette->isApplying());
    // The record is handed over directly and not through the bridged parameter, so one update is
    // announced and no from-param event follows it.
    EXPECT_EQ(events(), std::vector<std::string>{kUpdated}) << c.what;
  }
}

// Values are checked as a host state's are: a record holding a value that
// is not a number or a tone that is no colour is refused whole, naming it,
// and changes nothing; infinite and out-of-range values are clamped to the
// colour's range with a log line.
TEST_F(CDynamicPaletteParamTest, ValuesRefusedOrClamped) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  // The state before each row. Its 5, 0.25 and 0.5 are what the refused rows expect to find
  // unchanged.
  const Entry sound{"A", 5, 0.25, 0.5, 0x454545, 0, 0};
  // Accepted ranges are -25 to 25 for brightness and 0 to 1 for contrast and opacity, both ends
  // included: the last row sits on the edges and logs nothing. Tones may go up to ffffff, so
  // 01000000 is the first value refused. NaN is refused while infinities are clamped, since an
  // infinity still has a nearest end of the range.
  const struct {
    const char* what;
    std::vector<Entry> entries;
    const char* refusal; // "" when taken
    double brightness, contrast, opacity;
    std::vector<std::string> log;
  } cases[] = {
      {"a brightness that is no number", {{"Bright", 1, 0, 0, 0, 0, 0}, {"A", nan, 0.5, 1, 0x102030, 0, 0}},
       "The brightness of colour 'A' is not a number.", 5, 0.25, 0.5, {}},
      {"an opacity that is no number, unknown colour", {{"Nope", 0, 0, nan, 0, 0, 0}},
       "The opacity of colour 'Nope' is not a number.", 5, 0.25, 0.5, {}},
      {"a tone that is no colour", {{"A", 1, 0.5, 1, 0x01000000, 0, 0}},
       "Tone 01000000 of colour 'A' is not a colour.", 5, 0.25, 0.5, {}},
      {"infinities", {{"A", inf, -inf, inf, 0x102030, 0, 0}}, "", 25, 0, 1,
       {"The brightness inf of colour 'A' is out of range; clamped to 25.",
        "The contrast -inf of colour 'A' is out of range; clamped to 0.",
        "The opacity inf of colour 'A' is out of range; clamped to 1."}},
      {"out of range", {{"A", -1e300, 2, -0.5, 0x102030, 0, 0}}, "", -25, 1, 0,
       {"The brightness -1e+300 of colour 'A' is out of range; clamped to -25.",
        "The contrast 2 of colour 'A' is out of range; clamped to 1.",
        "The opacity -0.5 of colour 'A' is out of range; clamped to 0."}},
      {"the range's edges", {{"A", 25, 0, 1, 0x102030, 0, 0}}, "", 25, 0, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Applied again for each row, because the clamping rows leave A at the ends of its ranges.
    ASSERT_EQ(palette->applyParamData(record(1, {sound})), nullptr);
    events();
    // Capture starts after the sound record, so the clamp lines collected below belong to this
    // row.
    test::ConsoleCapture log;
    EXPECT_EQ(test::takeMessage(palette->applyParamData(record(1, c.entries))), c.refusal);
    EXPECT_DOUBLE_EQ(color("A")->getAttrDouble("brightness"), c.brightness);
    EXPECT_DOUBLE_EQ(color("A")->getAttrDouble("contrast"), c.contrast);
    EXPECT_DOUBLE_EQ(color("A")->getAttrDouble("opacity"), c.opacity);
    // A refused record leaves even the colours it did not name alone.
    if (*c.refusal) {
      // In the first row a valid entry for "Bright" comes before the bad one for A. Finding 2 and
      // not 1 shows that the values are checked for the whole record before the first colour is
      // touched.
      EXPECT_DOUBLE_EQ(color("Bright")->getAttrDouble("brightness"), 2);
      EXPECT_EQ(test::text(color("A")->getAttrString("tone")), "454545");
    }
    EXPECT_EQ(events(), *c.refusal ? std::vector<std::string>{} : std::vector<std::string>{kUpdated});
    std::vector<std::string> clamps;
    // Cuts a console line down to the message: from "The " up to the " // " that introduces the
    // object's name.
    for (const std::string& line : log.lines())
      if (line.find("clamped") != std::string::npos)
        clamps.push_back(line.substr(line.find("The "), line.find(" // ") - line.find("The ")));
    EXPECT_EQ(clamps, c.log);
    EXPECT_FALSE(palette->isApplying());
  }
}

// A palette that never applied a record takes its defaults from a refused
// one: every colour ends ready.
TEST_F(CDynamicPaletteParamTest, ARefusedFirstRecordGivesTheDefaults) {
  // This palette has no bridged parameter, so no record reaches it until the test passes one in.
  // That is what makes the refused record its first.
  ASSERT_EQ(rig.load(R"(<ui:dynamic-palette name="plain">
  <ui:dynamic-color name="P" palette="ui.plain" gradient-size="1" tone="102030" brightness="1" editable-features="bt"/>
</ui:dynamic-palette>)"),
            "");
  auto* plain = rig.find<CDynamicPalette>("plain");
  ASSERT_NE(plain, nullptr);
  auto* p = rig.find<CDynamicColor>("plain.P");
  ASSERT_FALSE(p->isReady());
  EXPECT_EQ(test::takeMessage(plain->applyParamData(record(1, {{"P", std::nan(""), 0, 0, 0x0000ff, 0, 0}}))),
            "The brightness of colour 'P' is not a number.");
  EXPECT_TRUE(p->isReady());
  EXPECT_FALSE(plain->isApplying());
  // The tone in the refused entry was valid and "P" may change its tone, yet the declared 102030
  // stands: a refusal drops the good values along with the bad one.
  EXPECT_EQ(test::text(p->getAttrString("tone")), "102030");
  EXPECT_DOUBLE_EQ(p->getAttrDouble("brightness"), 1);
}

TEST_F(CDynamicPaletteParamTest, EmptyItemChangesNothing) {
  // Moves A away from its default brightness of 1, so that a fall back to the defaults would be
  // noticed.
  ASSERT_EQ(palette->applyParamData(record(1, {{"A", 5, 0.25, 0.5, 0x454545, 0, 0}})), nullptr);
  events();
  rig.find<CUIParam>("palette.ui-param-palette")->setDataComponent(0, 0, CByteBuffer());
  rig.poll();
  // The empty item: nothing applied, only the change told (locally and as
  // the audio side's echo).
  EXPECT_DOUBLE_EQ(color("A")->getAttrDouble("brightness"), 5);
  EXPECT_EQ(events(), (std::vector<std::string>{kFromParam, kFromParam}));
}

TEST_F(CDynamicPaletteParamTest, PublishedRecordListsEditableColoursInKeyOrder) {
  CByteBuffer bytes;
  ASSERT_EQ(palette->writeParamData(bytes), nullptr);
  // Names are sorted and "Fixed" is absent, since 'e' does not make it editable. "Child" appears
  // with the values of A2, its editable parent. "Copy" is listed with A's 1, 0.5 and 102030, and
  // attributes a colour does not declare, such as the contrast of "Lost", are written as 0.
  const CByteBuffer expected = record(1, {{"A", 1, 0.5, 1, 0x102030, kPaletteNone, kPaletteNone},
                                          {"A2", 0, 0.5, 1, 0x405060, kPaletteNone, kPaletteNone},
                                          {"Bright", 2, 0.4, 0.9, 0x112233, kPaletteNone, kPaletteNone},
                                          {"Child", 0, 0.5, 1, 0x405060, kPaletteNone, kPaletteNone},
                                          {"Copy", 1, 0.5, 1, 0x102030, kPaletteNone, kPaletteNone},
                                          {"Lost", 4, 0, 0, 0xaabbcc, kPaletteNone, kPaletteNone}});
  // The sizes are compared with an ASSERT so that a missing or extra entry stops the test before
  // the long byte comparison.
  ASSERT_EQ(bytes.getSize(), expected.getSize());
  EXPECT_EQ(std::vector<uint8_t>(bytes.getData(), bytes.getData() + bytes.getSize()),
            std::vector<uint8_t>(expected.getData(), expected.getData() + expected.getSize()));
}

TEST_F(CDynamicPaletteParamTest, ChangeIsOneUndoEntryAndUndoBringsItBack) {
  CParamInterfaceClient* client = rig.editor.paramClient;
  // A baseline entry of its own: the palette's edits merge into the newest
  // entry when that is one of its own too.
  CByteBuffer baseline;
  ASSERT_EQ(palette->writeParamData(baseline), nullptr);
  auto* param = rig.find<CUIParam>("palette.ui-param-palette");
  // The begin and end calls bracket the write as one edit, giving the history a newest entry that
  // is not the palette's own.
  param->beginEdit();
  param->setDataComponent(0, 0, baseline);
  param->endEdit();
  rig.poll();
  events();
  // Both numbers are read after the poll, once the baseline has settled. The position is also
  // where the undo further down returns to.
  const int32_t before = client->getUndoNames().count;
  const int32_t position = client->getUndoPosition();
  ASSERT_EQ(color("A")->setAttrString("tone", CString("ff0000"), 1), nullptr);
  rig.poll();
  EXPECT_EQ(client->getUndoNames().count, before + 1);
  EXPECT_EQ(client->getUndoPosition(), position + 1);
  // The change announced; the parameter's echo applies the same record.
  const std::vector<std::string> told = events();
  ASSERT_FALSE(told.empty());
  // Only the first event is pinned down; how many echoes follow is left open.
  EXPECT_EQ(told.front(), kUpdated);
  client->sendSetUndoHistoryPos(position);
  rig.poll();
  EXPECT_EQ(test::text(color("A")->getAttrString("tone")), "102030");
  // Undo arrives through the parameter, so the record is applied first and announced as an update,
  // and then the from-param event tells where it came from.
  EXPECT_EQ(events(), (std::vector<std::string>{kUpdated, kFromParam}));
}

TEST_F(CDynamicPaletteParamTest, ChangeBeforeFullInitialisationIsIgnored) {
  CUIParamUpdate update;
  update.index = palette->getParamIndex();
  CDynamicPalette* fresh = palette;
  // A palette that is complete applies; the state check is what keeps a
  // half-made palette out.
  EXPECT_EQ(fresh->getState(), uint32_t(CObject::kStateComplete));
  CObject* object = nullptr;
  // Adds the palette by hand and calls init() alone, which stops short of the complete state that
  // a loaded tree reaches.
  ASSERT_EQ(rig.ui()->addChild(&object, CString("ui:dynamic-palette"), CString("early"), 0), nullptr);
  auto* early = dynamic_cast<CDynamicPalette*>(object);
  ASSERT_EQ(early->init(), nullptr);
  EXPECT_EQ(early->onUIParamUpdate(update), nullptr);
  EXPECT_TRUE(events().empty());
}

// A record cut after any byte: the error comes back, yet every colour is
// ready, the palette no longer applying, and the next change is published.
TEST_F(CDynamicPaletteParamTest, CutRecordsLeaveThePaletteWorking) {
  const CByteBuffer whole = record(1, {{"A", 5, 0.25, 0.5, 0x454545, 0, 0}, {"Bright", 7, 0, 0, 0, 0, 0}}, true);
  CParamInterfaceClient* client = rig.editor.paramClient;
  // The whole record is 95 bytes: 4 for the version, 41 for "A", 46 for "Bright" and 4 for the
  // closing empty name. The loop covers cuts 1 to 90, and thus stays out of the closing name.
  for (uint32_t cut = 1; cut + 4 < whole.getSize(); ++cut) {
    // The version alone, or up to the end of an entry: no bytes left, a
    // sound record.
    if (cut == 4 || cut == 4 + 5 + 24 + 12) continue;
    CByteBuffer bytes;
    bytes.allocate(cut);
    std::memcpy(bytes.getData(), whole.getData(), cut);
    CError* e = palette->applyParamData(bytes);
    // A cut inside an entry must come back as an error object, which the test owns and deletes.
    EXPECT_NE(e, nullptr) << cut;
    delete e;
    EXPECT_FALSE(palette->isApplying()) << cut;
    for (const char* name : {"A", "Bright", "Copy", "Fixed"}) EXPECT_TRUE(color(name)->isReady()) << name << cut;
    // Unlike a record refused for one of its values, a cut record still announces an update.
    EXPECT_EQ(events(), std::vector<std::string>{kUpdated}) << cut;
  }
  rig.poll();
  // Counted after the poll, so that work left over from the loop is not mistaken for the entry the
  // next change adds.
  const int32_t before = client->getUndoNames().count;
  ASSERT_EQ(color("A")->setAttrString("tone", CString("00ff00"), 1), nullptr);
  rig.poll();
  EXPECT_EQ(client->getUndoNames().count, before + 1);
}

// A row is the colour's icon, its title, then a semicolon and the object name; without a title the
// part before the semicolon stays empty. "Child" and "Fixed" get no row. A plain object becomes a
// heading if it has a title, as "group" does, and is left out if it has none.
TEST_F(CDynamicPaletteParamTest, ColourList) {
  CValueList* list = rig.find<CValueList>("colors");
  CStringArray items;
  palette->collectListItems(items);
  std::vector<std::string> texts;
  for (const CString* s : items) texts.push_back(test::text(*s));
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "[IMG=is.button#Color:A] Alpha;A",
                       "[IMG=is.button#Color:A2] Alpha two;A2",
                       "[IMG=is.button#Color:Bright] ;Bright",
                       "[IMG=is.button#Color:Copy] ;Copy",
                       "[IMG=is.button#Color:Lost] ;Lost",
                       "[N/A][IMG=is.button#Color:Invisible] [B]Group[/B][IMG=is.button#IconCMD:Invisible]",
                   }));
  ASSERT_NE(list, nullptr);
}

} // namespace
} // namespace zel
