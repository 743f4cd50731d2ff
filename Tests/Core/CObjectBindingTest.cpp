#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CCreatorTable.h"
#include "Core/CObject.h"
#include "Support/ObjectTree.h"

namespace zel {
namespace {

using test::RootObject;
using test::takeAllLines;
using test::setText;
using test::takeMessage;
using test::text;

std::vector<std::string> g_told;

// Records what it is told; when told, may release another object or itself.
class CBindingProbe : public CObject {
public:
  [[nodiscard]] CError* onBoundAttrChanged(CObject* source, const CString& name, const CAttrValue& value) override {
    g_told.push_back(text(getFullName()) + " " + text(name));
    if (releaseWhenTold) {
      CObject* victim = releaseWhenTold;
      releaseWhenTold = nullptr;
      const bool self = victim == this;
      victim->release();
      if (self) return nullptr;
    }
    return CObject::onBoundAttrChanged(source, name, value);
  }
  CObject* releaseWhenTold = nullptr;

protected:
  ~CBindingProbe() override = default;
};

const CCreatorRecord kProbeTable[] = {
    {"test:binding-probe", &createObject<CBindingProbe>, &CObject::registerHandlers},
    {"", nullptr, nullptr},
};

// root
//   ui
//     style       button-image-set=btn x=ui-style
//     item
//   style         x=root-style
//   style#1       x=second
//   panel         fps=30
//     view
//   ro            (read-only)
class CObjectBinding : public testing::Test {
protected:
  void SetUp() override {
    test::registerOnce(kProbeTable);
    g_told.clear();
    CObject* ui = root.add("ui");
    uiStyle = root.add("style", ui);
    item = root.add("item", ui);
    setText(uiStyle, "button-image-set", "btn");
    setText(uiStyle, "x", "ui-style");
    setText(root.add("style"), "x", "root-style");
    setText(root.add("style"), "x", "second");
    panel = root.add("panel");
    setText(panel, "fps", "30");
    view = root.add("view", panel);
    readOnly = root.add("ro");
    setText(readOnly, "x", "locked");
    ASSERT_EQ(readOnly->initChilds(), nullptr);
    ASSERT_TRUE(readOnly->isReadOnly());
  }

  static std::string get(CObject* o, const char* name) {
    auto* entry = o->getAttributes().find(name);
    return entry ? text(entry->value.getString()) : "<absent>";
  }
  CObject* probe(const char* name, CObject* parent = nullptr) { return root.add(name, parent, "test:binding-probe"); }

  RootObject root;
  CObject* uiStyle = nullptr;
  CObject* item = nullptr;
  CObject* panel = nullptr;
  CObject* view = nullptr;
  CObject* readOnly = nullptr;
};

TEST_F(CObjectBinding, BoundAttributesTakeTheSourceValueAndFollowIt) {
  setText(view, "image", "{*/ui.style button-image-set}");
  setText(view, "rate", "{*/^ fps}");
  EXPECT_EQ(get(view, "image"), "btn");
  EXPECT_EQ(view->getAttributes().find("rate")->value.type, CAttrValue::kInt);
  setText(uiStyle, "button-image-set", "btn2");
  ASSERT_EQ(panel->setAttrInt(CString("fps"), 60, 1), nullptr);
  EXPECT_EQ(get(view, "image"), "btn2");
  EXPECT_EQ(view->getAttrInt("rate"), 60);
  // Only the bound attribute is followed.
  setText(uiStyle, "x", "changed");
  EXPECT_EQ(get(view, "x"), "<absent>");
  EXPECT_EQ(text(view->bindAttr(CString("other"), CString("/ui.style x"))), "changed");
}

TEST_F(CObjectBinding, BaseNamesAreSoughtFromTheObjectUpwards) {
  // The nearest level that has the base name; there the lowest number.
  setText(item, "s", "{*style x}");
  setText(view, "s", "{*style x}");
  EXPECT_EQ(get(item, "s"), "ui-style");
  EXPECT_EQ(get(view, "s"), "root-style");
}

TEST_F(CObjectBinding, UnusableBindingsGiveTheEmptyTextAndBindNothing) {
  const char* texts[] = {"{*missing x}", "{*/panel.view x}", "{*ro x}", "{*/ui.style}", "{*}", "{* }"};
  for (const char* t : texts) {
    setText(view, "b", t);
    EXPECT_EQ(view->getAttributes().find("b")->value.type, CAttrValue::kEmpty) << t;
  }
  ASSERT_EQ(view->setAttrInt(CString("x"), 1, 1), nullptr);
  setText(uiStyle, "x", "changed");
  EXPECT_EQ(view->getAttributes().find("b")->value.type, CAttrValue::kEmpty);

  // "scheme" is bound but never read now.
  setText(uiStyle, "scheme", "first");
  setText(view, "sch", "{*/ui.style scheme}");
  EXPECT_EQ(get(view, "sch"), "");
  setText(uiStyle, "scheme", "second");
  EXPECT_EQ(get(view, "sch"), "second");
}

TEST_F(CObjectBinding, WatchersReleasedWhileBeingToldAreNotTouched) {
  for (bool releaseSelf : {false, true}) {
    SCOPED_TRACE(releaseSelf ? "a watcher releases itself" : "a watcher releases the next one");
    CObject* source = root.add("source");
    CObject* a = probe("a");
    CObject* b = probe("b");
    // Watchers are told in address order.
    auto* first = static_cast<CBindingProbe*>(a < b ? a : b);
    auto* second = static_cast<CBindingProbe*>(a < b ? b : a);
    setText(first, "v", "{*/source v}");
    setText(second, "v", "{*/source v}");
    first->releaseWhenTold = releaseSelf ? first : second;
    const std::string survivor = text((releaseSelf ? second : first)->getFullName());
    g_told.clear();
    setText(source, "v", "1");
    EXPECT_EQ(g_told.size(), releaseSelf ? 2u : 1u);
    EXPECT_EQ(root->findChild(CString(survivor.c_str()))->getAttrInt("v"), 1);
    g_told.clear();
    setText(source, "v", "2");
    EXPECT_EQ(g_told, std::vector<std::string>{survivor + " v"});
    source->release();
    root->findChild(CString(survivor.c_str()))->release();
  }
}

TEST_F(CObjectBinding, BindingsThatFeedEachOtherEndWithAnError) {
  CObject* a = root.add("a");
  CObject* b = root.add("b");
  setText(a, "x", "{*/b x}");
  // Storing b's side already tells a, which tells b, and so on.
  const char* loop = "Bound attribute 'x' still changes others after 64 levels; the bindings form a loop.";
  EXPECT_EQ(takeMessage(b->setAttribute(CString("x"), CString("{*/a x}"), 1)), loop);
  EXPECT_EQ(takeMessage(a->setAttribute(CString("x"), CString("5"), 1)), loop);
}

// root.schemes.dark   color=black size=3
TEST_F(CObjectBinding, SchemesCopyAndFollowTheirAttributes) {
  CObject* dark = root.add("dark", root.add("schemes"));
  setText(dark, "color", "black");
  setText(dark, "size", "3");
  setText(dark, "scheme", "base");

  CObject* all = root.add("all", panel);
  ASSERT_EQ(takeAllLines(all->processSchemeAttribute(CString("/schemes.dark"), 1)), "");
  EXPECT_EQ(get(all, "color"), "black");
  EXPECT_EQ(all->getAttrInt("size"), 3);
  EXPECT_EQ(get(all, "scheme"), "base");
  // Every attribute, the full name included.
  EXPECT_EQ(text(all->getFullName()), "schemes.dark");

  CObject* some = root.add("some", panel);
  ASSERT_EQ(takeAllLines(some->processSchemeAttribute(CString("/schemes.dark color=colour  size =  scheme"), 1)),
            "");
  EXPECT_EQ(get(some, "colour"), "black");
  EXPECT_EQ(get(some, "color"), "<absent>");
  EXPECT_EQ(get(some, "size"), "3");
  EXPECT_EQ(get(some, "scheme"), "<absent>");

  setText(dark, "color", "white");
  EXPECT_EQ(get(all, "color"), "white");
  EXPECT_EQ(get(some, "colour"), "white");

  // A released follower is no longer told.
  all->release();
  setText(dark, "size", "4");
  EXPECT_EQ(some->getAttrInt("size"), 4);
}

TEST_F(CObjectBinding, SchemeErrorsAndMisses) {
  EXPECT_EQ(takeMessage(view->processSchemeAttribute(CString("ro"), 1)),
            "Attaching to read-only scheme 'ro' is an error.");
  const std::string lines = takeAllLines(view->processSchemeAttribute(CString("/panel.view x"), 1));
  EXPECT_EQ(lines.substr(0, lines.find('\n')), "Circular scheme '/panel.view' reference.");
  EXPECT_NE(lines.find(" // panel.view\n"), std::string::npos) << lines;
  // A copy that fails leaves the follower attached on both sides, so that its
  // release detaches it from the scheme.
  CObject* scheme = root.add("scheme");
  CObject* follower = root.add("follower", panel);
  scheme->getAttributes().findOrInsert("v")->value.setFromText("{v}");
  panel->getAttributes().findOrInsert("v")->value.setFromText("{v}");
  EXPECT_NE(takeAllLines(follower->processSchemeAttribute(CString("scheme v"), 1)).find("still expand"),
            std::string::npos);
  follower->release();
  setText(scheme, "v", "1");

  const uint32_t count = view->getAttributes().count;
  EXPECT_EQ(view->processSchemeAttribute(CString("missing"), 1), nullptr);
  EXPECT_EQ(view->processSchemeAttribute(CString("   "), 1), nullptr);
  EXPECT_EQ(view->getAttributes().count, count);
}

} // namespace
} // namespace zel
