// Process definitions: the attribute vocabulary, the sorting of parameter
// children (also inside groups), sub-definitions and links, name resolution
// and the registration of a definition's parameters with a collector.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/Filters/CAudioParamFilterDef.h"
#include "Audio/Processes/CAudioProcess.h"
#include "Audio/Processes/CAudioProcessBypassStateDef.h"
#include "Audio/Processes/CAudioProcessDef.h"
#include "Audio/Processes/CAudioProcessLinkDef.h"
#include "Support/AudioDataSet.h"
#include "Support/AppDataFolders.h"
#include "Support/AudioParamTree.h"
#include "Support/DataSetLoad.h"

namespace zel {
namespace {

using test::RootObject;
using test::text;
using Def = zel::CAudioProcessDef;

// The test data set, loaded as the shared root.
class CAudioProcessDef : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(test::loadProcessDefs(root), "");
    top = dynamic_cast<Def*>(root->findObject(CString("audio.modTop")));
    ASSERT_NE(top, nullptr);
  }

  RootObject root;
  test::SharedRootScope shared{root.get()};
  Def* top = nullptr;
};


TEST_F(CAudioProcessDef, AttributeVocabulary) {
  struct Case {
    const char* attributes;
    const char* message;
    uint8_t comboMode;
    int32_t shift;
    int32_t bypassStateId;
  } const cases[] = {
      {R"(input-combo-mode="avg")", "", 1, 0, 0},
      {R"(input-combo-mode="max" bypass-state-id="-1")", "", 2, 0, -1},
      {R"(input-combo-mode="AVG")", "", 0, 0, 0},
      {R"(input-combo-mode="sum")", "", 0, 0, 0},
      {R"(input-combo-mode="")", "", 0, 0, 0},
      {R"(stack-index-shift="0")", "", 0, 0, 0},
      {R"(stack-index-shift="3" bypass-state-id="35")", "", 0, 3, 35},
      {R"(stack-index-shift="-1" input-combo-mode="max")", "Invalid stack index shift value '-1' specified.", 2, -1, 0},
  };
  for (const Case& c : cases) {
    RootObject scratch;
    EXPECT_EQ(test::loadDefinition(scratch, std::string("<audio:process-def name=\"d\" ") + c.attributes + "/>"), c.message)
        << c.attributes;
    if (*c.message) continue; // the loader drops a failed object
    auto* def = dynamic_cast<Def*>(scratch->findObject(CString("d")));
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->getInputComboMode(), c.comboMode) << c.attributes;
    EXPECT_EQ(def->getStackIndexShift(), c.shift) << c.attributes;
    EXPECT_EQ(def->getBypassStateId(), c.bypassStateId) << c.attributes;
  }
}

TEST_F(CAudioProcessDef, ResolvesRelativeNames) {
  struct Case {
    const char* name;
    const char* base;
    const char* full;
  } const cases[] = {
      {"group-solo", "plugin.modMain.modGroupSolo", "plugin.modMain.modGroupSolo.group-solo"},
      {"^io-params.channel-group-solo", "plugin.modMain.modGroupSolo", "plugin.modMain.io-params.channel-group-solo"},
      {"^bypass-enable", "plugin.modMain.modBypass", "plugin.modMain.bypass-enable"},
      {"/plugin.modMain.ab-state", "any.base", "plugin.modMain.ab-state"},
      {"^^a", "p.q.r", "p.a"},
      {"^^^", "p.q.r", ""},
      {"^", "p.q", "p"},
      {"^.a", "p.q", "p.a"},
      {"^x", "p", ".x"},
      {"", "p.q", "p.q"},
      {".x", "p", "p.x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(resolveRelativeName(CString(c.name), CString(c.base))), c.full) << c.name << " against " << c.base;
}

template <class Record>
std::vector<std::string> relativeNames(const CArray<Record*>& records) {
  std::vector<std::string> names;
  for (const Record* r : records) names.push_back(text(r->object->getShortName()) + " " + text(r->relativeName));
  return names;
}

TEST_F(CAudioProcessDef, SortsParameterChildrenOneGroupDeep) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(relativeNames(top->getParamDefs()),
            (Names{"gain .gain", "scratch .scratch", "renamed .renamed", "solo .grp.solo", "solo-bypass .grp.solo-bypass"}));
  EXPECT_EQ(relativeNames(top->getFilterDefs()), (Names{"soloFilter .grp", "topFilter "}));
  ASSERT_EQ(top->getRemaps().count, 1);
  EXPECT_EQ(text(top->getRemaps()[0]->getShortName()), "remap");
  // A later allocation replaces an earlier one of the same index; the one in the group is not collected.
  std::vector<std::string> allocs;
  for (auto* n = top->getAllocations().first(); n; n = top->getAllocations().next(n))
    allocs.push_back(std::to_string(n->key) + " " + text(n->value->getParamName()));
  EXPECT_EQ(allocs, (Names{"0 solo", "1 mode", "2 scratch"}));
}

TEST_F(CAudioProcessDef, CollectsSubDefinitionsLinksAndStates) {
  EXPECT_TRUE(top->isAutoLinks());
  EXPECT_EQ(top->getInputComboMode(), CAudioProcessDefBase::kComboAvg);
  std::vector<std::string> subs;
  for (CAudioProcessDefBase* d : top->getSubDefs()) subs.push_back(text(d->getShortName()));
  EXPECT_EQ(subs, (std::vector<std::string>{"childA", "childB", "proto"}));
  const CAudioProcessDefBase* childB = top->getSubDefs()[1];
  EXPECT_EQ(childB->getStackIndexShift(), 2);
  EXPECT_TRUE(childB->isCompInput());
  EXPECT_TRUE(childB->isOutOfOrder());
  EXPECT_EQ(childB->getBypassStateId(), 0);
  EXPECT_TRUE(top->getSubDefs()[2]->isPrototype());

  // Links by state id, each in child order; the link inside the group is not one.
  std::vector<std::string> links;
  for (auto* n = top->getLinks().first(); n; n = top->getLinks().next(n))
    for (CAudioProcessLinkDef* l : n->value) links.push_back(std::to_string(n->key) + " " + text(l->getShortName()));
  EXPECT_EQ(links, (std::vector<std::string>{"-1 l1", "-1 l4", "3 l2", "3 l3"}));
  EXPECT_EQ(top->getLinkStateDefs().count, 0);
  ASSERT_EQ(top->getBypassStateDefs().count, 2);
  EXPECT_EQ(top->getBypassStateDefs()[0]->getId(), 35);
  EXPECT_EQ(top->getBypassStateDefs()[1]->getId(), 2);
  EXPECT_NE(dynamic_cast<CAudioProcess*>(std::unique_ptr<CAudioProcessBase>(top->newProcess()).get()), nullptr);
}

TEST_F(CAudioProcessDef, RegistersPersistentStorableAndGlobalParameters) {
  test::AudioParamTree tree;
  CAudioParamCollector* collector = tree.collector();
  ASSERT_EQ(collector->addParamRemap(CString("plugin.top.renamed"), CString("plugin.shared-gain")), nullptr);
  top->registerParams(CString("plugin.top"), collector);
  struct Case {
    const char* name;
    bool described;
  } const cases[] = {
      {"plugin.top.gain", true},            // persistent
      {"plugin.top.scratch", false},        // neither persistent, storable nor global
      {"plugin.top.renamed", false},        // renamed: skipped although storable
      {"plugin.shared-gain", false},        // the rename's target is the renaming process's business
      {"plugin.top.grp.solo", true},        // global, inside a group
      {"plugin.top.grp.solo-bypass", true},
      {"plugin.top.grp.deeper.deep", false}, // two levels deep: not collected
  };
  for (const Case& c : cases) {
    const CAudioParamInfo* info = collector->getParam(CString(c.name))->getInfo();
    EXPECT_EQ(info != nullptr, c.described) << c.name;
  }
  EXPECT_EQ(collector->getParam(CString("plugin.top.gain"))->getValues().getValue(0, 0, 0), 1.0);
}

TEST_F(CAudioProcessDef, RegisteringMirrorsSharedStoragesIntoTheirStores) {
  test::AppDataFolders folders;
  folders.local();
  test::RootObject scratch;
  ASSERT_EQ(test::loadAudioElements(scratch, R"(<audio:process-def name="d">
      <audio:param element-size="1" name="mode" is-global="true" converter="audio.paramcvt.real" min-values="0"
                   max-values="10" def-values="3"/>
      <core:object name="ui"><audio:param-shared-storage name="s" param="mode" data-name="test-mode" storage-type="local"/>
      </core:object></audio:process-def>)"),
            "");
  auto* def = dynamic_cast<Def*>(scratch->findObject(CString("d")));
  ASSERT_NE(def, nullptr);
  ASSERT_EQ(def->getSharedStorages().count, 1);
  EXPECT_EQ(text(def->getSharedStorages()[0]->relativeName), ".ui.mode");
  test::AudioParamTree tree;
  // The parameter the storage names lives in the group; the group has none, so
  // it is described here.
  def->registerParams(CString("plugin.x"), tree.collector());
  CAudioParam* mode = tree.collector()->getParam(CString("plugin.x.ui.mode"));
  mode->setInfo(&def->getParamDefs()[0]->object->getInfo(), nullptr, {});
  mode->setValue(0, nullptr, nullptr, 7.0);
  EXPECT_NE(text(folders.local().readString(CString("test-mode"), CString("-"))), "-");
}

} // namespace
} // namespace zel
