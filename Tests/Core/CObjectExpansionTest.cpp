#include <gtest/gtest.h>

#include <string>

#include "Core/CObject.h"
#include "Support/ObjectTree.h"

namespace zel {
namespace {

using test::RootObject;
using test::takeAllLines;
using test::setText;
using test::takeMessage;
using test::text;

// root
//   ui
//     style      color=red
//   parent       p=10 title="Panel title" one=1 b=ne
//     self       own=mine
class CObjectExpansion : public testing::Test {
protected:
  void SetUp() override {
    CObject* ui = root.add("ui");
    style = root.add("style", ui);
    parent = root.add("parent");
    self = root.add("self", parent);
    setText(style, "color", "red");
    setText(parent, "p", "10");
    setText(parent, "title", "Panel title");
    setText(parent, "one", "1");
    setText(parent, "b", "ne");
    setText(self, "own", "mine");
  }

  static CAttrValue& stored(CObject* o, const char* name) { return o->getAttributes().findOrInsert(name)->value; }

  RootObject root;
  CObject* style = nullptr;
  CObject* parent = nullptr;
  CObject* self = nullptr;
};

TEST_F(CObjectExpansion, ReferenceForms) {
  // Text stored outside the setters keeps its braces until it is referred to.
  stored(parent, "ref").setFromText("{one}");
  const struct {
    const char* name;
    const char* text;
    const char* expected;
    uint8_t type;
  } cases[] = {
      // From the parent, typed again: 10 becomes an int.
      {"v", "{p}", "10", CAttrValue::kInt},
      // "@": this object only.
      {"v", "{@p}", "", CAttrValue::kEmpty},
      {"own", "{@}", "mine", CAttrValue::kString},
      {"v", "{@one?x}{p}", "x10", CAttrValue::kString},
      {"v", "{missing?dflt}", "dflt", CAttrValue::kString},
      // Empty: the same attribute, here or above.
      {"p", "{}", "10", CAttrValue::kInt},
      {"v", "{full-name}", "parent.self", CAttrValue::kString},
      {"title", "{/^?Panel}", "Panel title", CAttrValue::kString},
      {"caption", "{/^?Panel}", "Panel", CAttrValue::kString},
      {"v", "{/^ title?Untitled}", "Panel title", CAttrValue::kString},
      {"v", "{/^ caption?Untitled}", "Untitled", CAttrValue::kString},
      {"v", "{/ui.style color}", "red", CAttrValue::kString},
      {"v", "{/nowhere color?gone}", "gone", CAttrValue::kString},
      {"v", "x{one}y", "x1y", CAttrValue::kString},
      // Inner first; its result becomes part of the outer name: {one}.
      {"v", "{o{b}}", "1", CAttrValue::kInt},
      // A replacement holding a reference is expanded again.
      {"v", "{ref}", "1", CAttrValue::kInt},
      // No "}" after the last "{": stored as it is.
      {"v", "{abc", "{abc", CAttrValue::kString},
      {"v", "a}{b", "a}{b", CAttrValue::kString},
      {"v", "{one}{", "{one}{", CAttrValue::kString},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(takeAllLines(self->setAttribute(CString(c.name), CString(c.text), 1)), "") << c.text;
    EXPECT_EQ(text(self->getAttributes().find(c.name)->value.getString()), c.expected) << c.text;
    EXPECT_EQ(self->getAttributes().find(c.name)->value.type, c.type) << c.text;
  }
}

TEST_F(CObjectExpansion, ValuesExpandOnlyWhenTheyAreStringsFromData) {
  CAttrValue value;
  value.setFromText("{p}");
  ASSERT_EQ(self->setAttributeValue(CString("a"), value, 1), nullptr);
  EXPECT_EQ(self->getAttributes().find("a")->value.type, CAttrValue::kInt);
  value.setFromText("010");
  ASSERT_EQ(self->setAttributeValue(CString("b"), value, 1), nullptr);
  EXPECT_EQ(self->getAttributes().find("b")->value.type, CAttrValue::kString);
  value.setRawText("{p}");
  ASSERT_EQ(self->setAttributeValue(CString("c"), value, 1), nullptr);
  EXPECT_EQ(text(self->getAttrString("c")), "{p}");
  EXPECT_TRUE(self->getAttributes().find("c")->value.flags & CAttrValue::kRawText);
}

TEST_F(CObjectExpansion, TextFromOutsideIsStoredRawAndNeverExpanded) {
  // Typed text that looks like a binding binds nothing.
  ASSERT_EQ(self->setAttrString(CString("typed"), CString("{*/parent p}"), 1), nullptr);
  EXPECT_EQ(text(self->getAttrString("typed")), "{*/parent p}");
  setText(parent, "p", "11");
  EXPECT_EQ(text(self->getAttrString("typed")), "{*/parent p}");
  ASSERT_EQ(self->setAttrString(CString("number"), CString("12"), 1), nullptr);
  EXPECT_EQ(self->getAttributes().find("number")->value.type, CAttrValue::kString);
  EXPECT_EQ(self->getAttrInt("number"), 12);

  // Raw text that data refers to is taken as it is, never searched again; the
  // text around it still expands.
  ASSERT_EQ(parent->setAttrString(CString("typed"), CString("{one}"), 1), nullptr);
  setText(self, "shown", "<{/^ typed}> {one}");
  EXPECT_EQ(text(self->getAttrString("shown")), "<{one}> 1");
  setText(self, "bound", "{*/parent typed}");
  EXPECT_EQ(text(self->getAttrString("bound")), "{one}");
  // A raw value reaches a bound object raw.
  ASSERT_EQ(parent->setAttrString(CString("typed"), CString("{p}"), 1), nullptr);
  EXPECT_EQ(text(self->getAttrString("bound")), "{p}");
  EXPECT_TRUE(self->getAttributes().find("bound")->value.flags & CAttrValue::kRawText);
  // Any other store drops the mark.
  setText(parent, "typed", "{p}");
  EXPECT_EQ(text(self->getAttrString("bound")), "11");
}

TEST_F(CObjectExpansion, SelfReferringTextIsAnErrorNotAnEndlessLoop) {
  // Stored text that refers back to itself, and a child name from data that
  // does so through the full name.
  stored(parent, "loop").setFromText("{loop}");
  CObject* named = root.add("{full-name}", parent);
  const struct {
    CObject* object;
    const char* name;
    const char* text;
  } cases[] = {{self, "loop", "{loop}"}, {named, "title", "{full-name}"}};
  for (const auto& c : cases) {
    const std::string lines = takeAllLines(c.object->setAttribute(CString(c.name), CString(c.text), 1));
    EXPECT_NE(lines.find("The references in attribute '" + std::string(c.name) + "' still expand after 256 rounds"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find(" // " + text(c.object->getFullName()) + "\n"), std::string::npos) << lines;
    EXPECT_EQ(c.object->getAttributes().find(c.name), nullptr);
  }
}

} // namespace
} // namespace zel
