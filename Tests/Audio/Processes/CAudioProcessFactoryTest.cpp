// Process instantiation: fields, the registration of renames, parameters and
// filters, the stack and band flags, the slot, and what a failure leaves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/Processes/CAudioProcess.h"
#include "Audio/Processes/CAudioProcessDef.h"
#include "Audio/Processes/CAudioProcessEnv.h"
#include "Audio/Processes/CAudioProcessMB.h"
#include "Audio/Processes/CAudioProcessStack.h"
#include "Support/AudioDataSet.h"
#include "Support/AudioParamTree.h"
#include "Support/AudioProcessStubs.h"
#include "Support/DataSetLoad.h"

namespace zel {
namespace {

using test::text;

class CAudioProcessFactory : public ::testing::Test {
protected:
  void SetUp() override {
    test::registerGraphTestTags();
    ASSERT_EQ(test::loadProcessDefs(root), "");
    top = dynamic_cast<CAudioProcessDefBase*>(root->findObject(CString("audio.modTop")));
    ASSERT_NE(top, nullptr);
    env.collector = tree.collector();
    env.pool = pool.get();
    test::graphLog = &log;
  }
  void TearDown() override { test::graphLog = nullptr; }

  CAudioProcessDefBase* load(const char* element) {
    EXPECT_EQ(test::loadAudioElements(extra, element), "");
    return dynamic_cast<CAudioProcessDefBase*>(extra->findObject(CString("d")));
  }
  [[nodiscard]] CError* create(CAudioProcessDefBase* def, CAudioProcessBase** slot, const CString& name, int32_t element = 0,
                 bool instance = false, bool band = false) {
    return def->createProcess(slot, name, &env, 1, element, pool.get(), instance, band);
  }
  int32_t uses(const char* name) { return tree.collector()->getRemapUseCount(CString(name)); }

  test::RootObject root;
  test::SharedRootScope shared{root.get()};
  test::RootObject extra;
  CAudioProcessDefBase* top = nullptr;
  test::AudioParamTree tree;
  test::StockedPool pool;
  CAudioProcessEnv env;
  std::vector<std::string> log;
  const CString name{"plugin.top"};
};

TEST_F(CAudioProcessFactory, SetsTheFieldsAndRegistersTheDefinition) {
  CAudioProcessBase* p = nullptr;
  ASSERT_EQ(create(top, &p, name, 3), nullptr);
  ASSERT_NE(dynamic_cast<CAudioProcess*>(p), nullptr);
  EXPECT_EQ(&p->getFullName(), &name);
  EXPECT_EQ(p->getDefinition(), top);
  EXPECT_EQ(p->getEnv(), &env);
  EXPECT_EQ(p->getGroup(), 1u);
  EXPECT_EQ(p->getElement(), 3);
  EXPECT_FALSE(p->isInstance());
  EXPECT_EQ(p->getPool(), pool.get());
  EXPECT_EQ(uses("plugin.top.renamed"), 1);
  EXPECT_EQ(text(tree.collector()->resolveRemap(CString("plugin.top.renamed"))), "plugin.shared-gain");
  EXPECT_NE(tree.collector()->getParam(CString("plugin.top.gain"))->getInfo(), nullptr);
  EXPECT_EQ(p->getFilters().count, 2);
  // init made the entries of the non-prototype children.
  std::vector<std::string> children;
  for (CAudioProcessChild* c : static_cast<CAudioProcess*>(p)->getChildEntries()) children.push_back(text(c->fullName));
  EXPECT_EQ(children, (std::vector<std::string>{"plugin.top.childA", "plugin.top.childB"}));
  delete p;
  EXPECT_EQ(uses("plugin.top.renamed"), 0);
}

TEST_F(CAudioProcessFactory, StackInstancesAndBandsRegisterNothing) {
  for (bool instance : {true, false}) {
    CAudioProcessBase* p = nullptr;
    ASSERT_EQ(create(top, &p, name, 0, instance, !instance), nullptr);
    EXPECT_TRUE(p->isInstance());
    EXPECT_EQ(p->getFilters().count, 0);
    EXPECT_EQ(p->getRemapNames().count, 0);
    EXPECT_EQ(uses("plugin.top.renamed"), 0);
    EXPECT_EQ(tree.collector()->getParam(CString("plugin.top.gain"))->getInfo(), nullptr);
    delete p;
  }
}

TEST_F(CAudioProcessFactory, TheElementIndexIncludesTheStackIndexShift) {
  auto* childB = dynamic_cast<CAudioProcessDefBase*>(root->findObject(CString("audio.modTop.childB")));
  ASSERT_NE(childB, nullptr);
  CAudioProcessBase* p = nullptr;
  ASSERT_EQ(create(childB, &p, name, 3), nullptr);
  EXPECT_EQ(p->getElement(), 5);
  delete p;
}

TEST_F(CAudioProcessFactory, TwoProcessesShareOneRenameEntry) {
  CAudioProcessBase *first = nullptr, *second = nullptr;
  ASSERT_EQ(create(top, &first, name), nullptr);
  ASSERT_EQ(create(top, &second, name), nullptr);
  EXPECT_EQ(uses("plugin.top.renamed"), 2);
  delete first;
  EXPECT_EQ(uses("plugin.top.renamed"), 1);
  EXPECT_TRUE(tree.collector()->isParamRemapped(CString("plugin.top.renamed")));
  delete second;
  EXPECT_FALSE(tree.collector()->isParamRemapped(CString("plugin.top.renamed")));
}

TEST_F(CAudioProcessFactory, TheOldProcessGoesBeforeTheNewInit) {
  CAudioProcessDefBase* leaf = load(R"(<test:leaf name="d"/>)");
  ASSERT_NE(leaf, nullptr);
  const CString oldName("old"), newName("new");
  CAudioProcessBase* slot = nullptr;
  ASSERT_EQ(create(leaf, &slot, oldName), nullptr);
  CAudioProcessBase* old = slot;
  ASSERT_EQ(create(leaf, &slot, newName), nullptr);
  EXPECT_NE(slot, old);
  EXPECT_EQ(log, (std::vector<std::string>{"init old", "delete old", "init new"}));
  delete slot;
}

TEST_F(CAudioProcessFactory, AFailureLeavesNothingHalfBuilt) {
  CAudioProcessDefBase* leaf = load(R"(<test:leaf name="d"/>)");
  CAudioProcessBase* slot = nullptr;
  ASSERT_EQ(create(leaf, &slot, name), nullptr);
  CAudioProcessBase* kept = slot;

  // A failing filter: the new process is gone and the slot unchanged.
  test::RootObject badFilter;
  ASSERT_EQ(test::loadAudioElements(badFilter, R"(<audio:process-def name="d">
      <audio:param-remap name="r" orig="x" new="y"/>
      <audio:param-filter-bypass-group-solo name="f" src="a,b,c,d,e,f,g,h,i,j" dst="c"/></audio:process-def>)"),
            "");
  auto* filtered = dynamic_cast<CAudioProcessDefBase*>(badFilter->findObject(CString("d")));
  ASSERT_NE(filtered, nullptr);
  CError* e = create(filtered, &slot, name);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(test::takeAllLines(e).find(" // d\n"), std::string::npos);
  EXPECT_EQ(slot, kept);
  EXPECT_EQ(uses("plugin.top.x"), 0); // the rename went with the process

  // A failing init: the slot's old process and the new one are both gone.
  test::RootObject failing;
  ASSERT_EQ(test::loadAudioElements(failing, R"(<test:leaf name="d" fail-init="true"/>)"), "");
  e = create(dynamic_cast<CAudioProcessDefBase*>(failing->findObject(CString("d"))), &slot, name);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(test::takeMessage(e), "Init fails on purpose.");
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"init plugin.top", "delete plugin.top", "init plugin.top",
                                           "delete plugin.top"}));
}

TEST_F(CAudioProcessFactory, TheFlagsChooseSplitStackOrTheOwnClass) {
  struct Case {
    const char* flags;
    bool instance, band;
    const char* made;
  } const cases[] = {
      {R"(is-multiband="true")", false, false, "split"},
      {R"(is-multiband="true")", true, false, "split"},
      {R"(is-multiband="true")", false, true, "own"},
      {R"(is-multiband="true" is-stacked="true")", false, false, "split"},
      {R"(is-multiband="true" is-stacked="true")", false, true, "stack"},
      {R"(is-multiband="true" is-stacked="true")", true, true, "own"},
      {R"(is-stacked="true")", false, false, "stack"},
      {R"(is-stacked="true")", false, true, "stack"},
      {R"(is-stacked="true")", true, false, "own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.flags) + (c.instance ? " instance" : "") + (c.band ? " band" : ""));
    test::RootObject defs;
    ASSERT_EQ(test::loadAudioElements(defs, std::string(R"(<test:leaf name="lp"/><test:leaf name="d" )") + c.flags +
                                                R"( multiband-freq-param="f" multiband-count-param="n" multiband-lp="lp"/>)"),
              "");
    CAudioProcessBase* slot = nullptr;
    ASSERT_EQ(create(dynamic_cast<CAudioProcessDefBase*>(defs->findObject(CString("d"))), &slot, name, 0, c.instance,
                     c.band),
              nullptr);
    const std::string made = dynamic_cast<CAudioProcessMB*>(slot)      ? "split"
                             : dynamic_cast<CAudioProcessStack*>(slot) ? "stack"
                             : dynamic_cast<test::GraphLeaf*>(slot)    ? "own"
                                                                       : "?";
    EXPECT_EQ(made, c.made);
    EXPECT_EQ(slot->isInstance(), c.instance || c.band);
    delete slot;
  }
}

} // namespace
} // namespace zel
