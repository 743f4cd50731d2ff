#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CObject.h"
#include "Core/CTreeMap.h"
#include "Support/ConsoleCapture.h"
#include "Support/DataSetLoad.h"
#include "Support/ObjectTree.h"
#include "Support/SetterProbe.h"

namespace zel {
namespace {

using test::RootObject;
using test::takeAllLines;
using test::takeMessage;
using test::text;

std::vector<std::string> g_log;

class CWidget : public CObject {
protected:
  ~CWidget() override { g_log.push_back("destroy " + text(getFullName())); }
};

class CGadget : public CObject {
protected:
  ~CGadget() override { g_log.push_back("destroy " + text(getFullName())); }
};

// Records its life-cycle steps and fails at the step its "fail-at"
// attribute names; the attribute arrives through the pending map.
class CStagedWidget : public CWidget {
public:
  [[nodiscard]] CError* init() override {
    g_log.push_back("init");
    if (CError* e = CObject::init()) return e;
    return failAt("init");
  }
  [[nodiscard]] CError* initAttributes() override {
    g_log.push_back("initAttributes");
    if (CError* e = CObject::initAttributes()) return e;
    return failAt("initAttributes");
  }
  [[nodiscard]] CError* initChilds() override {
    g_log.push_back("initChilds");
    if (CError* e = CObject::initChilds()) return e;
    return failAt("initChilds");
  }

protected:
  ~CStagedWidget() override = default;

private:
  [[nodiscard]] CError* failAt(const char* stage) {
    if (!getAttrString("fail-at").equals(stage)) return nullptr;
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_Test_stage_Failed Failed at %1.", CString(stage));
  }
};

const CCreatorRecord kTable[] = {
    {"test:typed-gadget", &createObject<CGadget>, &CObject::registerHandlers},
    {"test:typed-staged", &createObject<CStagedWidget>, &CObject::registerHandlers},
    {"test:typed-widget", &createObject<CWidget>, &CObject::registerHandlers},
    {"", nullptr, nullptr},
};

// The run-time templates, loaded from data as at start-up.
const char* const kTemplates = R"(<data-set>
  <template name="widget-tpl" creator="test:typed-widget" colour="blue" size="3"/>
  <template name="gadget-tpl" creator="test:typed-gadget"/>
  <template name="staged-tpl" creator="test:typed-staged">
    <test:typed-widget name="part"/>
  </template>
</data-set>)";

// root
//   panel            (plain; the asking object)
//     widget, gadget
//   5                (a widget, for attributes read as numbers)
//   stale
//   the holders of the run-time templates
struct Tree {
  // Read in place, so it outlives the templates.
  const std::vector<uint8_t> templates = test::compileText(kTemplates);
  RootObject root;
  CObject* panel;
  CObject* widget;
  CObject* gadget;
  CObject* five;
  // Any valid pointer that no lookup here yields: the "stale" result.
  CObject* stale;

  Tree() {
    test::registerOnce(kTable);
    panel = root.add("panel");
    widget = root.add("widget", panel, "test:typed-widget");
    gadget = root.add("gadget", panel, "test:typed-gadget");
    five = root.add("5", nullptr, "test:typed-widget");
    stale = root.add("stale", nullptr, "test:typed-widget");
    EXPECT_EQ(takeAllLines(test::loadBytes(root.get(), templates, true, 0)), "");
    g_log.clear();
  }
};

enum class Result { kObject, kNull, kUnchanged };

struct Expect {
  std::string message; // empty: success
  Result result;
  CObject* object = nullptr; // for kObject
};

// The outcome of one lookup: the first line, the count of lines (message and
// one location line, whose context is the asking object) and the result.
void check(CError* e, CObject* result, CObject* stale, const Expect& expected, const std::string& asker,
           const std::string& label) {
  if (expected.message.empty()) {
    EXPECT_EQ(takeAllLines(e), "") << label;
  } else {
    ASSERT_NE(e, nullptr) << label;
    ASSERT_EQ(e->lines.count, 2) << label;
    EXPECT_TRUE(text(*e->lines[1]).ends_with(") // " + asker)) << label << ": " << text(*e->lines[1]);
    EXPECT_EQ(takeMessage(e), expected.message) << label;
  }
  switch (expected.result) {
  case Result::kObject: EXPECT_EQ(result, expected.object) << label; break;
  case Result::kNull: EXPECT_EQ(result, nullptr) << label; break;
  case Result::kUnchanged: EXPECT_EQ(result, stale) << label; break;
  }
}

TEST(TypedLookup, FindObjectCheckedResultStates) {
  Tree t;
  const struct {
    const char* path;
    Expect expected;
  } cases[] = {
      {".widget", {"", Result::kObject, t.widget}},
      {"panel.widget", {"", Result::kObject, t.widget}},
      {"5", {"", Result::kObject, t.five}},
      {"", {"Unable to find object '' ('') at panel.", Result::kUnchanged}},
      {".missing", {"Unable to find object '.missing' ('panel.missing') at panel.", Result::kUnchanged}},
      {"^missing.x", {"Unable to find object '^missing.x' ('missing.x') at panel.", Result::kUnchanged}},
      {".gadget", {"Incompatible type of object '.gadget' ('panel.gadget') at panel.", Result::kNull}},
      // The asking object itself, which is no widget.
      {".", {"Incompatible type of object '.' ('panel') at panel.", Result::kNull}},
  };
  for (const auto& c : cases) {
    CWidget* result = static_cast<CWidget*>(t.stale);
    CError* e = t.panel->findObjectChecked(&result, CString(c.path));
    check(e, result, t.stale, c.expected, "panel", c.path);
  }
}

TEST(TypedLookup, FindObjectCheckedSelfAndPlainObjects) {
  Tree t;
  CWidget* self = nullptr;
  EXPECT_EQ(takeAllLines(t.widget->findObjectChecked(&self, CString("."))), "");
  EXPECT_EQ(self, t.widget);
  // CObject makes no class test.
  CObject* any = nullptr;
  EXPECT_EQ(takeAllLines(t.panel->findObjectChecked(&any, CString(".gadget"))), "");
  EXPECT_EQ(any, t.gadget);
  any = t.stale;
  EXPECT_EQ(takeMessage(t.panel->findObjectChecked(&any, CString(".none"))),
            "Unable to find object '.none' ('panel.none') at panel.");
  EXPECT_EQ(any, t.stale);
}

TEST(TypedLookup, FindObjectByAttrResultStates) {
  Tree t;
  ASSERT_EQ(t.panel->setAttribute(CString("to-widget"), CString(".widget"), 1), nullptr);
  ASSERT_EQ(t.panel->setAttribute(CString("to-gadget"), CString(".gadget"), 1), nullptr);
  ASSERT_EQ(t.panel->setAttribute(CString("to-missing"), CString(".missing"), 1), nullptr);
  ASSERT_EQ(t.panel->setAttribute(CString("empty"), CString(""), 1), nullptr);
  ASSERT_EQ(t.panel->setAttrInt(CString("number"), 5, 1), nullptr);
  ASSERT_EQ(t.panel->setAttribute(CString("flag"), CString("true"), 1), nullptr);
  ASSERT_EQ(t.panel->setAttrPointer(CString("pointer"), t.widget, 1), nullptr);
  // Only the asking object's own attributes count.
  ASSERT_EQ(t.root->setAttribute(CString("inherited"), CString("panel.widget"), 1), nullptr);

  const struct {
    const char* attr;
    bool required;
    Expect expected;
  } cases[] = {
      {"to-widget", true, {"", Result::kObject, t.widget}},
      // An int is looked up by its text form.
      {"number", true, {"", Result::kObject, t.five}},
      {"absent", false, {"", Result::kNull}},
      {"absent", true, {"Object name attribute 'absent' cannot be empty at panel.", Result::kNull}},
      {"empty", false, {"", Result::kNull}},
      {"empty", true, {"Object name attribute 'empty' cannot be empty at panel.", Result::kNull}},
      // A value with no text form counts as empty.
      {"pointer", true, {"Object name attribute 'pointer' cannot be empty at panel.", Result::kNull}},
      {"inherited", false, {"", Result::kNull}},
      // An optional attribute may be empty, not wrong.
      {"to-missing",
       false,
       {"Name attribute 'to-missing' refers to a non-existent object '.missing' ('panel.missing') at panel.",
        Result::kUnchanged}},
      {"flag",
       true,
       {"Name attribute 'flag' refers to a non-existent object 'true' ('true') at panel.", Result::kUnchanged}},
      {"to-gadget",
       false,
       {"Name attribute 'to-gadget' refers to object '.gadget' ('panel.gadget') of incompatible type at panel.",
        Result::kNull}},
  };
  for (const auto& c : cases) {
    CWidget* result = static_cast<CWidget*>(t.stale);
    CError* e = t.panel->findObjectByAttr(&result, CString(c.attr), c.required);
    check(e, result, t.stale, c.expected, "panel", c.attr);
  }

  CObject* any = nullptr;
  EXPECT_EQ(takeAllLines(t.panel->findObjectByAttr(&any, CString("to-gadget"), true)), "");
  EXPECT_EQ(any, t.gadget);
}

TEST(TypedLookup, CreateChildFromTemplateInitialisesWithThePendingMap) {
  Tree t;
  CAttrMap pending;
  pending.findOrInsert("colour")->value.setFromText("red");

  CWidget* child = nullptr;
  ASSERT_EQ(takeAllLines(t.panel->createChild(&child, CString("widget-tpl"), CString("made"), true, &pending)), "");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->getParent(), t.panel);
  EXPECT_EQ(text(child->getFullName()), "panel.made");
  EXPECT_EQ(text(child->getTag()), "test:typed-widget");
  // The template's values, then the pending map's, which win.
  EXPECT_EQ(text(child->getAttrString("colour")), "red");
  EXPECT_EQ(child->getAttrInt("size"), 3);
  EXPECT_EQ(child->getState(), CObject::kStateChildsReady);

  // The life cycle in order, the template's children made in initAttributes.
  CWidget* staged = nullptr;
  ASSERT_EQ(takeAllLines(t.panel->createChild(&staged, CString("staged-tpl"), CString("staged"), true, nullptr)), "");
  EXPECT_EQ(g_log, (std::vector<std::string>{"init", "initAttributes", "initChilds"}));
  EXPECT_NE(staged->findChild(CString("part")), nullptr);

  // Without a template of that name the name is a creator tag.
  CWidget* direct = nullptr;
  ASSERT_EQ(takeAllLines(t.panel->createChild(&direct, CString("test:typed-widget"), CString("made"), false, nullptr)),
            "");
  EXPECT_EQ(text(direct->getFullName()), "panel.made#1");
}

TEST(TypedLookup, CreateChildKeepsNoPointerToThePendingMap) {
  Tree t;
  // Keeps the objects made writable.
  test::SharedRootScope shared(t.root.get());
  CWidget* child = nullptr;
  {
    CAttrMap pending;
    pending.findOrInsert("colour")->value.setFromText("red");
    ASSERT_EQ(takeAllLines(t.panel->createChild(&child, CString("widget-tpl"), CString("made"), true, &pending)), "");
  }
  // The map has gone: a later init must not read it (the sanitizer build
  // would see it).
  ASSERT_EQ(child->setAttribute(CString("colour"), CString("green"), 1), nullptr);
  ASSERT_EQ(takeAllLines(child->init()), "");
  EXPECT_EQ(text(child->getAttrString("colour")), "blue");
}

TEST(TypedLookup, CreateChildFailures) {
  test::ConsoleCapture console;
  const struct {
    const char* templateName;
    bool check;
    bool plainResult; // createChild<CObject> instead of <CWidget>
    const char* message;
    std::vector<std::string> log; // destroyed objects
  } cases[] = {
      {"unknown", true, false, "Run-time template 'unknown' does not exist.", {}},
      {"unknown", true, true, "Run-time template 'unknown' does not exist.", {}},
      // Neither template nor creator tag: a plain CObject, released again.
      {"unknown", false, false, "Object of invalid class created (child tag 'unknown', child name 'made').", {}},
      {"gadget-tpl",
       true,
       false,
       "Object of invalid class created (child tag 'gadget-tpl', child name 'made').",
       {"destroy panel.made"}},
  };
  for (const auto& c : cases) {
    Tree t;
    const int32_t before = t.panel->getChildren().count;
    CObject* result = t.stale;
    CError* e;
    if (c.plainResult) {
      e = t.panel->createChild(&result, CString(c.templateName), CString("made"), c.check, nullptr);
    } else {
      CWidget* widget = static_cast<CWidget*>(t.stale);
      e = t.panel->createChild(&widget, CString(c.templateName), CString("made"), c.check, nullptr);
      result = widget;
    }
    check(e, result, t.stale, {c.message, Result::kNull}, "panel", c.message);
    EXPECT_EQ(t.panel->getChildren().count, before) << c.message;
    EXPECT_EQ(t.panel->findChild(CString("made")), nullptr) << c.message;
    EXPECT_EQ(g_log, c.log) << c.message;
  }
}

TEST(TypedLookup, CreateChildOfAnUnknownNameAsPlainObject) {
  test::ConsoleCapture console;
  Tree t;
  CObject* child = nullptr;
  ASSERT_EQ(takeAllLines(t.panel->createChild(&child, CString("unknown"), CString("made"), false, nullptr)), "");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(t.panel->findChild(CString("made")), child);
  EXPECT_EQ(child->getState(), CObject::kStateChildsReady);
}

TEST(TypedLookup, CreateChildInitFailureKeepsTheChild) {
  const char* stages[] = {"init", "initAttributes", "initChilds"};
  for (int stage = 0; stage < 3; ++stage) {
    Tree t;
    CAttrMap pending;
    pending.findOrInsert("fail-at")->value.setFromText(stages[stage]);
    CWidget* child = nullptr;
    CError* e = t.panel->createChild(&child, CString("test:typed-staged"), CString("made"), false, &pending);
    ASSERT_NE(e, nullptr);
    // The inner message and location, then one location line of createChild.
    ASSERT_EQ(e->lines.count, 3) << stages[stage];
    EXPECT_TRUE(text(*e->lines[1]).ends_with(") // panel.made"));
    EXPECT_TRUE(text(*e->lines[2]).ends_with(") // panel"));
    EXPECT_EQ(takeMessage(e), std::string("Failed at ") + stages[stage] + ".");
    // The life cycle stops at the failing step.
    EXPECT_EQ(g_log, std::vector<std::string>(stages, stages + stage + 1));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(t.panel->findChild(CString("made")), child);
  }
}

TEST(TypedLookup, CreateChildAppliesTheAttributeMapBeforeInit) {
  Tree t;
  CAttrMap pending, attributes;
  pending.findOrInsert("size")->value.setFromText("5");
  attributes.findOrInsert("shade")->value.setFromText("green");
  attributes.findOrInsert("size")->value.setFromText("4");
  CWidget* child = nullptr;
  ASSERT_EQ(
      takeAllLines(t.panel->createChild(&child, CString("widget-tpl"), CString("made"), true, &pending, &attributes)),
      "");
  EXPECT_EQ(text(child->getAttrString("shade")), "green");
  // init applies the template and the pending map after the attribute map.
  EXPECT_EQ(child->getAttrInt("size"), 5);

  // The staged widget's init already sees the attribute map's value.
  CAttrMap failAtInit;
  failAtInit.findOrInsert("fail-at")->value.setFromText("init");
  CWidget* staged = nullptr;
  CError* e = t.panel->createChild(&staged, CString("test:typed-staged"), CString("staged"), false, nullptr, &failAtInit);
  EXPECT_EQ(takeMessage(e), "Failed at init.");
  EXPECT_EQ(g_log, std::vector<std::string>{"init"});
}

TEST(TypedLookup, CreateChildAttributeErrorKeepsTheChildUninitialised) {
  test::CSetterProbe::registerTag();
  Tree t;
  CAttrMap attributes;
  attributes.findOrInsert("fails")->value.setFromText("1");
  test::CSetterProbe* child = nullptr;
  CError* e =
      t.panel->createChild(&child, CString("test:setter-probe"), CString("probe"), false, nullptr, &attributes);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(text(*e->lines[e->lines.count - 1]).ends_with(") // panel"));
  EXPECT_EQ(takeMessage(e), "Setter failed.");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(t.panel->findChild(CString("probe")), child);
  EXPECT_EQ(child->calls, std::vector<std::string>{"fails"});
  EXPECT_EQ(child->getState(), CObject::kStateConstructed);
}

TEST(TypedLookup, CreateChildPassesAddChildErrorsOn) {
  Tree t;
  // Without a global shared root, a completed object is read-only.
  ASSERT_EQ(t.panel->initChilds(), nullptr);
  CWidget* child = static_cast<CWidget*>(t.stale);
  CError* e = t.panel->createChild(&child, CString("widget-tpl"), CString("made"), true, nullptr);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->lines.count, 3);
  EXPECT_TRUE(text(*e->lines[2]).ends_with(") // panel"));
  EXPECT_EQ(takeMessage(e), "Error adding child to read-only object.");
  EXPECT_EQ(child, nullptr);
}

} // namespace
} // namespace zel
