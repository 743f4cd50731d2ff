/*
 * Checks CTarget, a reference that finds an object by path from an owner and reports changes of
 * what it finds. init binds the owner, the path and an optional change event; resolve and get look
 * the object up and run that event when the result differs from the last one; listen connects
 * events sent at the path to handlers of the owner. The tests build a small object tree whose
 * handlers append to one shared call log, which is emptied between steps so that a comparison
 * covers just the latest calls. Messages for missing targets and failed handlers are read from the
 * captured console.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Core/CEventRegistry.h"
#include "Core/CSharedAttribute.h"
#include "Core/CTarget.h"
#include "Other/CAudioInterfaceClient.h"
#include "Other/CColorSwatch.h"
#include "Other/CDynamicColor.h"
#include "Other/CDynamicPalette.h"
#include "Support/ConsoleCapture.h"
#include "Support/EventFixtures.h"
#include "Support/ObjectTree.h"
#include "UI/CDynList.h"
#include "UI/CDynListObject.h"
#include "UI/CDynListWhatsNew.h"
#include "UI/CGlobalSettings.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CTextView.h"
#include "UI/CUIParam.h"
#include "UI/CURLOpener.h"
#include "UI/CUpdateTimer.h"
#include "UI/CValueList.h"
#include "UI/CView.h"
#include "UI/CWindowCloser.h"
#include "UI/CWindowOpener.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CUIParamController.h"

namespace zel {

// Every target class that owners bind compiles as a reference.
template class CTarget<CObject*>;
// An explicit instantiation compiles all ordinary members of the template, including those no test
// calls, so a class that does not fit breaks the build here. These lines stand outside the unnamed
// namespace because an instantiation must appear in a namespace enclosing its template.
template class CTarget<CSharedAttribute*>;
template class CTarget<CAudioInterfaceClient*>;
template class CTarget<CColorSwatch*>;
template class CTarget<CDynamicColor*>;
template class CTarget<CDynamicPalette*>;
template class CTarget<CView*>;
template class CTarget<CGlobalSettings*>;
template class CTarget<CUpdateTimer*>;
template class CTarget<CURLOpener*>;
template class CTarget<CWindowCloser*>;
template class CTarget<CWindowOpener*>;
template class CTarget<CWindowSharedData*>;
template class CTarget<CTextView*>;
template class CTarget<CDynList*>;
template class CTarget<CDynListObject*>;
template class CTarget<CParamBridge*>;
template class CTarget<CParamGroupSelector*>;
template class CTarget<CUIParam*>;
template class CTarget<CValueList*>;
template class CTarget<CKnob*>;
template class CTarget<CMultiChangeDisplay*>;
template class CTarget<CReadOut*>;
template class CTarget<CUIParamController*>;
template class CTarget<CButton*>;
template class CTarget<CColorFill*>;
template class CTarget<CPicture*>;

namespace {

using test::ConsoleCapture;
using test::RootObject;
using test::text;

// Handler calls, "<what>@<object's full name>".
std::vector<std::string> g_calls;

// Swapping hands over the recorded calls and leaves the log empty, so the next call returns just
// what happened in between.
std::vector<std::string> takeCalls() {
  std::vector<std::string> calls;
  calls.swap(g_calls);
  return calls;
}

// A missing sender becomes "?", which shows up as a plain mismatch in the compared strings instead
// of a null access.
std::string senderOf(CAttrMap& args) {
  auto* sender = args.find("sender");
  return sender ? text(sender->value.getString()) : "?";
}

// Owners: a change event, two listened-event handlers and a failing one.
void registerOwnerHandlers(CClassTable& table) {
  // The handlers of CObject are registered first and the test's own are added on top, so the test
  // objects keep the base behaviour.
  CObject::registerHandlers(table);
  table.setEventHandler("changed", CPlainEventHandler([](CObject* o) -> CError* {
                          g_calls.push_back("changed@" + text(o->getFullName()));
                          return nullptr;
                        }));
  // The entry names both ends of the delivery: "ping from panel.view@owner" means that panel.view
  // sent the event and owner handled it.
  table.setEventHandler("on-ping", CArgsEventHandler([](CObject* o, CAttrMap& args) -> CError* {
                          g_calls.push_back("ping from " + senderOf(args) + "@" + text(o->getFullName()));
                          return nullptr;
                        }));
  table.setEventHandler("on-pong", CArgsEventHandler([](CObject* o, CAttrMap& args) -> CError* {
                          g_calls.push_back("pong from " + senderOf(args) + "@" + text(o->getFullName()));
                          return nullptr;
                        }));
  // Reports an error on purpose, so that a test can see what CTarget does with errors returned by
  // the events it runs.
  table.setEventHandler("failing", CPlainEventHandler([](CObject* o) -> CError* {
                          return ZEL_ERROR(nullptr, o->getFullName(), "@zelstr_Test_failing Handler failed.");
                        }));
}

// Targets that are views answer "request-view-area-updates".
void registerViewHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  // Logged under the target's own name, which sets these requests apart from the change events
  // logged under the owner or context.
  table.setEventHandler("request-view-area-updates", CPlainEventHandler([](CObject* o) -> CError* {
                          g_calls.push_back("request@" + text(o->getFullName()));
                          return nullptr;
                        }));
}

// Ties a type tag to the function that creates the object and the one that registers its handlers.
// The record with null functions ends the table.
const CCreatorRecord kTable[] = {
    {"test:target-list", &CDynListWhatsNew::create, &registerViewHandlers},
    {"test:target-owner", &CObject::create, &registerOwnerHandlers},
    {"test:target-view", &createObject<CView>, &registerViewHandlers},
    {"", nullptr, nullptr},
};

// root (bridge owner, with a registry)
//   owner, context   (owner handlers)
//   panel
//     view           (a CView)
//     other          (a plain object)
//     list           (a dynamic list object)
struct Tree {
  // Listeners receive events only below a bridge owner: the root owns one on
  // the test's thread, so every delivery here is direct.
  RootObject root{new CEventRegistry, &createObject<test::CQueueBridgeOwner>};
  // These pointers are set once in the constructor. The tests release only objects they added
  // themselves through add, not these.
  CObject* owner;
  CObject* context;
  CObject* panel;
  CObject* view;
  CObject* other;
  CObject* list;

  Tree() {
    // Must come before the objects are added, since their tags are defined by this table. A new
    // Tree is built for every test and table case, so the registration has to tolerate repetition.
    test::registerOnce(kTable);
    owner = root.add("owner", nullptr, "test:target-owner");
    context = root.add("context", nullptr, "test:target-owner");
    panel = root.add("panel");
    view = root.add("view", panel, "test:target-view");
    other = root.add("other", panel);
    list = root.add("list", panel, "test:target-list");
    // Done last, so that calls logged while the tree was being built, or left over from an earlier
    // test, do not count.
    g_calls.clear();
  }
  // An empty queue confirms that deliveries were direct. The cast relies on root having been
  // created as a CQueueBridgeOwner, and root still exists here because members are destroyed after
  // this body. Tests declare their CTarget after the Tree, so the reference goes first, while its
  // owner is still alive.
  ~Tree() { EXPECT_EQ(static_cast<test::CQueueBridgeOwner*>(root.get())->pending(), 0u); }

  CObject* add(const char* name, const char* tag = "test:target-view") { return root.add(name, panel, tag); }
  // A reference bound to this attribute sees the new path at its next resolve; no further init is
  // needed.
  void setTarget(const char* path) { ASSERT_EQ(owner->setAttribute(CString("target"), CString(path), 1), nullptr); }
};

TEST(CTarget, NameFromTheOwnerAttributeOrTheDefault) {
  const struct {
    const char* attrName;
    const char* defaultName;
    // No value means the owner lacks the attribute, which differs from an attribute holding an
    // empty string. Both end without a target once an attribute name is given.
    std::optional<const char*> attribute; // the owner's "target"
    const char* expectedName;
    bool found;
  } cases[] = {
      {"", "panel.view", std::nullopt, "panel.view", true},
      {"target", "", "panel.view", "panel.view", true},
      {"target", "panel.other", ".^panel.view", ".^panel.view", true},
      // A named attribute that the owner lacks: no target, default or not.
      {"target", "panel.view", std::nullopt, "", false},
      {"target", "panel.view", "", "", false},
      {"", "", "panel.view", "", false},
      // An object of another class counts as missing.
      {"", "panel.other", std::nullopt, "panel.other", false},
  };
  // A non-empty attribute name makes the attribute the sole source of the path, and otherwise the
  // default is used. For "target" with default "panel.other" and attribute ".^panel.view", the
  // name is ".^panel.view", kept as written.
  for (const auto& c : cases) {
    Tree t;
    if (c.attribute) t.setTarget(*c.attribute);
    CTarget<CView*> target;
    target.init(t.owner, CString(c.defaultName), g_emptyString, nullptr, CString(c.attrName));
    EXPECT_EQ(text(target.getTargetName()), c.expectedName) << c.expectedName;
    // The name alone does not prove success: for "panel.other" it is kept, yet the result is null
    // because that object is no CView.
    EXPECT_EQ(target.resolve(), c.found ? static_cast<CView*>(t.view) : nullptr) << c.expectedName;
  }
}

TEST(CTarget, LogLinesOfMissingTargets) {
  const std::vector<std::string> notFound = {"Target object not found: panel.missing (attr: target)", "Owner: owner"};
  const std::vector<std::string> nullUse = {"NULL pointer usage detected!", "Owner: owner",
                                            "ObjectName: panel.missing"};
  // Takes its first list by value, so the shared lists stay unchanged and calls can be nested:
  // joining notFound and nullUse, then doubling that, gives the lines of two get calls.
  auto twice = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const struct {
    const char* label;
    bool bound;
    bool required;
    bool get;
    const char* path; // the owner's "target"
    std::vector<std::string> lines; // of two calls
  } cases[] = {
      {"resolve, required", true, true, false, "panel.missing", twice(notFound, notFound)},
      {"resolve, optional", true, false, false, "panel.missing", {}},
      {"get, required", true, true, true, "panel.missing", twice(twice(notFound, nullUse), twice(notFound, nullUse))},
      {"get, optional", true, false, true, "panel.missing", twice(nullUse, nullUse)},
      {"wrong class, required",
       true,
       true,
       false,
       "panel.other",
       {"Target object not found: panel.other (attr: target)", "Owner: owner",
        "Target object not found: panel.other (attr: target)", "Owner: owner"}},
      {"found, required", true, true, true, "panel.view", {}},
      // Without an owner there is no owner line.
      {"unbound get",
       false,
       false,
       true,
       "",
       {"NULL pointer usage detected!", "ObjectName: ", "NULL pointer usage detected!", "ObjectName: "}},
      {"unbound resolve, required",
       false,
       true,
       false,
       "",
       {"Target object not found:  (attr: )", "Target object not found:  (attr: )"}},
  };
  // Two switches decide the output: required adds the "not found" lines to any failed lookup, and
  // get adds the "NULL pointer" lines to any null result. Both together log both groups, in that
  // order. Nothing is suppressed on the second call, hence the doubled expectations.
  for (const auto& c : cases) {
    Tree t;
    t.setTarget(c.path);
    CTarget<CView*> target;
    if (c.bound) target.init(t.owner, g_emptyString, g_emptyString, nullptr, CString("target"));
    target.required = c.required;
    // Created after init, so the captured lines come from the two calls below alone.
    ConsoleCapture console;
    // Casting both branches to void gives the conditional one type and discards the pointers
    // deliberately.
    for (int i = 0; i < 2; ++i) c.get ? (void)target.get() : (void)target.resolve();
    EXPECT_EQ(console.lines(), c.lines) << c.label;
  }
}

TEST(CTarget, LongNamesAreCutToOneLineBuffer) {
  Tree t;
  const std::string longName(2000, 'x');
  CTarget<CView*> target;
  target.init(t.owner, CString(longName.c_str()));
  target.required = true;
  ConsoleCapture console;
  EXPECT_EQ(target.resolve(), nullptr);
  const auto lines = console.lines();
  ASSERT_EQ(lines.size(), 2u);
  // The prefix "Target object not found: " has 25 characters, so 998 of the 2000 x's fit and the
  // "(attr: ...)" part is lost. With a terminating zero the line fills 1024 bytes. The owner still
  // gets a line of its own.
  EXPECT_EQ(lines[0].size(), 1023u);
  EXPECT_EQ(lines[0], ("Target object not found: " + longName).substr(0, 1023));
}

TEST(CTarget, ChangeEventFollowsTheTarget) {
  Tree t;
  CTarget<CView*> target;
  // Bound before the target exists: the change event runs once at init.
  target.init(t.owner, CString("panel.late"), CString("changed"));
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"changed@owner"});
  // Nothing was found before and nothing is found now, so this is no change and no event runs.
  EXPECT_EQ(target.resolve(), nullptr);
  EXPECT_EQ(takeCalls(), std::vector<std::string>{});

  // Created after init: found, one change.
  CObject* late = t.add("late");
  EXPECT_EQ(target.resolve(), static_cast<CView*>(late));
  // get returns the same object as the resolve before it, so the two calls together produce a
  // single change event.
  EXPECT_EQ(target.get(), static_cast<CView*>(late));
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"changed@owner"});

  // Destroyed: null and a change, without touching the old object (the
  // sanitizer build would see it).
  late->release();
  EXPECT_EQ(target.resolve(), nullptr);
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"changed@owner"});

  CObject* again = t.add("late");
  // The lookup in between saw null, so the new object counts as a change even if it should occupy
  // the old one's address.
  EXPECT_EQ(target.resolve(), static_cast<CView*>(again));
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"changed@owner"});
}

TEST(CTarget, ChangeEventRunsOnTheContext) {
  Tree t;
  CTarget<CView*> target;
  target.init(t.owner, CString("panel.view"), CString("changed"), t.context);
  EXPECT_EQ(target.resolve(), static_cast<CView*>(t.view));
  // Two entries are expected: one from init and one from the first successful lookup, both run on
  // the context instead of the owner.
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"changed@context", "changed@context"}));
  // init again without a context: the owner.
  target.init(t.owner, CString("panel.view"), CString("changed"));
  EXPECT_EQ(target.resolve(), static_cast<CView*>(t.view));
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"changed@owner", "changed@owner"}));
}

TEST(CTarget, ViewAreaUpdatesAreRequestedFromEachNewTarget) {
  Tree t;
  t.add("second");
  t.setTarget("panel.view");
  CTarget<CView*> target;
  target.init(t.owner, g_emptyString, CString("changed"), nullptr, CString("target"));
  EXPECT_EQ(target.resolve(), static_cast<CView*>(t.view));
  // Not listened to yet: the change event only.
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"changed@owner", "changed@owner"}));

  // Listening to "view-area-update" is what makes the reference send "request-view-area-updates"
  // to a newly found target.
  target.listen(CString("view-area-update"), CString("on-ping"));
  // A target found before listening is not asked until the next change.
  EXPECT_NE(target.resolve(), nullptr);
  EXPECT_EQ(takeCalls(), std::vector<std::string>{});

  t.setTarget("panel.second");
  EXPECT_NE(target.resolve(), nullptr);
  // The order matters here: the owner learns of the change before the new target is asked for its
  // updates.
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"changed@owner", "request@panel.second"}));

  // A change to null runs the change event only.
  t.setTarget("panel.missing");
  EXPECT_EQ(target.resolve(), nullptr);
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"changed@owner"});

  // init clears the previous target: the first find counts as a change, and
  // init itself never asks.
  t.setTarget("panel.view");
  target.init(t.owner, g_emptyString, g_emptyString, nullptr, CString("target"));
  EXPECT_EQ(takeCalls(), std::vector<std::string>{});
  EXPECT_NE(target.resolve(), nullptr);
  // This init passed no change event, so the request stands alone. It also shows that the listen
  // made earlier survives init.
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"request@panel.view"});
}

TEST(CTarget, ErrorsOfTheEventsItRunsArePrinted) {
  Tree t;
  CTarget<CObject*> target;
  // Listening to this event makes the reference ask its target for updates, which fails later
  // because a plain object has no handler for that request.
  target.listen(CString("view-area-update"), CString("on-ping"));
  ConsoleCapture console;
  // Matches whole lines and ignores others the console may hold. The capture keeps growing, so the
  // counts are cumulative: 1 after init, 2 after the first lookup.
  auto count = [&console](const std::string& line) {
    int n = 0;
    for (const auto& l : console.lines()) n += l == line;
    return n;
  };
  target.init(t.owner, CString("panel.other"), CString("failing"));
  EXPECT_EQ(count("Handler failed."), 1);
  // A plain object has no "request-view-area-updates"; the target stays.
  EXPECT_EQ(target.resolve(), t.other);
  EXPECT_EQ(count("Handler failed."), 2);
  EXPECT_EQ(count("Unknown event 'request-view-area-updates'."), 1);
  const size_t printed = console.lines().size();
  // The target was stored despite both failures, so a second lookup is no change, runs no event
  // and prints nothing more.
  EXPECT_EQ(target.resolve(), t.other);
  EXPECT_EQ(console.lines().size(), printed);
}

TEST(CTarget, ListenedEventsArriveByPath) {
  Tree t;
  CObject* second = t.add("second");
  {
    // The inner scope ends the reference while the tree and second live on, so the send after it
    // can check that the listens are gone.
    CTarget<CView*> target;
    // Listened before init: registered by init.
    target.listen(CString("ping"), CString("on-ping"));
    target.init(t.owner, CString("panel.view"));
    target.listen(CString("pong"), CString("on-pong"));
    // No resolve was called before this: delivery depends on the registered path, not on the
    // reference having found the object.
    ASSERT_EQ(t.view->sendEvent(CString("ping")), nullptr);
    ASSERT_EQ(t.view->sendEvent(CString("pong")), nullptr);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"ping from panel.view@owner", "pong from panel.view@owner"}));

    // Re-pointed: the events move to the new path.
    target.init(t.owner, CString("panel.second"));
    // The old target sends first, so a listen left behind on panel.view would put an extra entry
    // ahead of the two expected ones.
    ASSERT_EQ(t.view->sendEvent(CString("ping")), nullptr);
    ASSERT_EQ(second->sendEvent(CString("ping")), nullptr);
    ASSERT_EQ(second->sendEvent(CString("pong")), nullptr);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"ping from panel.second@owner", "pong from panel.second@owner"}));

    // Without a name the events stay unlinked until a named init.
    target.init(t.owner, CString(""));
    ASSERT_EQ(second->sendEvent(CString("ping")), nullptr);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{});
    target.init(t.owner, CString("panel.second"));
    ASSERT_EQ(second->sendEvent(CString("ping")), nullptr);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"ping from panel.second@owner"});

    // Destroyed and re-created under the same name: no call on the
    // reference is needed.
    second->release();
    CObject* replacement = t.add("second");
    ASSERT_EQ(replacement->sendEvent(CString("ping")), nullptr);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"ping from panel.second@owner"});
    // Keeps second pointing at a live object, as it is used again after this scope and the first
    // one has been released.
    second = replacement;
  }
  // The reference's end unregisters its events.
  ASSERT_EQ(second->sendEvent(CString("ping")), nullptr);
  EXPECT_EQ(takeCalls(), std::vector<std::string>{});
}

TEST(CTarget, ReInitMovesListensInEventNameOrder) {
  Tree t;
  t.add("second");
  CTarget<CView*> target;
  ConsoleCapture console;
  // Handlers the owner lacks are reported at each registration, which shows
  // the order.
  target.listen(CString("b-event"), CString("missing-b"));
  // Listened in the order b, a but reported as a, b, so the order comes from the event names and
  // not from the calls. The listens themselves print nothing before init; the four lines come from
  // the two init calls.
  target.listen(CString("a-event"), CString("missing-a"));
  target.init(t.owner, CString("panel.view"));
  target.init(t.owner, CString("panel.second"));
  const std::string a = "Event handler 'missing-a' not found in listenObject(). // owner";
  const std::string b = "Event handler 'missing-b' not found in listenObject(). // owner";
  EXPECT_EQ(console.lines(), (std::vector<std::string>{a, b, a, b}));
}

TEST(CTarget, MixInTargetsAreFoundByCrossConversion) {
  Tree t;
  CTarget<CDynList*> target;
  target.listen(CString("view-area-update"), CString("on-ping"));
  // No change event is given, so the single call recorded below must be the request sent to the
  // new target.
  target.init(t.owner, CString("panel.list"));
  CDynList* found = target.resolve();
  ASSERT_NE(found, nullptr);
  // The found pointer may address a different part of the object than list does, so it is
  // converted back to CObject before comparing.
  EXPECT_EQ(dynamic_cast<CObject*>(found), t.list);
  // The way back to the object reaches its handlers.
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"request@panel.list"});

  // An object that does not implement the interface counts as missing.
  target.init(t.owner, CString("panel.view"));
  EXPECT_EQ(target.resolve(), nullptr);
  // A null result is not asked for updates, although the listen from the start of the test still
  // applies.
  EXPECT_EQ(takeCalls(), std::vector<std::string>{});
}

} // namespace
} // namespace zel
