#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <type_traits>
#include <vector>

#include "Core/CEventRegistry.h"
#include "Core/CObject.h"
#include "Support/ConsoleCapture.h"
#include "Support/ObjectTree.h"

namespace zel {
namespace {

using test::RootObject;
using test::takeMessage;
using test::text;

// Only release() may end an object.
static_assert(!std::is_destructible_v<CObject>);

std::vector<std::string> g_events;

// Records its unlinking and destruction, and lets tests file run-time
// templates as the XML loader does.
class CProbe : public CObject {
public:
  void fileTemplate(const char* name, CObject* holder) { runtimeTemplates.findOrInsert(name)->value = holder; }

protected:
  ~CProbe() override { g_events.push_back("destroy " + text(getFullName())); }
  void unlinkAll() override {
    g_events.push_back("unlink " + text(getFullName()));
    CObject::unlinkAll();
  }
};

const CCreatorRecord kProbeTable[] = {
    {"test:probe", &createObject<CProbe>, &CObject::registerHandlers},
    {"", nullptr, nullptr},
};

// Names of the children in array order.
std::vector<std::string> childNames(CObject* parent) {
  std::vector<std::string> names;
  for (CObject* child : parent->getChildren()) names.push_back(text(child->getFullName()));
  return names;
}

TEST(CObject, RepeatedNamesAreNumbered) {
  struct Case {
    std::vector<const char*> requested;
    std::vector<std::string> expected;
  } cases[] = {
      {{"a", "a", "a#1", "a"}, {"a", "a#1", "a#2", "a#3"}},
      {{"item#5", "item", "item#5"}, {"item#5", "item", "item#6"}},
      // A suffix that is no number counts as 0.
      {{"b#x", "b#x"}, {"b", "b#1"}},
      {{"c#", "c#0"}, {"c", "c#1"}},
      {{"d#-2", "d#-2", "d"}, {"d#-2", "d#-1", "d"}},
      // Past the largest number the lowest free one is taken.
      {{"n#2147483647", "n#2147483647", "n#1", "n"}, {"n#2147483647", "n#1", "n#2", "n"}},
  };
  for (const Case& c : cases) {
    RootObject root;
    for (const char* name : c.requested) root.add(name);
    EXPECT_EQ(childNames(root.get()), c.expected) << c.requested.front();
  }
}

TEST(CObject, FindChildByBaseNumberAndHighest) {
  RootObject root;
  CObject* a = root.add("a");
  CObject* a1 = root.add("a");
  root.add("a#1");
  CObject* a3 = root.add("a");
  const struct {
    const char* name;
    CObject* expected;
  } cases[] = {
      {"a", a}, {"a#", a3}, {"a#1", a1}, {"a#0", a}, {"a#x", nullptr}, {"a#9", nullptr}, {"b", nullptr}, {"", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(root->findChild(CString(c.name)), c.expected) << c.name;
}

TEST(CObject, ReleasedNumbersAreTakenAgain) {
  RootObject root;
  root.add("a");
  CObject* a1 = root.add("a");
  CObject* a2 = root.add("a");

  a1->release();
  EXPECT_EQ(root->findChild(CString("a#1")), nullptr);
  EXPECT_EQ(text(root.add("a#1")->getFullName()), "a#1");

  a2->release();
  EXPECT_EQ(text(root.add("a")->getFullName()), "a#2");
  EXPECT_EQ(childNames(root.get()), (std::vector<std::string>{"a", "a#1", "a#2"}));
}

TEST(CObject, FullNamesRunFromTheTreeRoot) {
  RootObject root;
  CObject* a = root.add("a");
  CObject* b = root.add("b", a);
  CObject* c = root.add("c", root.add("list#2", b));
  EXPECT_EQ(text(root->getFullName()), "");
  EXPECT_EQ(text(a->getFullName()), "a");
  EXPECT_EQ(text(b->getFullName()), "a.b");
  EXPECT_EQ(text(c->getFullName()), "a.b.list#2.c");
  EXPECT_EQ(c->getTreeRoot(), root.get());
  EXPECT_EQ(c->getParent()->getParent(), b);
}

TEST(CObject, ShortNameIsTheLastSegment) {
  const struct {
    const char* fullName;
    const char* shortName;
  } cases[] = {
      {"ui.main-window.window-renderer", "window-renderer"}, {"plugin", "plugin"}, {nullptr, ""}, {"a.", ""},
  };
  for (const auto& c : cases) {
    RootObject root;
    if (c.fullName) {
      ASSERT_EQ(root->setAttribute(CString("full-name"), CString(c.fullName), 1), nullptr);
    }
    EXPECT_EQ(text(root->getShortName()), c.shortName);
  }
}

// root
//   a
//     b         <- X
//       c
//     list, list#1, list#2
//   "a/b"
class CObjectPaths : public testing::Test {
protected:
  void SetUp() override {
    a = root.add("a");
    x = root.add("b", a);
    c = root.add("c", x);
    root.add("list", a);
    root.add("list", a);
    list2 = root.add("list", a);
    slashed = root.add("a/b");
  }
  void TearDown() override { g_sharedRoot = nullptr; }

  RootObject root;
  CObject *a, *x, *c, *list2, *slashed;
};

TEST_F(CObjectPaths, FindObject) {
  RootObject shared;
  CObject* project = shared.add("project");
  const struct {
    const char* path;
    CObject* expected;
    bool withSharedRoot;
  } cases[] = {
      {"", nullptr, false},
      {".", x, false},
      {"^", a, false},
      {"^.", a, false},
      {"^^", root.get(), false},
      {"^^^", nullptr, false},
      {"^^.a", a, false},
      {".c", c, false},
      {".c.", c, false},
      {".missing", nullptr, false},
      {"a.b", x, false},
      {"/a.b", x, false},
      {"a..b", x, false},
      {"a.b.c", c, false},
      {"a.list#2", list2, false},
      {"a.b.^list#2", list2, false},
      // Text of a segment before '^' is dropped.
      {"a.b^.list#2", nullptr, false},
      {"zzz^", nullptr, false},
      {"a.b.c^^", root.get(), false},
      {"a/b", slashed, false},
      {"a.missing.c", nullptr, false},
      {"shared::project", nullptr, false},
      {"shared::project", project, true},
      {"shared::", shared.get(), true},
  };
  for (const auto& c : cases) {
    g_sharedRoot = c.withSharedRoot ? shared.get() : nullptr;
    EXPECT_EQ(x->findObject(CString(c.path)), c.expected) << c.path;
  }
}

TEST_F(CObjectPaths, ResolvePath) {
  RootObject shared;
  shared.add("project");
  const struct {
    const char* path;
    const char* expected;
    bool withSharedRoot;
  } cases[] = {
      {"", "", false},
      {".", "a.b", false},
      {"^", "a", false},
      {"^^", "", false},
      {"^^^", "", false},
      {".c", "a.b.c", false},
      {".x.y", "a.b.x.y", false},
      {"^.q", "a.q", false},
      {"a.missing.c", "a.missing.c", false},
      {"a.list#2", "a.list#2", false},
      {"a.b.c^", "a", false},
      {"a.b.c.^", "a.b", false},
      {"/a.b", "a.b", false},
      {".c/a.b", "a.b", false},
      // A missing first segment gets the full name it will have.
      {"later", "later", false},
      {"later.child", "later.child", false},
      {"shared::project", "", false},
      {"shared::project", "project", true},
      {"shared::pending.x", "pending.x", true},
  };
  for (const auto& c : cases) {
    g_sharedRoot = c.withSharedRoot ? shared.get() : nullptr;
    EXPECT_EQ(text(x->resolvePath(CString(c.path))), c.expected) << c.path;
  }
  EXPECT_EQ(text(root->resolvePath(CString("^"))), "");
}

TEST_F(CObjectPaths, ResolvedNameOfAMissingObjectIsTheNameItGets) {
  for (const char* path : {"later", ".later"}) {
    const CString resolved = a->resolvePath(CString(path));
    CObject* made = root.add("later", path[0] == '.' ? a : nullptr);
    EXPECT_EQ(text(resolved), text(made->getFullName())) << path;
  }
}

TEST_F(CObjectPaths, FullNameOfPathAndNamesUnderAPath) {
  CString out("stale");
  x->getFullNameOf(CString(".c"), out);
  EXPECT_EQ(text(out), "a.b.c");
  x->getFullNameOf(CString(".none"), out);
  EXPECT_EQ(text(out), "");

  RootObject other;
  CObject* ab = other.add("ab");
  CObject* abc = other.add("c", ab);
  const struct {
    CObject* object;
    const char* path;
    bool under, atOrUnder;
  } cases[] = {
      {x, "a", true, true},     {a, "a", false, true},     {abc, "a", false, false},
      {x, "", true, true},      {x, "a.b", false, true},   {c, "a", true, true},
      {abc, "ab", true, true},  {x, "a.", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.object->isNameUnder(CString(c.path)), c.under) << text(c.object->getFullName()) << " " << c.path;
    EXPECT_EQ(c.object->isNameAtOrUnder(CString(c.path)), c.atOrUnder) << text(c.object->getFullName()) << " " << c.path;
  }
}

TEST(CObject, TemplatesAreVisibleFromBelowTheirHolderAndFromTheSharedRoot) {
  test::registerOnce(kProbeTable);
  RootObject shared(nullptr, &createObject<CProbe>), root(nullptr, &createObject<CProbe>);
  auto* sharedProbe = static_cast<CProbe*>(shared.add("probe", nullptr, "test:probe"));
  auto* rootProbe = static_cast<CProbe*>(root.add("probe", nullptr, "test:probe"));
  CObject* holder = root.add("holder");
  CObject* deep = root.add("deep", root.add("mid", rootProbe));
  // Keys are the holders' full names: a root's template by its plain name,
  // a deeper one by its full name.
  static_cast<CProbe*>(root.get())->fileTemplate("button", holder);
  rootProbe->fileTemplate("probe.panel", holder);
  sharedProbe->fileTemplate("knob", holder);

  g_sharedRoot = shared.get();
  EXPECT_TRUE(deep->hasTemplate(CString("button")));
  EXPECT_TRUE(deep->hasTemplate(CString("probe.panel")));
  EXPECT_FALSE(deep->hasTemplate(CString("panel")));
  EXPECT_FALSE(root->hasTemplate(CString("probe.panel")));
  // Only the shared root's own map counts, not its children's.
  EXPECT_FALSE(deep->hasTemplate(CString("knob")));
  static_cast<CProbe*>(shared.get())->fileTemplate("knob", holder);
  EXPECT_TRUE(deep->hasTemplate(CString("knob")));
  g_sharedRoot = nullptr;
  EXPECT_FALSE(deep->hasTemplate(CString("knob")));
}

TEST(CObject, ReleaseUnlinksFirstThenChildrenLastToFirstThenDetaches) {
  test::registerOnce(kProbeTable);
  RootObject root;
  CObject* top = root.add("top", nullptr, "test:probe");
  CObject* a = root.add("a", top, "test:probe");
  root.add("a1", a, "test:probe");
  root.add("a2", a, "test:probe");
  CObject* b = root.add("b", top, "test:probe");
  root.add("b1", b, "test:probe");
  CObject* after = root.add("after");

  g_events.clear();
  top->release();
  EXPECT_EQ(g_events, (std::vector<std::string>{"unlink top", "unlink top.b", "unlink top.b.b1", "destroy top.b.b1",
                                                "destroy top.b", "unlink top.a", "unlink top.a.a2", "destroy top.a.a2",
                                                "unlink top.a.a1", "destroy top.a.a1", "destroy top.a", "destroy top"}));
  EXPECT_EQ(root->findChild(CString("top")), nullptr);
  ASSERT_EQ(root->getChildren().count, 1);
  EXPECT_EQ(root->getChildren()[0], after);
}

TEST(CObject, ReleaseLeavesNoIndexEntryWhenTheNameNoLongerTellsWhereItIsFiled) {
  RootObject root;
  // A requested name holding '.' is filed under that name, not under its last
  // full-name segment.
  CObject* dotted = root.add("x.y");
  EXPECT_EQ(root->findChild(CString("x.y")), dotted);
  dotted->release();
  EXPECT_EQ(root->findChild(CString("x.y")), nullptr);

  CObject* renamed = root.add("old");
  ASSERT_EQ(renamed->setAttribute(CString("full-name"), CString("new"), 1), nullptr);
  renamed->release();
  EXPECT_EQ(root->findChild(CString("old")), nullptr);
  EXPECT_EQ(root->getChildren().count, 0);
}

// Binds itself to another watcher's attributes as the XML loader's bindings
// do, and records what it is told.
class CWatcher : public CObject {
public:
  // from empty: every attribute under its own name.
  void bindTo(CWatcher* source, const char* from = nullptr, const char* to = nullptr) {
    auto& targets = source->watchers.findOrInsert(this)->value;
    if (from) targets.findOrInsert(from)->value = to;
    watched.findOrInsert(source);
  }
  uint32_t links() const { return watched.count + watchers.count; }
  [[nodiscard]] CError* onBoundAttrChanged(CObject* source, const CString& name, const CAttrValue& value) override {
    told.push_back(text(source->getFullName()) + " " + text(name));
    return CObject::onBoundAttrChanged(source, name, value);
  }
  std::vector<std::string> told;

protected:
  ~CWatcher() override = default;
};

TEST(CObject, BoundObjectsFollowTheirSourceUntilEitherIsReleased) {
  RootObject root;
  auto add = [&](const char* name) {
    CObject* o = nullptr;
    EXPECT_EQ(root->addChild(&o, CString("test:watcher"), CString(name), 0), nullptr);
    return static_cast<CWatcher*>(o);
  };
  static const CCreatorRecord table[] = {{"test:watcher", &createObject<CWatcher>, &CObject::registerHandlers},
                                         {"", nullptr, nullptr}};
  test::registerOnce(table);
  CWatcher* source = add("source");
  CWatcher* all = add("all");
  CWatcher* one = add("one");
  all->bindTo(source);
  one->bindTo(source, "level", "mirrored-level");
  source->bindTo(one);

  ASSERT_EQ(source->setAttrInt(CString("level"), 5, 1), nullptr);
  ASSERT_EQ(source->setAttrInt(CString("other"), 6, 1), nullptr);
  // (one's own change goes back to source, which watches it, and on to all.)
  std::sort(all->told.begin(), all->told.end());
  EXPECT_EQ(all->told, (std::vector<std::string>{"source level", "source mirrored-level", "source other"}));
  EXPECT_EQ(all->getAttrInt("level"), 5);
  EXPECT_EQ(one->getAttrInt("mirrored-level"), 5);
  EXPECT_EQ(&one->getAttrString("other"), &g_emptyString);
  EXPECT_EQ(source->getAttrInt("mirrored-level"), 5);
  EXPECT_EQ(one->told, (std::vector<std::string>{"source mirrored-level"}));

  all->release();
  ASSERT_EQ(source->setAttrInt(CString("level"), 7, 1), nullptr);
  EXPECT_EQ(one->getAttrInt("mirrored-level"), 7);
  source->release();
  EXPECT_EQ(one->links(), 0u);
  ASSERT_EQ(one->setAttrInt(CString("mirrored-level"), 8, 1), nullptr);
  EXPECT_EQ(one->told, (std::vector<std::string>{"source mirrored-level", "source mirrored-level"}));
}

TEST(CObject, ReleaseChildBridgedHandlerReleasesTheSender) {
  RootObject root;
  CObject* a = root.add("a");
  CObject* b = root.add("b", a);
  root.add("c", b);

  CAttrMap args;
  EXPECT_EQ(a->onReleaseChildBridged(args), nullptr);
  args.findOrInsert("sender")->value.setFromText("");
  EXPECT_EQ(a->onReleaseChildBridged(args), nullptr);
  args.findOrInsert("sender")->value.setFromText("a.missing");
  EXPECT_EQ(a->onReleaseChildBridged(args), nullptr);
  EXPECT_EQ(a->findChild(CString("b")), b);

  args.findOrInsert("sender")->value.setFromText("a.b");
  EXPECT_EQ(a->onReleaseChildBridged(args), nullptr);
  EXPECT_EQ(a->findChild(CString("b")), nullptr);
  EXPECT_EQ(a->getChildren().count, 0);
}

TEST(CObject, RegistryIdsAndTheRootOwningItsRegistry) {
  auto* first = new CEventRegistry();
  auto* second = new CEventRegistry();
  EXPECT_GT(second->getId(), first->getId());
  RootObject one(first), two(second);
  RootObject none;
  EXPECT_EQ(one->getRegistryId(), first->getId());
  EXPECT_EQ(one->getLocalId(), 0u);
  EXPECT_EQ(one.add("a")->getLocalId(), 1u);
  CObject* b = one.add("b");
  EXPECT_EQ(b->getLocalId(), 2u);
  EXPECT_EQ(b->getRegistry(), first);
  EXPECT_EQ(two.add("a")->getLocalId(), 1u);
  EXPECT_EQ(none->getRegistryId(), 0u);
  EXPECT_EQ(none->getLocalId(), CObject::kNoLocalId);
  EXPECT_EQ(none.add("a")->getLocalId(), CObject::kNoLocalId);
  // The registries go with their roots (the leak checker would see them).
}

TEST(CObject, AddChildMakesUnknownTagsPlainAndLogsThem) {
  test::ConsoleCapture console;
  RootObject root;
  CObject* parent = root.add("panel");
  root.add("first", parent, "test:unknown");
  root.add("body", parent, "template");
  root.add("inner", parent, "content");
  root.add("top", nullptr, "test:unknown");
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"Creating CObject 'first' (tag 'test:unknown') // panel",
                                                        "Creating CObject 'top' (tag 'test:unknown')"}));
  EXPECT_EQ(text(parent->findChild(CString("first"))->getTag()), "test:unknown");
}

TEST(CObject, AddChildRefusesReadOnlyParentsAndCreatorsWithoutObject) {
  static const CCreatorRecord table[] = {
      {"test:makes-nothing", [] { return static_cast<CObject*>(nullptr); }, &CObject::registerHandlers},
      {"", nullptr, nullptr}};
  test::registerOnce(table);
  RootObject root;
  CObject* parent = root.add("parent");
  CObject* child = nullptr;
  EXPECT_EQ(takeMessage(parent->addChild(&child, CString("test:makes-nothing"), CString("x"), 0)),
            "Creator for 'test:makes-nothing' made no object.");
  EXPECT_EQ(child, nullptr);
  EXPECT_EQ(parent->getChildren().count, 0);

  // Without a global shared root, initChilds makes an object read-only.
  ASSERT_EQ(g_sharedRoot, nullptr);
  ASSERT_EQ(parent->initChilds(), nullptr);
  EXPECT_TRUE(parent->isReadOnly());
  EXPECT_EQ(parent->getState(), uint32_t(CObject::kStateChildsReady));
  CError* e = parent->addChild(&child, CString("core:object"), CString("x"), 0);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(text(*e->lines[1]).find(" // parent"), std::string::npos);
  EXPECT_EQ(takeMessage(e), "Error adding child to read-only object.");
  EXPECT_EQ(parent->getChildren().count, 0);

  g_sharedRoot = root.get();
  CObject* writable = root.add("writable");
  ASSERT_EQ(writable->initChilds(), nullptr);
  EXPECT_FALSE(writable->isReadOnly());
  g_sharedRoot = nullptr;
}

// A parent that refuses children named "refused".
class CPicky : public CObject {
public:
  [[nodiscard]] CError* onChildAdded(CObject* child) override {
    if (child->getShortName().equals("refused")) return ZEL_ERROR(nullptr, getFullName(), "@zelstr_test Refused.");
    return nullptr;
  }

protected:
  ~CPicky() override = default;
};

TEST(CObject, ChildRefusedByOnChildAddedStaysInTheTree) {
  static const CCreatorRecord table[] = {
      {"test:picky", &createObject<CPicky>, &CObject::registerHandlers}, {"", nullptr, nullptr}};
  test::registerOnce(table);
  RootObject root;
  CObject* picky = root.add("picky", nullptr, "test:picky");
  CObject* child = nullptr;
  CError* e = picky->addChild(&child, CString("core:object"), CString("refused"), 0);
  EXPECT_EQ(e->lines.count, 3); // message, raiser, addChild
  EXPECT_EQ(takeMessage(e), "Refused.");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(picky->findChild(CString("refused")), child);
}

} // namespace
} // namespace zel
