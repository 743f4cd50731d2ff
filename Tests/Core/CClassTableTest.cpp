#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Core/CClassTable.h"
#include "Core/CCreatorTable.h"
#include "Core/CObject.h"
#include "Support/ObjectTree.h"

namespace zel {
namespace {

using test::RootObject;
using test::takeAllLines;
using test::takeMessage;
using test::text;

std::vector<std::string> g_calls;

class CBaseProbe : public CObject {
public:
  static void registerHandlers(CClassTable& table) {
    CObject::registerHandlers(table);
    ZEL_ATTR_HANDLER(table, "alpha", CBaseProbe, attrAlpha);
    ZEL_ATTR_HANDLER(table, "shared", CBaseProbe, attrShared);
    ZEL_EVENT_HANDLER_ARGS(table, "echo", CBaseProbe, onEcho);
    ZEL_EVENT_HANDLER(table, "ping", CBaseProbe, onPing);
  }

  [[nodiscard]] virtual CError* attrAlpha(CAttrValue&) { return record("base alpha"); }
  [[nodiscard]] virtual CError* attrShared(CAttrValue&) { return record("base shared"); }
  [[nodiscard]] virtual CError* onEcho(CAttrMap& args) { return record("echo " + text(args.find("word")->value.getString())); }
  [[nodiscard]] virtual CError* onPing() {
    g_calls.push_back("base ping");
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_test_onPing Ping failed.");
  }

protected:
  ~CBaseProbe() override = default;
  [[nodiscard]] CError* record(const std::string& call) {
    g_calls.push_back(call);
    return nullptr;
  }
};

// Overrides a base handler and registers one more name plus one of the base's.
class CDerivedProbe : public CBaseProbe {
public:
  static void registerHandlers(CClassTable& table) {
    CBaseProbe::registerHandlers(table);
    ZEL_ATTR_HANDLER(table, "beta", CDerivedProbe, attrBeta);
    ZEL_ATTR_HANDLER(table, "shared", CDerivedProbe, attrSharedOwn);
  }

  [[nodiscard]] CError* onPing() override { return record("derived ping"); }
  [[nodiscard]] virtual CError* attrBeta(CAttrValue&) { return record("derived beta"); }
  [[nodiscard]] virtual CError* attrSharedOwn(CAttrValue&) { return record("derived shared"); }

protected:
  ~CDerivedProbe() override = default;
};

// Adds no handler of its own.
class CQuietProbe : public CBaseProbe {
public:

protected:
  ~CQuietProbe() override = default;
};

const CCreatorRecord kProbeTable[] = {
    {"test:base", &createObject<CBaseProbe>, &CBaseProbe::registerHandlers},
    {"test:derived", &createObject<CDerivedProbe>, &CDerivedProbe::registerHandlers},
    {"test:derived-too", &createObject<CDerivedProbe>, &CDerivedProbe::registerHandlers},
    {"test:quiet", &createObject<CQuietProbe>, &CBaseProbe::registerHandlers},
    {"", nullptr, nullptr},
};

class CClassTables : public testing::Test {
protected:
  void SetUp() override {
    test::registerOnce(kProbeTable);
    g_calls.clear();
  }

  static CClassTable* tableOf(const char* tag) {
    CObjectCreator creator = nullptr;
    CClassTable* table = nullptr;
    EXPECT_TRUE(CObject::findCreator(CString(tag), &creator, &table)) << tag;
    return table;
  }

  template <class V>
  static std::vector<std::string> keys(const CTreeMap<CString, V>& map) {
    std::vector<std::string> out;
    for (auto* n = map.first(); n; n = map.next(n)) out.push_back(text(n->key));
    return out;
  }
};

TEST_F(CClassTables, DerivedTablesStartWithTheBaseEntriesAndReplaceTheirOwn) {
  CClassTable* base = tableOf("test:base");
  CClassTable* derived = tableOf("test:derived");
  CClassTable* quiet = tableOf("test:quiet");
  const std::vector<std::string> events{"echo", "ping", "release-child-bridged"};
  EXPECT_EQ(keys(base->attributes), (std::vector<std::string>{"alpha", "shared"}));
  EXPECT_EQ(keys(base->events), events);
  EXPECT_EQ(keys(derived->attributes), (std::vector<std::string>{"alpha", "beta", "shared"}));
  EXPECT_EQ(keys(derived->events), events);
  EXPECT_EQ(keys(quiet->attributes), keys(base->attributes));
  EXPECT_EQ(keys(quiet->events), events);

  EXPECT_EQ(derived->attributes.find("alpha")->value, base->attributes.find("alpha")->value);
  EXPECT_NE(derived->attributes.find("shared")->value, base->attributes.find("shared")->value);
  EXPECT_EQ(quiet->attributes.find("shared")->value, base->attributes.find("shared")->value);

  const CEventHandler& echo = base->events.find("echo")->value;
  EXPECT_EQ(echo.takesArgs, 1);
  EXPECT_EQ(echo.plain, nullptr);
  const CEventHandler& ping = base->events.find("ping")->value;
  EXPECT_EQ(ping.takesArgs, 0);
  EXPECT_EQ(ping.withArgs, nullptr);
}

TEST_F(CClassTables, TagsSharingACreatorAndBuilderGetTablesOfTheirOwn) {
  EXPECT_NE(tableOf("test:derived"), tableOf("test:derived-too"));
  EXPECT_EQ(keys(tableOf("test:derived")->attributes), keys(tableOf("test:derived-too")->attributes));
}

TEST_F(CClassTables, ObjectsCarryTheirTagsTablesAndStubsCallThroughTheVirtualTable) {
  RootObject root;
  CObject* base = root.add("base", nullptr, "test:base");
  CObject* derived = root.add("derived", nullptr, "test:derived");
  for (CObject* o : {base, derived}) {
    ASSERT_EQ(o->setAttrInt(CString("alpha"), 1, 1), nullptr);
    ASSERT_EQ(o->setAttrInt(CString("shared"), 1, 1), nullptr);
    ASSERT_EQ(o->setAttrInt(CString("beta"), 1, 1), nullptr);
  }
  EXPECT_EQ(g_calls, (std::vector<std::string>{"base alpha", "base shared", "base alpha", "derived shared",
                                               "derived beta"}));

  // The base table's entry serves the override.
  g_calls.clear();
  EXPECT_EQ(tableOf("test:base")->events.find("ping")->value.plain(derived), nullptr);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"derived ping"}));

  CAttrMap args;
  args.findOrInsert("word")->value.setFromText("hi");
  EXPECT_EQ(tableOf("test:derived")->events.find("echo")->value.withArgs(derived, args), nullptr);
  EXPECT_EQ(g_calls.back(), "echo hi");
}

TEST_F(CClassTables, StubsPassErrorsOnWithTheObjectsFullName) {
  RootObject root;
  CObject* base = root.add("base", nullptr, "test:base");
  CError* e = tableOf("test:base")->events.find("ping")->value.plain(base);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->lines.count, 3);
  const std::string stub = text(*e->lines[2]);
  EXPECT_NE(stub.find("CClassTableTest.cpp( "), std::string::npos) << stub;
  EXPECT_TRUE(stub.ends_with(" ) // base")) << stub;
  EXPECT_EQ(takeMessage(e), "Ping failed.");
}

TEST_F(CClassTables, DuplicateTagStopsItsTableAndTheFirstCreatorStays) {
  CClassTable* before = tableOf("test:base");
  const CCreatorRecord table[] = {
      {"test:dup-first", &createObject<CQuietProbe>, &CBaseProbe::registerHandlers},
      {"test:base", &createObject<CDerivedProbe>, &CDerivedProbe::registerHandlers},
      {"test:dup-after", &createObject<CQuietProbe>, &CBaseProbe::registerHandlers},
      {"", nullptr, nullptr},
  };
  CError* e = registerCreatorTable(table);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->lines.count, 3); // message, registerCreator, registerCreatorTable
  EXPECT_EQ(takeMessage(e), "Creator for 'test:base' has already been registered.");

  CObjectCreator creator = nullptr;
  CClassTable* found = nullptr;
  EXPECT_TRUE(CObject::findCreator(CString("test:dup-first"), &creator, &found));
  EXPECT_FALSE(CObject::findCreator(CString("test:dup-after"), &creator, &found));
  ASSERT_TRUE(CObject::findCreator(CString("test:base"), &creator, &found));
  EXPECT_EQ(creator, &createObject<CBaseProbe>);
  EXPECT_EQ(found, before);
}

// The tags of the program's creator tables; each class registers under one.
const char* const kProgramTags[] = {
    "audio:audio-env", "audio:cctable", "audio:cvt-bw", "audio:cvt-enum", "audio:cvt-freq", "audio:cvt-gain",
    "audio:cvt-percent", "audio:cvt-real", "audio:cvt-text", "audio:cvt-time", "audio:ext-param",
    "audio:ext-param-list", "audio:fltgen-array", "audio:fltgen-array-item", "audio:fltgen-lphp1", "audio:fltgen-rbj",
    "audio:fltgen-serial", "audio:fltgen-serial-item", "audio:interface-base", "audio:interface-client",
    "audio:modBypass", "audio:modFilterIIR", "audio:modNode", "audio:modOutput", "audio:modQXR", "audio:param",
    "audio:param-alloc", "audio:param-collector", "audio:param-filter-bypass-group-solo", "audio:param-registry",
    "audio:param-remap", "audio:param-shared-storage", "audio:process-bypass-state", "audio:process-def",
    "audio:process-link", "audio:viz-collector", "core:attr-doubler", "core:object", "core:shared-attribute",
    "core:timer", "font", "imageset", "other:param-interface-base-connector-uni",
    "other:param-interface-client-connector-uni", "ui:button-ab", "ui:button-base", "ui:caption", "ui:color-fill",
    "ui:color-picker", "ui:color-swatch", "ui:control-array", "ui:dynamic-color", "ui:dynamic-palette",
    "ui:dynlist-presets", "ui:dynlist-value-list", "ui:dynlist-whats-new", "ui:frame-base", "ui:global-settings",
    "ui:gradient-base", "ui:history", "ui:interval-timer", "ui:knob", "ui:knob-labels", "ui:last-check-date",
    "ui:mouse-move-notifier", "ui:param-bridge", "ui:param-data", "ui:param-group-controller",
    "ui:param-group-selector", "ui:picture", "ui:plugin-control", "ui:preset-manager", "ui:quick-preset-selector",
    "ui:readout", "ui:readout-alt", "ui:scroller-bar", "ui:selector-fps", "ui:selector-scale", "ui:shadow",
    "ui:simple-slider", "ui:spotlight-base", "ui:state-data", "ui:state-switch", "ui:status-line-controller",
    "ui:style", "ui:textview", "ui:textview-br", "ui:textview-p", "ui:ui-event-bridge", "ui:ui-param", "ui:ui-param-controller",
    "ui:update-timer", "ui:update-timer-group", "ui:url-opener", "ui:value-list", "ui:value-list-manual", "ui:view",
    "ui:view-color-slot", "ui:view-command", "ui:view-state", "ui:viz-exchange", "ui:win-error-message",
    "ui:window-closer", "ui:window-drag", "ui:window-opener", "ui:window-renderer", "ui:window-shared-data",
};

TEST(CreatorTables, CoreTableIsSortedAndUsesOnlyProgramTags) {
  static_assert(std::size(kProgramTags) == 107);
  const std::set<std::string> program(std::begin(kProgramTags), std::end(kProgramTags));
  std::string previous;
  int records = 0;
  const CCreatorRecord* record = g_coreCreatorTable;
  for (; record->creator; ++record, ++records) {
    EXPECT_TRUE(program.count(record->tag)) << record->tag;
    EXPECT_LT(previous, record->tag);
    EXPECT_NE(record->registerHandlers, nullptr) << record->tag;
    previous = record->tag;
  }
  EXPECT_STREQ(record->tag, "");
  EXPECT_EQ(record->registerHandlers, nullptr);
  EXPECT_EQ(records, 8);
}

} // namespace
} // namespace zel
