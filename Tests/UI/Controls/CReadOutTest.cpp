// The readout on the parameter controls' bed: the texts it shows (value,
// "default-value", fallback), commits of typed text, its controller's drags
// and wheel, a plain edit field, and shared attribute paths that would
// splice another reference.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CCreatorTable.h"
#include "Support/AppDataFolders.h"
#include "Support/ObjectTree.h"
#include "Support/ParamControlFixture.h"
#include "UI/CGlobalSettings.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CUIParamController.h"

namespace zel {
namespace {

using test::AttributeList;
using test::Log;
using test::only;

// Counts the "text-changed" of what it listens to.
class TextChangedCounter : public CObject {
public:
  static void registerHandlers(CClassTable& table) {
    CObject::registerHandlers(table);
    ZEL_EVENT_HANDLER(table, "seen", TextChangedCounter, onSeen);
  }
  [[nodiscard]] CError* onSeen() {
    ++count;
    return nullptr;
  }
  int count = 0;

protected:
  ~TextChangedCounter() override = default;
};

const CCreatorRecord kReadOutCounters[] = {
    {"test:text-changed-counter", &createObject<TextChangedCounter>, &TextChangedCounter::registerHandlers},
    {"", nullptr, nullptr},
};


struct SReadoutRig : test::ParamControlFixture {
  SReadoutRig() {
    test::registerOnce(kReadOutCounters);
    find<CGlobalSettings>("global-settings")->dragPrecision = 0.005;
    find<CGlobalSettings>("global-settings")->mouseWheelPrecision = 0.05;
    CObject* object = nullptr;
    EXPECT_EQ(test::takeAllLines(control->createChild(&object, CString("test:text-changed-counter"), CString("counter"),
                                                      false, nullptr)),
              "");
    counter = dynamic_cast<TextChangedCounter*>(object);
    move(40, 30);
  }
  // A readout made as the data makes it: the data's defaults, then the attributes.
  CReadOut* add(const AttributeList& attributes, std::string* error = nullptr) {
    CAttrMap pending;
    const AttributeList defaults = {{"ui-param-tag", "ui:ui-param"},
                                    {"ui-param-controller-tag", "ui:ui-param-controller"},
                                    {"is-vertical-controller", "true"},
                                    {"update-fps", "0"}};
    for (const AttributeList* list : {&defaults, &attributes})
      for (const auto& [key, text] : *list) pending.findOrInsert(key.c_str())->value.setFromText(text.c_str());
    CReadOut* readout = nullptr;
    const std::string lines = test::takeAllLines(
        control->createChild(&readout, CString("ui:readout"), CString("readout"), false, &pending));
    if (error) *error = lines;
    else EXPECT_EQ(lines, "");
    if (readout) counter->listenObject(readout->getFullName(), CString("text-changed"), CString("seen"));
    requests();
    return readout;
  }
  static std::string title(CReadOut* readout) { return test::text(readout->getAttrString("title")); }
  // The user typed text and the view lost the focus.
  static std::string commit(CReadOut* readout, const char* typed) {
    readout->textModel->clearParagraphs();
    readout->textModel->addParagraph(CString(typed));
    return test::takeAllLines(readout->sendTextChanged());
  }
  TextChangedCounter* counter = nullptr;
};

// Which text shows: the value, "default-value", the fallback.
TEST(CReadOut, ShownText) {
  struct SCase {
    const char* name;
    AttributeList attributes;
    const char* title;
    bool disabled;
  } const cases[] = {
      {"the value", {{"bridge", "ui.live-bridge"}, {"group-selector", "0"}}, "0.000", false},
      {"element -1: default-value, no fallback",
       {{"bridge", "ui.live-bridge"}, {"bridge-def", "ui.live-bridge"}, {"element", "-1"}, {"default-value", "n/a"}},
       "n/a", true},
      {"element -1 without default-value",
       {{"bridge", "ui.live-bridge"}, {"bridge-def", "ui.live-bridge"}, {"element", "-1"}}, "", true},
      {"inactive: the fallback", {{"bridge", "ui.none-bridge"}, {"bridge-def", "ui.live-bridge"}}, "0.000", true},
      {"inactive: default-value before the fallback",
       {{"bridge", "ui.none-bridge"}, {"bridge-def", "ui.live-bridge"}, {"default-value", "off"}}, "off", true},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    SReadoutRig rig;
    ASSERT_EQ(rig.load(R"(<ui:param-bridge name="none-bridge" interface-client="ui.interface-client" param="plugin.modMain.none"/>)",
                       rig.editor.root()->findObject(CString("ui"))),
              "");
    rig.poll();
    CReadOut* readout = rig.add(k.attributes);
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(SReadoutRig::title(readout), k.title);
    EXPECT_EQ(readout->disabled, k.disabled);
    EXPECT_EQ(readout->controller, nullptr);
  }
}

TEST(CReadOut, FollowsTheValue) {
  SReadoutRig rig;
  CReadOut* readout = rig.add({{"bridge", "ui.live-bridge"}, {"group-selector", "0"}});
  ASSERT_NE(readout, nullptr);
  ASSERT_NE(readout->mainParam, nullptr);
  test::ParamControlFixture::setValue(readout->mainParam, 0, 0.75);
  EXPECT_EQ(SReadoutRig::title(readout), "500.000");
  // The element, set later, shows its own value.
  test::ParamControlFixture::setValue(readout->mainParam, 1, 0.25);
  test::setText(readout, "element", "1");
  EXPECT_EQ(SReadoutRig::title(readout), "-500.000");
}

TEST(CReadOut, Commits) {
  struct SCase {
    const char* name;
    const char* typed;
    const char* title;
    size_t changes;
  } const cases[] = {
      {"a new value", "12.5", "12.500", 1},
      {"the same text: no edit", "0.000", "0.000", 0},
      {"empty: default-value", "", "7.000", 1},
      {"no number: the old value", "loud", "0.000", 0},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    SReadoutRig rig;
    CReadOut* readout = rig.add({{"bridge", "ui.live-bridge"}, {"group-selector", "0"}, {"default-value", "7"}});
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(SReadoutRig::commit(readout, k.typed), "");
    EXPECT_EQ(SReadoutRig::title(readout), k.title);
    EXPECT_EQ(rig.counter->count, 1);
    EXPECT_EQ(only(rig.requests(), "change-param").size(), k.changes);
  }
}

// Without bindings the readout keeps what was typed, braces and all.
TEST(CReadOut, PlainEditField) {
  SReadoutRig rig;
  CReadOut* readout = rig.add({});
  ASSERT_NE(readout, nullptr);
  EXPECT_EQ(readout->mainParam, nullptr);
  EXPECT_EQ(SReadoutRig::commit(readout, "{x}"), "");
  EXPECT_EQ(SReadoutRig::title(readout), "{x}");
  EXPECT_EQ(rig.counter->count, 1);
}

TEST(CReadOut, DragsAndWheel) {
  for (bool disabled : {false, true}) {
    SCOPED_TRACE(disabled ? "drag disabled" : "drag enabled");
    SReadoutRig rig;
    AttributeList attributes = {{"bridge", "ui.live-bridge"}, {"group-selector", "0"},
                                {"needs-ui-param-controller", "true"}};
    if (disabled) attributes.push_back({"is-ui-param-controller-drag-disabled", "true"});
    CReadOut* readout = rig.add(attributes);
    ASSERT_NE(readout, nullptr);
    ASSERT_NE(readout->controller, nullptr);
    EXPECT_TRUE(readout->controller->vertical);
    CAttrMap press;
    ASSERT_EQ(test::takeAllLines(readout->runEvent(CString("mouse-press"), press)), "");
    rig.move(40, 50);
    CAttrMap move;
    ASSERT_EQ(test::takeAllLines(readout->runEvent(CString("mouse-move"), move)), "");
    CAttrMap release;
    ASSERT_EQ(test::takeAllLines(readout->runEvent(CString("mouse-release"), release)), "");
    EXPECT_EQ(SReadoutRig::title(readout), disabled ? "0.000" : "-200.000");
    CAttrMap wheel;
    wheel.findOrInsert("delta")->value.setDouble(1.0);
    ASSERT_EQ(test::takeAllLines(readout->runEvent(CString("mouse-wheel"), wheel)), "");
    EXPECT_EQ(SReadoutRig::title(readout), disabled ? "100.000" : "-100.000");
  }
}

TEST(CReadOut, SharedAttributePathsAreChecked) {
  struct SCase {
    const char* path;
    const char* name;
    const char* attribute; // refused, or "" when accepted
  } const cases[] = {
      {"ui.shared", "value", ""},
      {"ui.shared}x{*/ui.other", "value", "shared-attribute"},
      {"ui.shared other", "value", "shared-attribute"},
      {"ui.shared", "value}", "shared-attribute-name"},
      {"ui.shared", "a b", "shared-attribute-name"},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(std::string(k.path) + " " + k.name);
    test::AppDataFolders folders;
    folders.local();
    SReadoutRig rig;
    ASSERT_EQ(rig.load(R"(<core:shared-attribute name="shared" storage-type="local" data-name="item" def-value="0.25"
        attribute="value"/>)",
                       rig.editor.root()->findObject(CString("ui"))),
              "");
    std::string error;
    CReadOut* readout = rig.add({{"shared-attribute", k.path}, {"shared-attribute-name", k.name}}, &error);
    if (!*k.attribute) {
      EXPECT_EQ(error, "");
      ASSERT_NE(readout, nullptr);
      EXPECT_NE(readout->mainParam, nullptr);
      EXPECT_EQ(SReadoutRig::title(readout), "0.25");
      continue;
    }
    EXPECT_NE(error.find(std::string("Attribute '") + k.attribute + "' may hold no brace or blank"), std::string::npos)
        << error;
    EXPECT_EQ(rig.control->findObject(CString(".readout.ui-param")), nullptr);
  }
}

} // namespace
} // namespace zel
