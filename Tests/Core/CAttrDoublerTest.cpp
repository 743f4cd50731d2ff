/*
 * Checks the core:attr-doubler object, which passes a value set on it to one attribute of several
 * target objects. The fixture puts two probes and the doubler under the same group, so "^.a"
 * reaches a sibling by way of the parent. Target and attr have to be set before init(), which
 * looks the targets up; after that, each set of value is passed on. The probes write every set
 * they receive to one shared log, from which the tests read both the order and the absence of
 * calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CAttrDoubler.h"
#include "Core/CCreatorTable.h"
#include "Support/ObjectTree.h"
#include "Support/SetterProbe.h"

namespace zel {
namespace {

using test::RootObject;
using test::takeAllLines;
using test::takeMessage;
using test::text;

using test::CSetterProbe;

class CAttrDoublerTree : public testing::Test {
protected:
  void SetUp() override {
    // The log is static and outlives each test, so it is emptied here.
    CSetterProbe::registerTag();
    CSetterProbe::log().clear();
    group = root.add("group");
    a = root.add("a", group, "test:setter-probe");
    b = root.add("b", group, "test:setter-probe");
  }

  // A doubler under group with the given target text, initialised; its
  // error's first line goes to *message.
  CObject* makeDoubler(const char* target, std::string* message = nullptr) {
    // The name is always "d", so a test that makes a second doubler must release the first.
    CObject* d = root.add("d", group, "core:attr-doubler");
    EXPECT_EQ(d->setAttribute(CString("target"), CString(target), 0), nullptr);
    EXPECT_EQ(d->setAttribute(CString("attr"), CString("level"), 0), nullptr);
    // With no message pointer, an error from init() fails the test; otherwise the text goes to the
    // caller, empty on success.
    const std::string m = takeMessage(d->init());
    if (message)
      *message = m;
    else
      EXPECT_EQ(m, "");
    return d;
  }

  RootObject root;
  CObject* group = nullptr;
  CObject* a = nullptr;
  CObject* b = nullptr;
};

TEST_F(CAttrDoublerTree, ValueReachesEveryTargetInListOrder) {
  // Extra spaces around the names are skipped, and b is listed first to show that the list, not
  // the tree, sets the order.
  CObject* d = makeDoubler("  ^.b   ^.a ");
  ASSERT_EQ(d->setAttribute(CString("value"), CString("7"), 1), nullptr);
  EXPECT_EQ(CSetterProbe::log(), (std::vector<std::string>{"b=7", "a=7"}));
  EXPECT_EQ(b->getAttrInt("level"), 7);
  EXPECT_EQ(a->getAttrInt("level"), 7);
}

TEST_F(CAttrDoublerTree, InitErrorsNameTheMissingTargets) {
  std::string message;
  makeDoubler("   ", &message);
  EXPECT_EQ(message, "No target objects specified.");
  root.get()->findObject(CString("group.d"))->release();
  makeDoubler("^.a ^.missing", &message);
  EXPECT_EQ(message, "Target object '^.missing' not found.");
}

TEST_F(CAttrDoublerTree, FirstTargetErrorStopsTheRest) {
  CObject* d = makeDoubler("^.a ^.b");
  // The probe logs the value before refusing it. The log therefore holds a's entry, and the lack
  // of one for b shows that the doubler stopped there. The error also carries the doubler's own
  // path.
  CError* e = d->setAttribute(CString("value"), CString("bad"), 1);
  const std::string lines = takeAllLines(e);
  EXPECT_NE(lines.find("Refused."), std::string::npos);
  EXPECT_NE(lines.find("group.d"), std::string::npos);
  EXPECT_EQ(CSetterProbe::log(), std::vector<std::string>{"a=bad"});
}

TEST_F(CAttrDoublerTree, ReleasedTargetIsPassedOver) {
  CObject* d = makeDoubler("^.a ^.b");
  // The target was already looked up by init(), so the doubler has to notice that it is gone; this
  // is not an error, and b still gets the value.
  a->release();
  ASSERT_EQ(d->setAttribute(CString("value"), CString("3"), 1), nullptr);
  EXPECT_EQ(CSetterProbe::log(), std::vector<std::string>{"b=3"});
}

TEST_F(CAttrDoublerTree, QueuedValueArrivesAfterInit) {
  CObject* d = root.add("d", group, "core:attr-doubler");
  CAttrMap data;
  data.findOrInsert("target")->value.setFromText("^.a");
  data.findOrInsert("attr")->value.setFromText("level");
  data.findOrInsert("value")->value.setFromText("5");
  // The attributes are queued instead of set, so makeDoubler cannot be used. init() takes target
  // and attr from the queue but leaves value waiting, and initAttributes() then sends it to the
  // targets found by then.
  d->setPendingAttrMap(&data);
  ASSERT_EQ(takeAllLines(d->init()), "");
  EXPECT_TRUE(CSetterProbe::log().empty());
  ASSERT_EQ(takeAllLines(d->initAttributes()), "");
  EXPECT_EQ(CSetterProbe::log(), std::vector<std::string>{"a=5"});
}

} // namespace
} // namespace zel
