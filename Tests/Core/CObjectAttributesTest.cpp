#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CCreatorTable.h"
#include "Core/CObject.h"
#include "Support/ObjectTree.h"
#include "Support/SetterProbe.h"

namespace zel {
namespace {

using test::RootObject;
using test::takeAllLines;
using test::takeMessage;
using test::text;

using test::CSetterProbe;

class CObjectAttributes : public testing::Test {
protected:
  void SetUp() override {
    CSetterProbe::registerTag();
    probe = static_cast<CSetterProbe*>(root.add("probe", nullptr, "test:setter-probe"));
  }

  CAttrValue& stored(const char* name) { return probe->getAttributes().find(name)->value; }

  RootObject root;
  CSetterProbe* probe = nullptr;
};

TEST_F(CObjectAttributes, IntReadConvertsOnceAndCachesUntilTheNextStore) {
  ASSERT_EQ(probe->setAttribute(CString("n"), CString("0x10"), 1), nullptr);
  EXPECT_EQ(stored("n").type, CAttrValue::kString);
  EXPECT_EQ(probe->getAttrInt("n"), 16);
  EXPECT_TRUE(stored("n").flags & CAttrValue::kHasInt);
  // Later reads come from the cache, not from the text.
  stored("n").textValue = "0x20";
  EXPECT_EQ(probe->getAttrInt("n"), 16);

  ASSERT_EQ(probe->setAttrDouble(CString("n"), 2.5, 1), nullptr);
  EXPECT_FALSE(stored("n").flags & CAttrValue::kHasInt);
  EXPECT_EQ(probe->getAttrInt("n"), 3);
  EXPECT_DOUBLE_EQ(probe->getAttrDouble("n"), 2.5);
  EXPECT_TRUE(probe->getAttrBool("n"));
  EXPECT_EQ(text(probe->getAttrString("n")), "2.5000");

  // An int stored over a string drops the cached text.
  ASSERT_EQ(probe->setAttribute(CString("s"), CString("abc"), 1), nullptr);
  EXPECT_EQ(text(probe->getAttrString("s")), "abc");
  ASSERT_EQ(probe->setAttrInt(CString("s"), 5, 1), nullptr);
  EXPECT_EQ(text(probe->getAttrString("s")), "5");
}

TEST_F(CObjectAttributes, AbsentAndInconvertibleValuesReadAsDefaults) {
  const uint32_t count = probe->getAttributes().count;
  EXPECT_EQ(&probe->getAttrString("missing"), &g_emptyString);
  EXPECT_FALSE(probe->getAttrBool("missing"));
  EXPECT_EQ(probe->getAttrInt("missing"), 0);
  EXPECT_EQ(probe->getAttrDouble("missing"), 0.0);
  EXPECT_EQ(probe->getAttributes().count, count);

  ASSERT_EQ(probe->setAttribute(CString("word"), CString("abc"), 1), nullptr);
  EXPECT_EQ(probe->getAttrInt("word"), 0);
  EXPECT_FALSE(stored("word").flags & CAttrValue::kHasInt);

  int anchor = 0;
  ASSERT_EQ(probe->setAttrPointer(CString("handle"), &anchor, 1), nullptr);
  EXPECT_EQ(stored("handle").getPointer(), &anchor);
  EXPECT_FALSE(probe->getAttrBool("handle"));
  EXPECT_EQ(probe->getAttrInt("handle"), 0);
  EXPECT_EQ(probe->getAttrDouble("handle"), 0.0);
  EXPECT_EQ(&probe->getAttrString("handle"), &g_emptyString);
}

TEST_F(CObjectAttributes, WideKeysAreFoundByEightBitLiterals) {
  for (const char* name : {"is-log", "id", "plugin-intchannel-count"}) {
    CString key(name);
    key.widen(key.getLength());
    probe->getAttributes().findOrInsert(key)->value.setFromText("7");
  }
  EXPECT_TRUE(probe->getAttrBool("is-log"));
  EXPECT_EQ(probe->getAttrInt("id"), 7);
  EXPECT_EQ(text(probe->getAttrString("plugin-intchannel-count")), "7");
  EXPECT_EQ(&probe->getAttrString("is-lo"), &g_emptyString);
}

TEST_F(CObjectAttributes, ReadOnlyObjectsAndEmptyNamesStoreNothing) {
  ASSERT_EQ(probe->setAttrInt(CString("level"), 1, 1), nullptr);
  EXPECT_EQ(probe->setAttrInt(CString(), 9, 1), nullptr);
  EXPECT_EQ(probe->getAttributes().find(""), nullptr);

  ASSERT_EQ(g_sharedRoot, nullptr);
  ASSERT_EQ(probe->initChilds(), nullptr);
  ASSERT_TRUE(probe->isReadOnly());
  probe->calls.clear();
  EXPECT_EQ(probe->setAttrInt(CString("level"), 2, 1), nullptr);
  EXPECT_EQ(probe->setAttrDouble(CString("level"), 2.0, 1), nullptr);
  EXPECT_EQ(probe->setAttrPointer(CString("level"), probe, 1), nullptr);
  EXPECT_EQ(probe->setAttribute(CString("level"), CString("2"), 1), nullptr);
  EXPECT_EQ(probe->getAttrInt("level"), 1);
  EXPECT_TRUE(probe->calls.empty());
}

TEST_F(CObjectAttributes, SettersRunAtOnceOrQueueOnceAndRunLatestFirst) {
  ASSERT_EQ(probe->setAttrInt(CString("level"), 1, 1), nullptr);
  ASSERT_EQ(probe->setAttrInt(CString("unbound"), 1, 1), nullptr);
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"level=1"}));

  probe->calls.clear();
  ASSERT_EQ(probe->setAttrInt(CString("level"), 2, 0), nullptr);
  ASSERT_EQ(probe->setAttrInt(CString("other"), 1, 0), nullptr);
  ASSERT_EQ(probe->setAttribute(CString("level"), CString("three"), 0), nullptr);
  ASSERT_EQ(probe->setAttrInt(CString("unbound"), 2, 0), nullptr);
  EXPECT_TRUE(probe->calls.empty());
  ASSERT_EQ(probe->applyPendingAttributes(), nullptr);
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"other=1", "level=three"}));

  probe->calls.clear();
  ASSERT_EQ(probe->applyPendingAttributes(), nullptr);
  EXPECT_TRUE(probe->calls.empty());
}

TEST_F(CObjectAttributes, SetterErrorsCarryTheObjectAndKeepTheValue) {
  CError* e = probe->setAttrInt(CString("fails"), 4, 1);
  ASSERT_NE(e, nullptr);
  // Message, the setter, its stub, applyAttrSetter, setAttrInt.
  ASSERT_EQ(e->lines.count, 5);
  for (int32_t i = 1; i < e->lines.count; ++i) EXPECT_TRUE(text(*e->lines[i]).ends_with(" // probe")) << i;
  EXPECT_EQ(takeMessage(e), "Setter failed.");
  EXPECT_EQ(probe->getAttrInt("fails"), 4);
}

TEST_F(CObjectAttributes, FailingQueuedSetterLeavesTheRestFreeToQueueAgain) {
  ASSERT_EQ(probe->setAttrInt(CString("level"), 1, 0), nullptr);
  ASSERT_EQ(probe->setAttrInt(CString("fails"), 1, 0), nullptr);
  EXPECT_EQ(takeMessage(probe->applyPendingAttributes()), "Setter failed.");
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"fails"}));

  probe->calls.clear();
  ASSERT_EQ(probe->setAttrInt(CString("level"), 2, 0), nullptr);
  ASSERT_EQ(probe->applyPendingAttributes(), nullptr);
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"level=2"}));
}

TEST_F(CObjectAttributes, ValuesAndMapsAreCopiedInAndPendingMapsApplyInInit) {
  // A string value stays a string even when its text reads as a number.
  CAttrValue text010;
  text010.setFromText("010");
  ASSERT_EQ(probe->setAttributeValue(CString("level"), text010, 1), nullptr);
  EXPECT_EQ(stored("level").type, CAttrValue::kString);
  EXPECT_EQ(probe->getAttrInt("level"), 10);

  CAttrMap pending;
  pending.findOrInsert("level")->value.setFromText("5");
  pending.findOrInsert("other")->value.setInt(6);
  probe->calls.clear();
  probe->setPendingAttrMap(&pending);
  ASSERT_EQ(probe->init(), nullptr);
  EXPECT_EQ(probe->getState(), uint32_t(CObject::kStateInitialised));
  EXPECT_TRUE(probe->calls.empty());
  EXPECT_EQ(probe->getAttrInt("other"), 6);
  ASSERT_EQ(probe->initAttributes(), nullptr);
  EXPECT_EQ(probe->getState(), uint32_t(CObject::kStateAttributesSet));
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"other=6", "level=5"}));

  probe->calls.clear();
  ASSERT_EQ(probe->setAttributes(pending, 1), nullptr);
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"other=6", "level=5"}));
  probe->setPendingAttrMap(nullptr);
}

} // namespace
} // namespace zel
