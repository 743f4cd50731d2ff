// The product's parameter set in the shared data: its converters, every
// definition with what the definition rules make of it, the texts the
// defaults give, and the shared storages, filter, renames and allocations.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioParamSharedStorage.h"
#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Audio/Filters/CAudioParamFilterBypassGroupSoloDef.h"
#include "Core/Application.h"
#include "Core/CApplication.h"
#include "ProductCreatorTables.h"
#include "ProductResourceTables.h"
#include "Support/AudioDataSet.h"
#include "Support/AudioParamInfoText.h"
#include "Support/ConsoleCapture.h"
#include "Support/FolderOverrides.h"
#include "Support/FreshProcess.h"
#include "Support/TempDir.h"

namespace zel {
namespace {

using test::text;

// Start-up as the plug-in runs it: the product's creator and resource
// tables, the stores, then the embedded shared data. The log holds the
// greetings, the load time and notes on tags that make plain objects, and
// no error.
void checkStartUpLogsNoError() {
  // The capture opens before start-up and is read after shut-down, so both greetings fall inside
  // it. The expected list at the end relies on this.
  test::ConsoleCapture console;
  test::TempDir tmp;
  // Preferences go below the temporary directory, so the run neither reads nor changes a user's
  // own. Locals are destroyed in reverse order, so the override ends before `tmp` does.
  test::FolderOverrides folders(std::nullopt, tmp / "prefs/");
  // Both tables must be in place before processStartUp(), which builds the shared tree from them.
  useProductCreatorTables();
  useProductResourceTables();
  processStartUp();
  // A failed ASSERT returns from this void function, so the lookups below don't dereference a null
  // root.
  ASSERT_NE(g_sharedRoot, nullptr);
  EXPECT_FALSE(g_sharedRootBroken);
  // One definition and one shared storage are taken as samples of the tree. The cast gives null
  // both when the path is missing and when the object there has another class, so one check covers
  // the resource and its creator.
  EXPECT_NE(dynamic_cast<CAudioParamDef*>(g_sharedRoot->findObject(CString("audio.modMain.modQXRMod.xo-freq"))), nullptr);
  EXPECT_NE(dynamic_cast<CAudioParamSharedStorage*>(
                g_sharedRoot->findObject(CString("audio.modMain.uicolor-params.shared-palette"))),
            nullptr);
  // Shut-down comes before the lines are gathered, because the last expected line is logged by it.
  processShutDown();
  std::vector<std::string> lines;
  // rfind() with position 0 matches at the start of the line alone, so a line that merely mentions
  // one of these texts further on is kept. What is left must equal the two greetings exactly, and
  // an extra line of whatever wording fails the test.
  for (const std::string& line : console.lines())
    if (line.rfind("Creating CObject ", 0) != 0 && line.rfind("loadXMLData ", 0) != 0) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"Initializing application...", "Finalizing application..."}));
}

// The checked function fills process-wide state, such as the creator tables and g_sharedRoot, so
// it gets a process of its own. GoogleTest runs suites whose names end in "DeathTest" ahead of the
// others.
TEST(ProductParamSetDeathTest, StartUpLoadsTheSharedDataWithoutError) { RUN_IN_FRESH_PROCESS(checkStartUpLogsNoError()); }

// GoogleTest builds a new fixture for each test, so the tests don't share a data set and may run
// in any order.
class ProductParamSet : public testing::Test {
protected:
  // Looks a definition up by its path below "audio.", so "modMain.bypass-enable" finds
  // "audio.modMain.bypass-enable". An unknown path is recorded as a failure and gives the empty
  // description, so a loop over many paths goes on and reports them all. ASSERT can't be used
  // here, as it needs a function returning void.
  const CAudioParamInfo& info(const std::string& path) {
    auto* def = data.find<CAudioParamDef>(("audio." + path).c_str());
    if (!def) ADD_FAILURE() << "no definition " << path;
    return def ? def->getInfo() : empty;
  }

  test::ProductSharedData data;
  // Returned by info() for an unknown path. It is a member because the returned reference must
  // outlive the call.
  CAudioParamInfo empty;
};

// A class test as a plain function, so that its address for a given class can stand in a table. A
// null object gives false.
template <class T>
bool isA(CObject* object) {
  return dynamic_cast<T*>(object) != nullptr;
}

TEST_F(ProductParamSet, Converters) {
  struct Case {
    const char* name;
    bool (*isClass)(CObject*);
    const char* label;
    bool discrete;
  };
  // The rows stand in the order of the folder's children, since row i is compared with child i. A
  // converter added to the shared data needs its row at the same place.
  const Case cases[] = {
      {"gain", &isA<CAudioParamConverterGain>, "dB", false},
      {"freq", &isA<CAudioParamConverterFreq>, "Hz", false},
      {"bw", &isA<CAudioParamConverterBW>, "Oct", false},
      {"text", &isA<CAudioParamConverterText>, "", true},
      {"real", &isA<CAudioParamConverterReal>, "", false},
      {"percent", &isA<CAudioParamConverterPercent>, "%", false},
      {"time", &isA<CAudioParamConverterTime>, "ms", false},
      {"time-sec", &isA<CAudioParamConverterTime>, "s", false},
      {"enum", &isA<CAudioParamConverterEnum>, "", true},
      {"enum-enable", &isA<CAudioParamConverterEnum>, "", true},
      {"enum-slope", &isA<CAudioParamConverterEnum>, "dB/oct", true},
  };
  auto* folder = data.root()->findObject(CString("audio.paramcvt"));
  ASSERT_NE(folder, nullptr);
  // Equal counts keep the index below in range for both lists, and they also catch a converter
  // that has no row here.
  ASSERT_EQ(folder->getChildren().count, int32_t(std::size(cases)));
  for (int32_t i = 0; i < int32_t(std::size(cases)); ++i) {
    const Case& c = cases[i];
    CObject* object = folder->getChildren()[i];
    EXPECT_EQ(text(object->getAttrString("full-name")), std::string("audio.paramcvt.") + c.name);
    auto* converter = dynamic_cast<CAudioParamConverter*>(object);
    // A fatal check, because the lines after it call through the pointer.
    ASSERT_NE(converter, nullptr) << c.name;
    EXPECT_TRUE(c.isClass(object)) << c.name;
    EXPECT_EQ(text(converter->getLabel()), c.label) << c.name;
    EXPECT_EQ(converter->isDiscrete(), c.discrete) << c.name;
  }
  // Seconds as they are, with two decimals below ten units.
  auto* seconds = data.find<CAudioParamConverter>("audio.paramcvt.time-sec");
  ASSERT_NE(seconds, nullptr);
  // The description is that of a parameter whose own converter is "time", which would show 0.75 as
  // "750" in milliseconds. The converter under test decides the unit, so here the same value reads
  // "0.75".
  EXPECT_EQ(text(seconds->valueToText(info("modMain.meter-releasetime"), 0, nullptr, 0, 0.75)), "0.75");
  // The switch converter reads true and false.
  bool ok = false;
  // The blanks around the word and its capitals must not matter. `ok` starts as false, so finding
  // it true shows that the converter set it.
  EXPECT_EQ(info("modMain.bypass-enable").getConverter(0)->textToValue(info("modMain.bypass-enable"), 0,
                                                                         CString(" TRUE "), &ok),
            1.0);
  EXPECT_TRUE(ok);
}

// Every definition as the definition rules read it: path, flags (G single
// group, E single element, g global, s storable, p persistent), visual name,
// converter, plain range, states and plain defaults.
const char* const kDefinitions[] = {
    "modMain.group-solo-bypass size=1 type=0 flags=GEg-- visual= registry= cvt=shared::audio.paramcvt.enum-enable range=0..1 states= switches= defaults=0",
    "modMain.bypass-enable size=1 type=0 flags=GEg-p visual=Bypass registry= cvt=shared::audio.paramcvt.enum-enable range=0..1 states= switches= defaults=0",
    "modMain.modQXRMod.xo-freq size=1 type=0 flags=G-gs- visual=Crossover frequency registry= cvt=shared::audio.paramcvt.freq range=20..300 states= switches= defaults=100",
    "modMain.modQXRMod.xo-type size=1 type=0 flags=GEgs- visual=Crossover steepness registry= cvt=shared::audio.paramcvt.enum-slope range=0..6 states=-6/-6,-12/-12,-24/-24,-36/-36,-48/-48,-60/-60,-72/-72 switches= defaults=1",
    "modMain.modQXRMod.mix-gain size=1 type=0 flags=G-gs- visual=Mix Gain registry= cvt=shared::audio.paramcvt.gain range=0.0630957344480193..15.8489319246111 states= switches= defaults=0.316227766016838",
    "modMain.modQXRMod.lfe-gain size=1 type=0 flags=G-gs- visual=LFE Gain registry= cvt=shared::audio.paramcvt.gain range=0.0630957344480193..15.8489319246111 states= switches= defaults=1",
    "modMain.modQXRMod.lf-gain size=1 type=0 flags=G-gs- visual=LF Gain registry= cvt=shared::audio.paramcvt.gain range=0.0630957344480193..1 states= switches= defaults=1",
    "modMain.modQXRMod.chn-mode size=1 type=0 flags=G-gs- visual=Channel management mode registry= cvt=shared::audio.paramcvt.enum range=-1..4 states=Def/Def,Move/Move,Mix/Mix,Mute/Mute,Bypass/Bypass,Mon/Mon switches= defaults=-1",
    "modMain.modQXRMod.def-chn-mode size=1 type=0 flags=G-gs- visual=Default management mode registry= cvt=shared::audio.paramcvt.enum range=0..4 states=Move/Move,Mix/Mix,Mute/Mute,Bypass/Bypass,Mon/Mon switches= defaults=0",
    "modMain.modQXRMod.lfe-chn-index size=1 type=0 flags=G-gs- visual=LFE channel index registry= cvt=shared::audio.paramcvt.enum range=0..7 states=1/1,2/2,3/3,4/4,5/5,6/6,7/7,8/8 switches= defaults=3",
    "modMain.modQXRMod.lfe-highs-mute size=1 type=0 flags=G-gs- visual=Mute highs in LFE registry= cvt=shared::audio.paramcvt.enum-enable range=0..1 states= switches= defaults=0",
    "modMain.modQXRMod.modLP.index size=1 type=0 flags=----- visual= registry= cvt=shared::audio.paramcvt.enum range=0..5 states=Off/Off,Peaking/Peaking,Lo-shelf/Lo-shlf,Hi-shelf/Hi-shlf,Lo-pass/Lo-pass,Hi-pass/Hi-pass switches= defaults=0",
    "modMain.modQXRMod.modLP.freq size=1 type=0 flags=----- visual= registry= cvt=shared::audio.paramcvt.freq range=20..21000 states= switches= defaults=1000",
    "modMain.modQXRMod.modLP.gain size=1 type=0 flags=----- visual= registry= cvt=shared::audio.paramcvt.gain range=0.00398107170553497..251.188643150958 states= switches= defaults=1",
    "modMain.modQXRMod.modLP.bw size=1 type=0 flags=----- visual= registry= cvt=shared::audio.paramcvt.bw range=0.01..7 states= switches= defaults=1",
    "modMain.modQXRMod.modHP.index size=1 type=0 flags=----- visual= registry= cvt=shared::audio.paramcvt.enum range=0..5 states=Off/Off,Peaking/Peaking,Lo-shelf/Lo-shlf,Hi-shelf/Hi-shlf,Lo-pass/Lo-pass,Hi-pass/Hi-pass switches= defaults=0",
    "modMain.modQXRMod.modHP.freq size=1 type=0 flags=----- visual= registry= cvt=shared::audio.paramcvt.freq range=20..21000 states= switches= defaults=1000",
    "modMain.modQXRMod.modHP.gain size=1 type=0 flags=----- visual= registry= cvt=shared::audio.paramcvt.gain range=0.00398107170553497..251.188643150958 states= switches= defaults=1",
    "modMain.modQXRMod.modHP.bw size=1 type=0 flags=----- visual= registry= cvt=shared::audio.paramcvt.bw range=0.01..7 states= switches= defaults=1",
    "modMain.modQXRMod.modQXR.mix-gain size=1 type=0 flags=G---- visual= registry= cvt=shared::audio.paramcvt.gain range=0.0630957344480193..15.8489319246111 states= switches= defaults=1",
    "modMain.modQXRMod.modQXR.lfe-gain size=1 type=0 flags=G---- visual= registry= cvt=shared::audio.paramcvt.gain range=0.0630957344480193..15.8489319246111 states= switches= defaults=1",
    "modMain.modQXRMod.modQXR.lf-gain size=1 type=0 flags=G---- visual= registry= cvt=shared::audio.paramcvt.gain range=0.0630957344480193..1 states= switches= defaults=1",
    "modMain.modQXRMod.modQXR.chn-mode size=1 type=0 flags=G---- visual= registry= cvt=shared::audio.paramcvt.enum range=-1..4 states=Def/Def,Move/Move,Mix/Mix,Mute/Mute,Bypass/Bypass,Mon/Mon switches= defaults=-1",
    "modMain.modQXRMod.modQXR.def-chn-mode size=1 type=0 flags=G---- visual= registry= cvt=shared::audio.paramcvt.enum range=0..4 states=Move/Move,Mix/Mix,Mute/Mute,Bypass/Bypass,Mon/Mon switches= defaults=0",
    "modMain.modQXRMod.modQXR.lfe-chn-index size=1 type=0 flags=G---- visual= registry= cvt=shared::audio.paramcvt.enum range=0..7 states=1/1,2/2,3/3,4/4,5/5,6/6,7/7,8/8 switches= defaults=5",
    "modMain.modQXRMod.modQXR.lfe-highs-mute size=1 type=0 flags=G---- visual= registry= cvt=shared::audio.paramcvt.enum-enable range=0..1 states= switches= defaults=0",
    "modMain.modGroupSolo.enable size=1 type=0 flags=----- visual= registry= cvt=shared::audio.paramcvt.enum-enable range=0..1 states= switches= defaults=0",
    "modMain.modGroupSolo.group-solo size=1 type=0 flags=----- visual= registry= cvt=shared::audio.paramcvt.enum-enable range=0..1 states= switches= defaults=0",
    "modMain.modBypass.enable size=1 type=0 flags=----- visual= registry= cvt=shared::audio.paramcvt.enum-enable range=0..1 states= switches= defaults=0",
    "modMain.modBypass.group-solo size=1 type=0 flags=----- visual= registry= cvt=shared::audio.paramcvt.enum-enable range=0..1 states= switches= defaults=0",
    "modMain.channel-counts size=1 type=0 flags=-Eg-- visual= registry= cvt=shared::audio.paramcvt.enum range=0..256 states= switches= defaults=2",
    "modMain.instance-name size=1 type=1 flags=G-g-p visual=Instance name registry= cvt=shared::audio.paramcvt.text range=0..8388608 states= switches= defaults=\"\"",
    "modMain.ab-state size=1 type=0 flags=GEg-- visual= registry= cvt=shared::audio.paramcvt.enum range=0..1 states= switches= defaults=0",
    "modMain.preset-name size=1 type=1 flags=GEgs- visual=Preset name registry= cvt=shared::audio.paramcvt.text range=0..8388608 states= switches= defaults=\"Default\"",
    "modMain.host-track-name size=1 type=1 flags=GEg-- visual= registry= cvt=shared::audio.paramcvt.text range=0..8388608 states= switches= defaults=\"\"",
    "modMain.host-oversampling-mode size=1 type=0 flags=GEg-- visual= registry= cvt=shared::audio.paramcvt.enum range=-3..3 states= switches= defaults=0",
    "modMain.host-offline size=1 type=0 flags=GEg-- visual= registry= cvt=shared::audio.paramcvt.enum-enable range=0..1 states= switches= defaults=0",
    "modMain.host-latency-change size=1 type=0 flags=GEg-- visual= registry= cvt=shared::audio.paramcvt.enum-enable range=0..1 states= switches= defaults=0",
    "modMain.meter-rmstime size=1 type=0 flags=GEg-- visual=Meter integration time registry= cvt=shared::audio.paramcvt.time range=0.001..1 states= switches= defaults=0.002",
    "modMain.meter-releasetime size=1 type=0 flags=GEg-- visual=Meter release time registry= cvt=shared::audio.paramcvt.time range=0..5 states= switches= defaults=0.75",
    "modMain.meter-peaktime size=1 type=0 flags=GEg-- visual=Meter peak time registry= cvt=shared::audio.paramcvt.time range=0.1..10 states= switches= defaults=1",
    "modMain.groupsel size=1 type=0 flags=GEg-p visual= registry= cvt=shared::audio.paramcvt.enum range=0..7 states= switches= defaults=0",
    "modMain.main-window-size size=1 type=0 flags=G-g-- visual= registry= cvt=shared::audio.paramcvt.real range=10..8192 states= switches= defaults=620,168",
    "modMain.uicolor-params.mode-name size=1 type=1 flags=GEg-- visual= registry= cvt=shared::audio.paramcvt.text range=0..8388608 states= switches= defaults=\"Default\"",
    // A raw default is one empty byte array.
    "modMain.uicolor-params.palette size=1 type=2 flags=GEg-- visual=Palette registry= cvt=shared::audio.paramcvt.real range=0..8388608 states= switches= defaults=\"\"",
    "param-enable-viz size=1 type=0 flags=GEg-- visual= registry= cvt=shared::audio.paramcvt.enum-enable range=0..1 states= switches= defaults=0",
};

// Walks the whole tree below `object`, going on below definitions too, and gathers the paths as
// kDefinitions writes them. The 6 characters cut off are "audio.", so "audio.param-enable-viz"
// becomes "param-enable-viz". The start has to be the "audio" folder or something below it, or the
// cut would take the wrong characters.
void collectDefinitions(CObject* object, std::set<std::string>& paths) {
  if (dynamic_cast<CAudioParamDef*>(object)) paths.insert(text(object->getAttrString("full-name")).substr(6));
  for (CObject* child : object->getChildren()) collectDefinitions(child, paths);
}

TEST_F(ProductParamSet, EveryDefinition) {
  // Collects the paths of the table for the comparison in the other direction further down.
  std::set<std::string> listed;
  for (const std::string line : kDefinitions) {
    // The path ends at the first blank. Visual names such as "Crossover frequency" hold blanks as
    // well, but they come later in the line.
    const std::string path = line.substr(0, line.find(' '));
    listed.insert(path);
    // The whole description is compared as one text, so a change to a flag, range, state or
    // default shows up as a differing line. Numbers have to be written just as describeInfo()
    // prints them.
    EXPECT_EQ(test::describeInfo(info(path)), "audio." + line);
  }
  // Nothing declared beyond the list.
  std::set<std::string> declared;
  collectDefinitions(data.root()->findObject(CString("audio")), declared);
  // The loop above finds entries that are listed but not declared; this comparison finds those
  // declared but not listed. A new parameter in the shared data therefore fails here until it has
  // a line in kDefinitions.
  EXPECT_EQ(declared, listed);
  // The raw default is a byte array, and it is empty.
  const CAudioParamStorage& palette = info("modMain.uicolor-params.palette").getDefaults();
  // For a raw parameter the stored number is not the value itself but the index of its byte array
  // in `data`, hence the cast to an integer.
  EXPECT_EQ(palette.data.getRaw(int32_t(palette.getValue(0, 0, 0))).getSize(), 0u);
}

TEST_F(ProductParamSet, TextsFromTheDefinitionDefaults) {
  // NaN marks a row that takes its value from the definition. No row needs NaN as a real value,
  // whereas 0 and -1 are both in use. NaN doesn't compare equal to itself, so the loop has to ask
  // std::isnan().
  const double kDefault = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* path;
    uint32_t mode;
    double value; // kDefault: the definition's first default
    const char* text;
  };
  // Some rows worked out: the mix gain's factor 0.3162 is 20 * log10(0.3162) = -10.0 dB; the LFE
  // index 3 counts from 0 and reads "4"; 0.002 s reads "2.00" in milliseconds. The states of
  // "chn-mode" count from its minimum -1, so -1 is "Def" and 4 is "Mon". In mode 1 "Peaking"
  // becomes "Pea", while "Lo-shelf" and "Lo-pass" both become "Lo-".
  const Case cases[] = {
      // A fresh instance.
      {"modMain.modQXRMod.xo-freq", 0, kDefault, "100"},
      {"modMain.modQXRMod.xo-type", 0, kDefault, "-12"},
      {"modMain.modQXRMod.mix-gain", 0, kDefault, "-10.0"},
      {"modMain.modQXRMod.lfe-gain", 0, kDefault, "0.0"},
      {"modMain.modQXRMod.lf-gain", 0, kDefault, "0.0"},
      {"modMain.modQXRMod.chn-mode", 0, kDefault, "Def"},
      {"modMain.modQXRMod.def-chn-mode", 0, kDefault, "Move"},
      {"modMain.modQXRMod.lfe-chn-index", 0, kDefault, "4"},
      {"modMain.modQXRMod.lfe-highs-mute", 0, kDefault, "Off"},
      {"modMain.meter-releasetime", 0, kDefault, "750"},
      {"modMain.meter-rmstime", 0, kDefault, "2.00"},
      {"modMain.main-window-size", 0, kDefault, "620.00"},
      // The module's own defaults, which the renames replace.
      {"modMain.modQXRMod.modQXR.mix-gain", 0, kDefault, "0.0"},
      {"modMain.modQXRMod.modQXR.lfe-chn-index", 0, kDefault, "6"},
      // Compact text.
      {"modMain.modQXRMod.chn-mode", 1, -1, "Def"},
      {"modMain.modQXRMod.chn-mode", 1, 0, "Mov"},
      {"modMain.modQXRMod.chn-mode", 1, 1, "Mix"},
      {"modMain.modQXRMod.chn-mode", 1, 2, "Mut"},
      {"modMain.modQXRMod.chn-mode", 1, 3, "Byp"},
      {"modMain.modQXRMod.chn-mode", 1, 4, "Mon"},
      {"modMain.modQXRMod.xo-type", 1, 0, "-6"},
      {"modMain.modQXRMod.xo-type", 1, 1, "-12"},
      {"modMain.modQXRMod.xo-type", 1, 2, "-24"},
      {"modMain.modQXRMod.xo-type", 1, 3, "-36"},
      {"modMain.modQXRMod.xo-type", 1, 4, "-48"},
      {"modMain.modQXRMod.xo-type", 1, 5, "-60"},
      {"modMain.modQXRMod.xo-type", 1, 6, "-72"},
      {"modMain.modQXRMod.lfe-highs-mute", 1, 0, "Off"},
      {"modMain.modQXRMod.modLP.index", 1, 0, "Off"},
      {"modMain.modQXRMod.modLP.index", 1, 1, "Pea"},
      {"modMain.modQXRMod.modLP.index", 1, 2, "Lo-"},
      {"modMain.modQXRMod.modHP.index", 1, 3, "Hi-"},
      {"modMain.modQXRMod.modHP.index", 1, 4, "Lo-"},
      {"modMain.modQXRMod.modHP.index", 1, 5, "Hi-"},
      // A stored channel mode beyond the last state.
      {"modMain.modQXRMod.chn-mode", 0, 5, "Reserve"},
      {"modMain.modQXRMod.chn-mode", 1, 5, "Rsv"},
  };
  for (const Case& c : cases) {
    const CAudioParamInfo& i = info(c.path);
    const CAudioParamStorage& defaults = i.getDefaults();
    // With more than one default the first is taken: the window size 620,168 is tested by its
    // width, "620.00".
    const double value = std::isnan(c.value) ? defaults.getValue(0, 0, 0) : c.value;
    // Stops the test at a path without a converter, since the next line calls through it.
    ASSERT_NE(i.getConverter(0), nullptr) << c.path;
    EXPECT_EQ(text(i.getConverter(0)->valueToText(i, 0, &defaults.data, c.mode, value)), c.text)
        << c.path << " mode " << c.mode << " value " << value;
  }
  // The default is kept in seconds; the "750" in the table above is this value after the converter
  // turned it into milliseconds.
  EXPECT_EQ(info("modMain.meter-releasetime").getDefaults().getValue(0, 0, 0), 0.75);
  // "lf-gain" stops at the factor 1 whatever asks for more.
  const CAudioParamInfo& lf = info("modMain.modQXRMod.lf-gain");
  const CAudioParamConverter* gain = lf.getConverter(0);
  // 6 dB would be the factor 10^(6/20), about 1.995, and the range ends at 1, so the text is held
  // to 1. The null pointer shows that a caller may leave out the success flag.
  EXPECT_EQ(gain->textToValue(lf, 0, CString("6"), nullptr), 1.0);
  // The upper end of the normalized range maps to the definition's maximum, here the factor 1 and
  // not the 15.85 (24 dB) of the other two gains.
  EXPECT_EQ(gain->normalizedToPlain(lf, 0, 1.0), 1.0);
  // The same limit seen from the display side: 6 dB lies above the top of the range, 0 dB, so the
  // position stays at 1.
  EXPECT_EQ(gain->displayToNormalized(lf, 0, 6.0), 1.0);
}

TEST_F(ProductParamSet, SharedStoragesFilterRenamesAndAllocations) {
  struct Storage {
    const char* path;
    const char* param;
    const char* dataName;
  };
  // The name under which a value is stored differs from the parameter's: "meter-rmstime" is kept
  // as "integration-time". Both columns are checked, since changing a stored name would lose touch
  // with values saved under the old one.
  const Storage storages[] = {
      {"modMain.uicolor-params.shared-mode-name", "mode-name", "uicolor-name"},
      {"modMain.uicolor-params.shared-palette", "palette", "uicolor-palette"},
      {"modMain.shared-meter-rmstime", "meter-rmstime", "integration-time"},
      {"modMain.shared-meter-releasetime", "meter-releasetime", "release-time"},
      {"modMain.shared-meter-peaktime", "meter-peaktime", "peak-level-hold-time"},
  };
  for (const Storage& s : storages) {
    auto* storage = data.find<CAudioParamSharedStorage>((std::string("audio.") + s.path).c_str());
    ASSERT_NE(storage, nullptr) << s.path;
    EXPECT_EQ(text(storage->getParamName()), s.param);
    EXPECT_EQ(text(storage->getDataName()), s.dataName);
    // Compares addresses: the storages must use the one local store of this data set, not another
    // with equal contents.
    EXPECT_EQ(storage->getStore(), &data.folders().local());
  }

  auto* filter = data.find<CAudioParamFilterBypassGroupSoloDef>("audio.modMain.paramFilterBypassGroupSolo");
  ASSERT_NE(filter, nullptr);
  // The counts are fatal checks because element 0 is read right after them.
  ASSERT_EQ(filter->getSrcNames().count, 1);
  EXPECT_EQ(text(*filter->getSrcNames()[0]), "io-params.channel-group-solo");
  ASSERT_EQ(filter->getDstNames().count, 1);
  EXPECT_EQ(text(*filter->getDstNames()[0]), "group-solo-bypass");

  struct Remap {
    const char* path;
    std::vector<std::pair<std::string, std::string>> entries;
  };
  // Each pair is the inner name and the parameter that replaces it. "xo-freq" and "xo-type" stand
  // twice, so one control sets both the low-pass and the high-pass module and the two can't drift
  // apart. A "^" leads one level up: "^bypass-enable" in modBypass means "modMain.bypass-enable".
  const Remap remaps[] = {
      {"modMain.modQXRMod.remap",
       {{"modLP.freq", "xo-freq"},
        {"modLP.index", "xo-type"},
        {"modHP.freq", "xo-freq"},
        {"modHP.index", "xo-type"},
        {"modQXR.mix-gain", "mix-gain"},
        {"modQXR.lfe-gain", "lfe-gain"},
        {"modQXR.lf-gain", "lf-gain"},
        {"modQXR.chn-mode", "chn-mode"},
        {"modQXR.def-chn-mode", "def-chn-mode"},
        {"modQXR.lfe-chn-index", "lfe-chn-index"},
        {"modQXR.lfe-highs-mute", "lfe-highs-mute"}}},
      {"modMain.modGroupSolo.remap", {{"group-solo", "^io-params.channel-group-solo"}}},
      {"modMain.modBypass.remap", {{"enable", "^bypass-enable"}}},
  };
  for (const Remap& r : remaps) {
    auto* remap = data.find<CAudioParamRemapDef>((std::string("audio.") + r.path).c_str());
    ASSERT_NE(remap, nullptr) << r.path;
    // Reading the entries into a vector first lets one comparison cover their number, order and
    // names.
    std::vector<std::pair<std::string, std::string>> entries;
    for (int32_t i = 0; i < remap->getCount(); ++i) entries.emplace_back(text(remap->getOldName(i)), text(remap->getNewName(i)));
    EXPECT_EQ(entries, r.entries) << r.path;
  }

  struct Allocation {
    const char* module;
    const char* param;
    int32_t index;
    bool allGroups, allElements, smooth;
  };
  // The index starts again at 0 in each module and follows the order of its parameters. "chn-mode"
  // takes all elements, as it holds a mode for each channel, and the two "group-solo" rows take
  // all groups. The rows marked smooth are the "index" of the two filter modules.
  const Allocation allocations[] = {
      {"modQXRMod.modLP", "index", 0, false, false, true},
      {"modQXRMod.modLP", "freq", 1, false, false, false},
      {"modQXRMod.modLP", "gain", 2, false, false, false},
      {"modQXRMod.modLP", "bw", 3, false, false, false},
      {"modQXRMod.modHP", "index", 0, false, false, true},
      {"modQXRMod.modHP", "freq", 1, false, false, false},
      {"modQXRMod.modHP", "gain", 2, false, false, false},
      {"modQXRMod.modHP", "bw", 3, false, false, false},
      {"modQXRMod.modQXR", "mix-gain", 0, false, false, false},
      {"modQXRMod.modQXR", "lfe-gain", 1, false, false, false},
      {"modQXRMod.modQXR", "lf-gain", 2, false, false, false},
      {"modQXRMod.modQXR", "chn-mode", 3, false, true, false},
      {"modQXRMod.modQXR", "def-chn-mode", 4, false, false, false},
      {"modQXRMod.modQXR", "lfe-chn-index", 5, false, false, false},
      {"modQXRMod.modQXR", "lfe-highs-mute", 6, false, false, false},
      {"modGroupSolo", "enable", 0, false, false, false},
      {"modGroupSolo", "group-solo", 1, true, false, false},
      {"modBypass", "enable", 0, false, false, false},
      {"modBypass", "group-solo", 1, true, false, false},
  };
  // Several rows share a module; the set leaves each module once for the count below.
  std::set<std::string> modules;
  for (const Allocation& a : allocations) {
    modules.insert(a.module);
    // Allocations are found by a naming rule: the parameter "freq" of modLP has its allocation at
    // "audio.modMain.modQXRMod.modLP.alloc-freq".
    const std::string path = std::string("audio.modMain.") + a.module + ".alloc-" + a.param;
    auto* alloc = data.find<CAudioParamAllocDef>(path.c_str());
    ASSERT_NE(alloc, nullptr) << path;
    EXPECT_EQ(text(alloc->getParamName()), a.param) << path;
    EXPECT_EQ(alloc->getIndex(), a.index) << path;
    EXPECT_EQ(alloc->usesAllGroups(), a.allGroups) << path;
    EXPECT_EQ(alloc->usesAllElements(), a.allElements) << path;
    EXPECT_EQ(alloc->isSmoothUpdate(), a.smooth) << path;
  }
  // No module has an allocation beyond the list.
  for (const std::string& module : modules) {
    // Counts the allocations among the module's direct children. The loop above has already found
    // each listed one, so equal numbers mean there are no others; for modQXR both must be 7.
    int32_t count = 0;
    for (CObject* child : data.root()->findObject(CString(("audio.modMain." + module).c_str()))->getChildren())
      count += dynamic_cast<CAudioParamAllocDef*>(child) != nullptr;
    int32_t listed = 0;
    for (const Allocation& a : allocations) listed += module == a.module;
    EXPECT_EQ(count, listed) << module;
  }
}

// An instance made from the template and bound, as the plug-in makes one:
// its three registries as configured, and every factory program's values.
TEST_F(ProductParamSet, AnInstanceFromTheTemplateTakesEachFactoryProgram) {
  // A local of the test body, so it is destroyed before the fixture's shared data, from which it
  // was made.
  test::RootObject instance;
  CObject* plugin = nullptr;
  // The call's messages are taken as text, and an empty text means that the template was built
  // without a complaint.
  ASSERT_EQ(test::takeAllLines(test::instantiate(instance.get(), "plugin", "plugin", nullptr, &plugin)), "");
  auto* collector = dynamic_cast<CAudioParamCollector*>(instance->findObject(CString("plugin.param-collector")));
  ASSERT_NE(collector, nullptr);
  EXPECT_EQ(collector->getAudioEnv(), instance->findObject(CString("plugin.audio-env")));
  EXPECT_EQ(instance->findObject(CString("plugin.interface-base"))->getAttrInt("undo-count-max"), 32);

  struct Registry {
    const char* name;
    const char* id;
    const char* hierarchy;
    bool master, globalStorable;
    const char* presetNameParam; // null: none
  };
  // The hierarchy is the start of the parameter names a registry is set up for. The first one,
  // "plugin.modMain.", is also the start of the other two.
  const Registry registries[] = {
      {"param-registry", "5l8l", "plugin.modMain.", true, false, "plugin.modMain.preset-name"},
      {"param-registry-io", "ZRIO", "plugin.modMain.io-params.", false, false, nullptr},
      {"param-registry-uicolor", "ZRUS", "plugin.modMain.uicolor-params.", false, true,
       "plugin.modMain.uicolor-params.mode-name"},
  };
  for (const Registry& r : registries) {
    auto* registry = dynamic_cast<CAudioParamRegistry*>(instance->findObject(CString("plugin.") + r.name));
    ASSERT_NE(registry, nullptr) << r.name;
    EXPECT_EQ(text(registry->getId()), r.id);
    EXPECT_EQ(text(registry->getHierarchy()), r.hierarchy);
    EXPECT_EQ(registry->isMaster(), r.master) << r.name;
    EXPECT_EQ(registry->isGlobalParamStorable(), r.globalStorable) << r.name;
    EXPECT_FALSE(registry->isEnumerated()) << r.name;
    EXPECT_FALSE(registry->isElementEnum()) << r.name;
    // These are comparisons of addresses: the registries must point at this instance's own
    // collector and parameters. For "param-registry-io" the preset name parameter has to be null.
    EXPECT_EQ(registry->getCollector(), collector) << r.name;
    EXPECT_EQ(registry->getPresetNameParam(),
              r.presetNameParam ? collector->getParam(CString(r.presetNameParam)) : nullptr)
        << r.name;
    EXPECT_EQ(registry->getGroupNamesParam(), collector->getParam(CString("plugin.modMain.io-params.group-names")));
    ASSERT_EQ(registry->getNameRemaps().count, 1) << r.name;
    // The remap leads from an instance's names to the definitions: "plugin.modMain.ab-state" is
    // described by "audio.modMain.ab-state".
    EXPECT_EQ(text(registry->getNameRemaps()[0]->from), "plugin");
    EXPECT_EQ(text(registry->getNameRemaps()[0]->to), "audio");
  }

  // Binding has to come before the programs and values are read. The checks above need just the
  // configuration, so they run on the unbound instance.
  collector->bindParams();
  auto* master = dynamic_cast<CAudioParamRegistry*>(instance->findObject(CString("plugin.param-registry")));
  ASSERT_NE(master, nullptr);
  CStringArray names;
  // Starts at a number that is no program, so the 0 expected below must have been written by
  // getPresetNames().
  int32_t current = -1;
  master->getPresetNames(false, names, current);
  std::vector<std::string> programs;
  for (const CString* name : names) programs.push_back(text(*name));
  // The names carry the registry's id in front, "5l8l:", unlike the preset name parameter, which
  // holds the bare name compared further down.
  EXPECT_EQ(programs, (std::vector<std::string>{"5l8l:Default", "5l8l:2.1 Mastering", "5l8l:5.1 Mastering",
                                                "5l8l:7.1 Mastering"}));
  EXPECT_EQ(current, 0);

  auto param = [&](const char* name) { return collector->getParam(CString("plugin.modMain.") + name); };
  // Reads the instance's current value in the first group and element, not the definition's
  // default. A parameter without a description gives a text that matches no expected one, so the
  // comparison reports it and the test goes on.
  auto valueText = [&](const char* name) {
    CAudioParam* p = param(name);
    const CAudioParamInfo* i = p->getInfo();
    if (!i) return std::string("no description");
    return text(i->getConverter(0)->valueToText(*i, 0, nullptr, 0, p->getValue(0, 0)));
  };
  // The bank's values as texts; "2.1 Mastering" puts the LFE on the third
  // channel. The bank stores the steepness 2, so a bound instance reads -24,
  // not the definition's -12.
  struct Value {
    const char* name;
    const char* texts[4]; // per program
  };
  const Value values[] = {
      {"modQXRMod.xo-freq", {"100", "100", "100", "100"}},
      {"modQXRMod.xo-type", {"-24", "-24", "-24", "-24"}},
      {"modQXRMod.mix-gain", {"-10.0", "-10.0", "-10.0", "-10.0"}},
      {"modQXRMod.lfe-gain", {"0.0", "0.0", "0.0", "0.0"}},
      {"modQXRMod.lf-gain", {"0.0", "0.0", "0.0", "0.0"}},
      {"modQXRMod.chn-mode", {"Def", "Def", "Def", "Def"}},
      {"modQXRMod.def-chn-mode", {"Move", "Move", "Move", "Move"}},
      {"modQXRMod.lfe-chn-index", {"4", "3", "4", "4"}},
      {"modQXRMod.lfe-highs-mute", {"Off", "Off", "Off", "Off"}},
  };
  const char* const displayNames[] = {"Default", "2.1 Mastering", "5.1 Mastering", "7.1 Mastering"};
  for (int32_t program = 0; program < 4; ++program) {
    // Program 0 is not selected by a call, so its row tests what binding alone leaves in place.
    // The later ones are selected after the previous round has edited its values.
    if (program > 0) master->setCurrentProgram(program, nullptr);
    EXPECT_EQ(master->getCurrentProgram(), program);
    // The minima set at the end of each round differ from all four programs' values: 20 Hz instead
    // of 100, channel 1 instead of 3 or 4, and -24 dB instead of 0. An edit carried over into the
    // next program would therefore show here.
    for (const Value& v : values) EXPECT_EQ(valueText(v.name), v.texts[program]) << v.name << " in program " << program;
    EXPECT_EQ(text(param("preset-name")->getString(0, 0)), displayNames[program]);
    // Edits of this program must not reach the next one, which is fresh
    // from the bank.
    for (const char* name : {"modQXRMod.xo-freq", "modQXRMod.lfe-chn-index", "modQXRMod.lf-gain"})
      param(name)->setValue(0, nullptr, nullptr, param(name)->getInfo()->getMinimum(0));
  }
}

} // namespace
} // namespace zel
