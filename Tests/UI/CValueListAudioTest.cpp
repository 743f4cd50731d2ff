// The audio value list over a wrapper instance joined to an editor root: the
// items of each mode from the client's counts and the bound parameters,
// readiness, the value format check, the rebuilds its inputs start, and the
// routing labels of its seven forms.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Other/CAudioInterfaceBase.h"
#include "Support/AudioDataSet.h"
#include "Support/ConsoleCapture.h"
#include "Support/DataSetLoad.h"
#include "Support/ManualMainLoop.h"
#include "Support/ObjectTree.h"
#include "Support/ParamInterfaceFixtures.h"
#include "Support/ProductWrapper.h"
#include "Support/WrapperDataSets.h"
#include "UI/CDynListColorSwatch.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CValueListAudio.h"
#include "UICreatorTable.h"

namespace zel {
namespace {

using Items = std::vector<std::string>;

const CCreatorRecord kSwatchCreator[] = {
    {"test:dynlist-color-swatch", &CDynListColorSwatch::create, &CObject::registerHandlers},
    {"", nullptr, nullptr},
};

// The template the lists make their UI parameters from, as the editor's data
// has it.
const char* const kTemplates =
    R"(<template name="ui:ui-param" creator="ui:ui-param" bridge="" element="0" group-selector="" shared-attribute=""
  is-update-on-any-group="false" is-simple-attr="false" simple-def-value="0" simple-min-value="0" simple-max-value="1"/>)";

// The attributes the editor's lists write out, unless a test sets them.
const char* const kListDefaults[][2] = {
    {"ui-param-tag", "ui:ui-param"}, {"format-id", "none"},       {"is-hide-reserve", "true"},
    {"value-count", "0"},            {"enum-min-index", "-1"},    {"enum-max-index", "-1"},
};

std::string realParam(const char* name, const char* min, const char* max, bool grouped = false) {
  return std::string(R"(<audio:param name=")") + name + R"(" element-size="1" is-global="true" )" +
         (grouped ? "" : R"(is-single-group="true" )") + R"(converter="shared::audio.paramcvt.real" min-values=")" +
         min + R"(" max-values=")" + max + R"(" def-values="0"/>)";
}

std::string enumParam(const char* name, const char* min, const char* max, const char* names) {
  return std::string(R"(<audio:param name=")") + name +
         R"(" element-size="1" is-global="true" is-single-group="true" converter="shared::audio.paramcvt.enum" )"
         R"(min-values=")" +
         min + R"(" max-values=")" + max + R"(" state-names=")" + names + R"(" def-values="0"/>)";
}

std::string textParam(const char* name) {
  return std::string(R"(<audio:param name=")") + name +
         R"(" element-size="1" is-global="true" is-single-group="true" data-type="string" )"
         R"(converter="shared::audio.paramcvt.text" min-values="0" max-values="1" def-values=""/>)";
}

// The audio side's counts.
struct SCounts {
  int32_t internal = 8;
  int32_t inputs = 2;
  int32_t outputs = 2;
  int32_t sideChain = 0;
};

// A wrapper instance of a test data set whose parameters the lists read: the
// routing inputs with wide ranges, names, enumerations and a gain.
class SInstance {
public:
  explicit SInstance(const SCounts& counts) : shared(desc(counts)) {
    EXPECT_EQ(shared.loadError(), "");
    EXPECT_EQ(face.initLines(), "");
    face.completeStartup();
    face.setChannelCounts(counts.inputs, counts.outputs, counts.sideChain);
    root = face.getInstanceRoot();
  }
  static test::WrapperDataDesc desc(const SCounts& counts) {
    test::WrapperDataDesc d;
    d.project = R"(app-name="Test" app-vendor="Maker" app-version="2.7.1" plugin-code="Tst1" plugin-group-count="3" )"
                R"(plugin-intchannel-count=")" +
                std::to_string(counts.internal) + "\"";
    d.converters = R"(<audio:cvt-enum name="enum" label="" is-boolean="" is-discrete="true" state-names=""/>)";
    d.params = textParam("t-in-names") + textParam("t-group-names") + realParam("t-grouping", "-1", "100") +
               realParam("t-in-routing", "0", "100") + realParam("t-ms-pairs", "0", "2000") +
               realParam("t-sidechain", "-1", "100") + realParam("t-mute", "0", "1") +
               realParam("t-group-color", "-10", "100", true) + realParam("gain", "-24", "24") +
               enumParam("abc", "0", "3", "A;B;Reserve;C") + enumParam("rsv", "0", "3", "Reserve;X;Y;Z") +
               realParam("wide", "-2147483648", "2147483647");
    return d;
  }

  test::ManualMainLoop loop;
  test::WrapperShared shared;
  test::OpenFace face;
  CObject* root = nullptr;
};

// An editor root joined to an instance; objects are loaded into "ui".
class SEditor {
public:
  explicit SEditor(CObject* instanceRoot) : root(instanceRoot), editor(&root, setup()) {
    test::registerOnce(g_uiCreatorTable);
    test::registerOnce(kSwatchCreator);
    EXPECT_EQ(editor.createError, "");
    // At the root, where the lists find it by name.
    m_loaded.push_back(test::compileText(std::string("<data-set>") + kTemplates + "</data-set>"));
    EXPECT_EQ(test::takeAllLines(test::loadBytes(editor.tree.get(), m_loaded.back(), true, 0)), "");
    poll();
  }
  static test::EditorRoot::Setup setup() {
    test::EditorRoot::Setup s;
    s.clientTag = "audio:interface-client";
    return s;
  }
  CObject* ui() const { return editor.tree->findObject(CString("ui")); }
  // Every line of the error, empty for success.
  std::string load(const std::string& elements) {
    m_loaded.push_back(test::compileText("<data-set>" + elements + "</data-set>"));
    return test::takeAllLines(test::loadBytes(ui(), m_loaded.back(), true, 0));
  }
  void poll() { EXPECT_EQ(test::takeMessage(editor.connector->pollBaseData()), ""); }
  template <class T>
  T* find(const char* path) const {
    return dynamic_cast<T*>(ui()->findObject(CString((std::string("ui.") + path).c_str())));
  }
  // Bridges "<name>-bridge" to "plugin.modMain.<param>".
  void bridges(const std::vector<std::pair<const char*, const char*>>& named) {
    std::string xml;
    for (const auto& [name, param] : named)
      xml += std::string(R"(<ui:param-bridge name=")") + name +
             R"(-bridge" interface-client="ui.interface-client" param="plugin.modMain.)" + param + "\"/>";
    EXPECT_EQ(load(xml), "");
    poll();
  }
  CParamBridge* bridge(const char* name) { return find<CParamBridge>((std::string(name) + "-bridge").c_str()); }
  // The group's elements become exactly these plain values.
  void setValues(const char* name, const std::vector<double>& values, int32_t group = 0) {
    CParamBridge* b = bridge(name);
    ASSERT_NE(b, nullptr) << name;
    b->applyValues(group, 0, int32_t(values.size()), values.data(), true, true);
  }
  void setTexts(const char* name, const std::vector<const char*>& texts) {
    CParamBridge* b = bridge(name);
    ASSERT_NE(b, nullptr) << name;
    for (size_t i = 0; i < texts.size(); ++i) b->setValueText(0, int32_t(i), 0, CString(texts[i]));
  }
  // A list "<name>" with the attributes and children; null when it failed.
  CValueListAudio* list(const std::string& attributes, const std::string& children = "", const char* name = "list") {
    EXPECT_EQ(load(listElement(name, attributes, children)), "");
    return find<CValueListAudio>(name);
  }
  static std::string listElement(const std::string& name, const std::string& attributes,
                                 const std::string& children = "") {
    std::string all = attributes;
    for (const auto& [key, value] : kListDefaults)
      if (attributes.find(std::string(key) + "=") == std::string::npos)
        all += std::string(" ") + key + "=\"" + value + "\"";
    return "<ui:value-list name=\"" + name + "\" " + all + ">" + children + "</ui:value-list>";
  }

  CObject* root;
  test::EditorRoot editor;

private:
  std::vector<std::vector<uint8_t>> m_loaded; // read in place
};

Items texts(const CStringArray& array) {
  Items out;
  for (const CString* s : array) out.push_back(test::text(*s));
  return out;
}

Items titles(CValueListAudio* list) { return list ? texts(list->getTitles()) : Items{"<no list>"}; }

// The bridges of the plain modes and their values: inputs L, R, S1, S2 and a
// fifth without a name; groups A, (none), C; a group selector on group 2.
void plainSetup(SEditor& ed) {
  ed.bridges({{"in-channel-names", "t-in-names"}, {"group-names", "t-group-names"}, {"gain", "gain"},
              {"abc", "abc"}, {"rsv", "rsv"}, {"wide", "wide"}});
  ed.setTexts("in-channel-names", {"L", "R", "S1", "S2", ""});
  ed.setTexts("group-names", {"A", "", "C"});
  EXPECT_EQ(ed.load(R"(<ui:param-group-selector name="sel" interface-client="ui.interface-client" group-index="2"/>)"),
            "");
}

TEST(CValueListAudio, ItemsOfEachMode) {
  struct SCase {
    const char* name;
    SCounts counts;
    const char* attributes;
    Items titles;
    Items values; // empty: the titles
  };
  const SCase cases[] = {
      {"outputs", {8, 2, 2, 0}, R"(mode="audio-outs")", {"OUT1", "OUT2"}, {}},
      {"8 channels", {8, 2, 2, 0}, R"(mode="audio-channels")", {"1", "2", "3", "4", "5", "6", "7", "8"}, {}},
      {"12 channels in decimal",
       {12, 2, 2, 0},
       R"(mode="audio-channels")",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"},
       {}},
      {"inputs with side-chain", {8, 2, 2, 2}, R"(mode="audio-ins")", {"L", "R", "(S1)", "(S2)"}, {}},
      {"an input without a name", {8, 3, 2, 2}, R"(mode="audio-ins")", {"L", "R", "S1", "(S2)", "(?)"}, {}},
      {"groups", {}, R"(mode="audio-groups")", {"A", "?", "C"}, {}},
      {"current group", {}, R"(mode="audio-curgroup" group-selector="ui.sel")", {"C"}, {}},
      {"min-max of three", {}, R"(mode="audio-min-max" min-value="0" max-value="10" format="%1.0f" value-count="3")",
       {"0", "5", "10"}, {}},
      {"min-max of one", {}, R"(mode="audio-min-max" min-value="0" max-value="10" format="%1.0f" value-count="1")",
       {"5"}, {}},
      {"min-max of none", {}, R"(mode="audio-min-max" min-value="0" max-value="10" format="%1.0f")", {}, {}},
      {"min-max through a bridge's format",
       {},
       R"(mode="audio-min-max" bridge="ui.gain-bridge" format-id="normal" value-count="3")",
       {"-24.00", "0.00", "24.00"},
       {}},
      {"enum hiding the reserve", {}, R"(mode="audio-enum-value" bridge="ui.abc-bridge")", {"A", "B"}, {}},
      {"enum showing the reserve",
       {},
       R"(mode="audio-enum-value" bridge="ui.abc-bridge" is-hide-reserve="false")",
       {"A", "B", "Reserve", "C"},
       {}},
      {"a first reserve lists numbers", {}, R"(mode="audio-enum-value" bridge="ui.rsv-bridge")", {"0", "1", "2", "3"},
       {}},
      {"numbers after the empty item",
       {},
       R"(mode="audio-enum-value" bridge="ui.rsv-bridge" add-empty-value="true" separator-char=";")",
       {"---", "1", "2", "3"},
       {"---", "1;1", "2;2", "3;3"}},
      {"enum by index", {}, R"(mode="audio-enum-value" bridge="ui.in-channel-names-bridge" is-enum-index-mode="true" enum-min-index="1" enum-max-index="3")",
       {"R", "S1", "S2"}, {}},
      {"a range of four billion values", {}, R"(mode="audio-enum-value" bridge="ui.wide-bridge")", {}, {}},
      {"parameter values", {}, R"(mode="audio-param-values" bridge="ui.in-channel-names-bridge")",
       {"L", "R", "S1", "S2", ""}, {}},
      {"manual", {}, R"(mode="manual" add-empty-value="true")", {"---"}, {}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SInstance instance(c.counts);
    SEditor ed(instance.root);
    plainSetup(ed);
    CValueListAudio* list = ed.list(c.attributes);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(titles(list), c.titles);
    EXPECT_EQ(texts(list->getValues()), c.values.empty() ? c.titles : c.values);
  }
}

TEST(CValueListAudio, OversizedEnumRangeIsLogged) {
  SInstance instance({});
  SEditor ed(instance.root);
  plainSetup(ed);
  test::ConsoleCapture console;
  CValueListAudio* list = ed.list(R"(mode="audio-enum-value" bridge="ui.wide-bridge")");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->getCount(), 0);
  bool logged = false;
  for (const std::string& line : console.lines())
    logged |= line.find("Enumeration range -2147483648 to 2147483647 holds more than 65536 values") != std::string::npos;
  EXPECT_TRUE(logged);
}

// While a required parameter is inactive the list has nothing, not even its
// empty item; it rebuilds when the parameter returns.
TEST(CValueListAudio, InactiveRequiredParameter) {
  SInstance instance({});
  SEditor ed(instance.root);
  plainSetup(ed);
  CValueListAudio* list = ed.list(R"(mode="audio-enum-value" bridge="ui.abc-bridge" add-empty-value="true")");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(titles(list), (Items{"---", "A", "B"}));
  test::setText(ed.bridge("abc"), "param", "");
  EXPECT_EQ(test::takeMessage(list->runEvent(CString("update-values"))), "");
  EXPECT_FALSE(list->isListReady());
  EXPECT_EQ(titles(list), (Items{}));
  test::setText(ed.bridge("abc"), "param", "plugin.modMain.abc");
  ed.poll();
  EXPECT_TRUE(list->isListReady());
  EXPECT_EQ(titles(list), (Items{"---", "A", "B"}));
}

TEST(CValueListAudio, RebuildsOnItsInputs) {
  SInstance instance({8, 2, 2, 0});
  SEditor ed(instance.root);
  plainSetup(ed);
  CValueListAudio* outs = ed.list(R"(mode="audio-outs")", "", "outs");
  CValueListAudio* current = ed.list(R"(mode="audio-curgroup" group-selector="ui.sel")", "", "current");
  CValueListAudio* labels =
      ed.list(R"(mode="audio-min-max" min-value="0" max-value="1" format="%.1f" value-count="2")", "", "labels");
  ASSERT_TRUE(outs && current && labels);

  instance.face.setChannelCounts(2, 3, 0);
  dynamic_cast<CAudioInterfaceBase*>(instance.root->findObject(CString("plugin.interface-base")))
      ->sendUpdateIOChannelCounts(CAudioInterfaceBase::kAll);
  ed.poll();
  EXPECT_EQ(titles(outs), (Items{"OUT1", "OUT2", "OUT3"}));

  test::setText(ed.find<CObject>("sel"), "group-index", "0");
  EXPECT_EQ(current->getCurrentGroup(), 0);
  EXPECT_EQ(titles(current), (Items{"A"}));
  ed.setTexts("group-names", {"Front"});
  EXPECT_EQ(titles(current), (Items{"Front"})) << "a change of the names";

  test::setText(labels, "value-count", "3");
  EXPECT_EQ(titles(labels), (Items{"0.0", "0.5", "1.0"}));
}

TEST(CValueListAudio, SetUpErrors) {
  struct SCase {
    const char* attributes;
    const char* message; // empty: accepted
    Items titles;
  };
  const SCase cases[] = {
      {R"(mode="bogus")", "Invalid value list mode specified: bogus", {}},
      {R"(mode="")", "Invalid value list mode specified: ", {}},
      {R"(mode="audio-routing-labels" routing-label-mode="")", "Invalid routing label mode specified: ", {}},
      {R"(mode="audio-routing-labels" routing-label-mode="fullest")", "Invalid routing label mode specified: fullest",
       {}},
      {R"(mode="audio-min-max" format="%s" value-count="1")", "Invalid value format specified: %s", {}},
      {R"(mode="audio-min-max" format="%n" value-count="1")", "Invalid value format specified: %n", {}},
      {R"(mode="audio-min-max" format="%f %f" value-count="1")", "Invalid value format specified: %f %f", {}},
      {R"(mode="audio-min-max" format="%Lf" value-count="1")", "Invalid value format specified: %Lf", {}},
      {R"(mode="audio-min-max" format="%5.1f dB" max-value="10" value-count="2")", "", {"  0.0 dB", " 10.0 dB"}},
      {R"(mode="audio-min-max" format="100%%" value-count="1")", "", {"100%"}},
      {R"(mode="audio-min-max" format="%-+08.2e" max-value="10" value-count="1")", "", {"+5.00e+00"}},
  };
  SInstance instance({});
  SEditor ed(instance.root);
  int n = 0;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.attributes);
    const std::string name = "list" + std::to_string(n++);
    const std::string error = ed.load(SEditor::listElement(name, c.attributes));
    if (*c.message) {
      EXPECT_EQ(error.substr(0, error.find('\n')), c.message);
      continue;
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(titles(ed.find<CValueListAudio>(name.c_str())), c.titles);
  }
}

// A mode that reads counts needs the editor's audio client: a client of
// another class is none.
TEST(CValueListAudio, WithoutAudioClient) {
  test::registerOnce(g_uiCreatorTable);
  test::ManualMainLoop loop;
  test::EditorRoot bare(nullptr, {}, false);
  const std::vector<uint8_t> bytes =
      test::compileText(R"(<data-set><ui:value-list name="outs" mode="audio-outs"/></data-set>)");
  const std::string error =
      test::takeAllLines(test::loadBytes(bare.tree->findObject(CString("ui")), bytes, false, 0));
  EXPECT_EQ(error.substr(0, error.find('\n')), "Unable to locate interface client.");
}

TEST(CValueListAudio, FormatCheck) {
  const struct {
    const char* format;
    bool valid;
  } cases[] = {
      {"", true},          {"dB", true},       {"%f", true},       {"%%%g%%", true},  {"%#.3A", true},
      {"%5.1f dB", true},  {"100%%", true},    {"%", false},       {"%5", false},     {"%.f", false},
      {"%d", false},       {"%s", false},      {"%n", false},      {"%f%e", false},   {"%lf", false},
      {"%*f", false},      {"%1$f", false},    {"%f%", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CValueListAudio::isValidValueFormat(CString(c.format)), c.valid) << c.format;
}

// --- routing labels

// One routing of 12 internal channels and inputs L, R, C, SC, X, Y, Z: what a
// case leaves out stays unrouted, ungrouped (group 0), unpaired, without
// side-chain and unmuted.
struct SRouting {
  std::vector<double> routing = {};  // per input: channel + 1
  std::vector<double> grouping = {}; // per channel
  std::vector<double> pairs = {};
  std::vector<double> sideChain = {};
  std::vector<double> mute = {};
};

struct SRoutingCase {
  const char* name;
  const char* attributes;
  SRouting routing;
  Items titles;
};

void PrintTo(const SRoutingCase& c, std::ostream* out) { *out << c.name; }

class RoutingLabels : public testing::TestWithParam<SRoutingCase> {};

// The bridges the routing labels read, and a colour swatch of three texts.
void routingSetup(SEditor& ed, const SRouting& r) {
  ed.bridges({{"in-channel-names", "t-in-names"},
              {"group-names", "t-group-names"},
              {"grouping", "t-grouping"},
              {"in-routing", "t-in-routing"},
              {"ms-pairs", "t-ms-pairs"},
              {"sidechain", "t-sidechain"},
              {"sidechain-mute", "t-mute"},
              {"group-color", "t-group-color"}});
  ed.setTexts("in-channel-names", {"L", "R", "C", "SC", "X", "Y", "Z"});
  ed.setTexts("group-names", {"A", "B", "C"});
  std::vector<double> grouping = r.grouping;
  grouping.resize(12, 0.0);
  ed.setValues("grouping", grouping);
  ed.setValues("in-routing", r.routing);
  ed.setValues("ms-pairs", r.pairs);
  std::vector<double> sideChain = r.sideChain;
  sideChain.resize(12, -1.0);
  ed.setValues("sidechain", sideChain);
  ed.setValues("sidechain-mute", r.mute);
  EXPECT_EQ(ed.load(R"(<ui:param-group-selector name="sel" interface-client="ui.interface-client" group-index="2"/>
    <test:dynlist-color-swatch name="swatch"><ui:textview-p name="c0" content="[C1]red[/C1]"/>
      <ui:textview-p name="c1" content="[C1]green[/C1]"/><ui:textview-p name="c2" content="[C1]blue[/C1]"/>
    </test:dynlist-color-swatch>)"),
            "");
}

TEST_P(RoutingLabels, Items) {
  const SRoutingCase& c = GetParam();
  SInstance instance({12, 7, 2, 0});
  SEditor ed(instance.root);
  routingSetup(ed, c.routing);
  CValueListAudio* list = ed.list(std::string(R"(mode="audio-routing-labels" group-selector="ui.sel" )") + c.attributes);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(titles(list), c.titles);
}

// Group 2 is the current one. Inputs: L 0, R 1, C 2, SC 3, X 4, Y 5, Z 6.
const SRoutingCase kRoutingCases[] = {
    {"full: one input", R"(routing-label-mode="full" routing-label-show-all-groups="true")", {{1}}, {"L[SUP]1[/SUP]"}},
    {"full: two inputs", R"(routing-label-mode="full" routing-label-show-all-groups="true")", {{3, 3}},
     {"(L+R)[SUP]3[/SUP]"}},
    {"full: a mid-side pair",
     R"(routing-label-mode="full" routing-label-show-all-groups="true")",
     {{1, 2}, {}, {1, 1}},
     {"m(L & R)[SUP]1[/SUP]", "s(L & R)[SUP]2[/SUP]"}},
    {"full: a pair of one or three keeps plain labels",
     R"(routing-label-mode="full" routing-label-show-all-groups="true")",
     {{1, 2, 3, 4}, {}, {1, 2, 2, 2}},
     {"L[SUP]1[/SUP]", "R[SUP]2[/SUP]", "C[SUP]3[/SUP]", "SC[SUP]4[/SUP]"}},
    {"full: a pair value of 1000 is no pair",
     R"(routing-label-mode="full" routing-label-show-all-groups="true")",
     {{1, 2}, {}, {1000, 1000}},
     {"L[SUP]1[/SUP]", "R[SUP]2[/SUP]"}},
    {"full: a side-chain source",
     R"(routing-label-mode="full" routing-label-show-all-groups="true")",
     {{1, 0, 0, 5}, {}, {}, {4}},
     {"L/SC[SUP]1[/SUP]", "SC[SUP]5[/SUP]"}},
    {"full: channels beyond nine in decimal",
     R"(routing-label-mode="full" routing-label-show-all-groups="true")",
     {{10, 12}},
     {"L[SUP]10[/SUP]", "R[SUP]12[/SUP]"}},
    {"full: the current group only", R"(routing-label-mode="full")", {{1, 2}, {2, 0}}, {"L[SUP]1[/SUP]"}},
    {"active channels of the current group",
     R"(routing-label-mode="active-channels")",
     {{1, 2, 4, 3}, {2, 2, 0, 2}},
     {"1", "2", "4"}},
    {"active channels of all groups",
     R"(routing-label-mode="active-channels" routing-label-show-all-groups="true")",
     {{1, 2, 4, 3}, {2, 2, 0, 2}},
     {"1", "2", "3", "4"}},
    {"active channel names",
     R"(routing-label-mode="active-channel-names" routing-label-show-all-groups="true")",
     {{2, 2, 11}},
     {"L", "C"}},
    {"active input channel labels",
     R"(routing-label-mode="active-in-channel-labels" routing-label-show-all-groups="true")",
     {{2, 2, 11}},
     {"L;2", "C;11"}},
    {"a group per channel",
     R"(routing-label-mode="active-group-per-channel")",
     {{1, 2, 3}, {2, 2, 1}, {}, {}, {0, 1}},
     {"2", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1"}},
    {"a group per channel, all groups",
     R"(routing-label-mode="active-group-per-channel" routing-label-show-all-groups="true")",
     {{1, 2, 3}, {2, 2, 1}, {}, {}, {0, 1}},
     {"2", "-1", "1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1"}},
    {"active groups", R"(routing-label-mode="active-groups")",
     {{1, 2}, {0, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {}, {}, {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
     {"A;1", "C;3"}},
    {"active groups, the current one unavailable",
     R"(routing-label-mode="active-groups" routing-label-disable-current="true")",
     {{1, 2}, {0, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {}, {}, {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
     {"A;1", "[N/A]C;3"}},
    {"groups with routed channels", R"(routing-label-mode="active-groups-with-channels")",
     {{1}, {0, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
     {"A;1"}},
    {"a muted channel in every form but one",
     R"(routing-label-mode="full" routing-label-show-all-groups="true")",
     {{1, 2}, {}, {}, {}, {1, 0}},
     {"R[SUP]2[/SUP]"}},
};

INSTANTIATE_TEST_SUITE_P(CValueListAudio, RoutingLabels, testing::ValuesIn(kRoutingCases));

// A colour text in front of each group name, from the group's colour index;
// an index outside the texts gives none.
TEST(CValueListAudioRoutingLabels, GroupColours) {
  SInstance instance({12, 7, 2, 0});
  SEditor ed(instance.root);
  routingSetup(ed, {{1, 2, 3}, {0, 1, 2}});
  ed.setValues("group-color", {2}, 0);
  ed.setValues("group-color", {7}, 1);
  ed.setValues("group-color", {0}, 2);
  CValueListAudio* list = ed.list(R"(mode="audio-routing-labels" routing-label-mode="active-groups" group-color-swatch="ui.swatch")",
                                  R"(<ui:ui-param name="ui-param-group-color" bridge="ui.group-color-bridge"/>)");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(titles(list), (Items{"[C1]blue[/C1] A;1", "B;2", "[C1]red[/C1] C;3"}));

  const std::string error = ed.load(SEditor::listElement(
      "bad", R"(mode="audio-routing-labels" routing-label-mode="active-groups" group-color-swatch="ui.sel")",
      R"(<ui:ui-param name="ui-param-group-color" bridge="ui.group-color-bridge"/>)"));
  EXPECT_NE(error, "") << "a swatch of another class";
}

// Rebuilds follow the routing and the group selection.
TEST(CValueListAudioRoutingLabels, FollowsTheRoutingAndTheGroup) {
  SInstance instance({12, 7, 2, 0});
  SEditor ed(instance.root);
  routingSetup(ed, {{1, 2}, {2, 1}});
  CValueListAudio* list = ed.list(R"(mode="audio-routing-labels" routing-label-mode="active-channels" group-selector="ui.sel")");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->getCurrentGroup(), 2);
  EXPECT_EQ(titles(list), (Items{"1"}));
  test::setText(ed.find<CObject>("sel"), "group-index", "1");
  EXPECT_EQ(titles(list), (Items{"2"}));
  ed.setValues("in-routing", {3, 2});
  EXPECT_EQ(titles(list), (Items{"2"}));
  ed.setValues("grouping", {1, 1, 1});
  EXPECT_EQ(titles(list), (Items{"2", "3"}));
  test::setText(list, "routing-label-show-all-groups", "true");
  EXPECT_EQ(titles(list), (Items{"2", "3"}));
}

// Without its group selector a list keeps group -1.
TEST(CValueListAudioRoutingLabels, WithoutGroupSelector) {
  SInstance instance({12, 7, 2, 0});
  SEditor ed(instance.root);
  routingSetup(ed, {{1}, {0}});
  CValueListAudio* list = ed.list(R"(mode="audio-routing-labels" routing-label-mode="active-group-per-channel")");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->getCurrentGroup(), -1);
  EXPECT_EQ(titles(list).front(), "-1");
}

// The product's own instance: its enumerations and counts.
TEST(CValueListAudio, ProductInstance) {
  test::ProductSharedData product;
  product.folders().global();
  test::ManualMainLoop loop;
  test::ProductWrapper face;
  ASSERT_EQ(face.start(2, 48000.0), "");
  SEditor ed(face.getInstanceRoot());
  ed.bridges({{"chn-mode", "modQXRMod.chn-mode"}});
  EXPECT_EQ(titles(ed.list(R"(mode="audio-enum-value" bridge="ui.chn-mode-bridge" separator-char=";")", "", "modes")),
            (Items{"Def", "Move", "Mix", "Mute", "Bypass", "Mon"}));
  EXPECT_EQ(titles(ed.list(R"(mode="audio-outs")", "", "outs")), (Items{"OUT1", "OUT2"}));
  EXPECT_EQ(titles(ed.list(R"(mode="audio-channels")", "", "channels")).size(), 8u);
}

} // namespace
} // namespace zel
