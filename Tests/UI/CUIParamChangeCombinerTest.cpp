// The change combiner: one record for the changes of several UI
// parameters, named after the parameters that changed, dropped when none
// did, and none left open on the audio side by an owner that goes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Support/BindingRig.h"
#include "Support/ObjectTree.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamChangeCombiner.h"

namespace zel {
namespace {

using test::Log;

// An owner of UI parameters with a combiner, as the controls that combine
// hold one: begun when its children are ready, its record dropped when it
// unlinks.
class CombiningOwner : public test::ParamOwner {
public:
  [[nodiscard]] CError* initChilds() override {
    if (CError* e = test::ParamOwner::initChilds()) return e;
    combiner.begin(dynamic_cast<CParamInterfaceClient*>(findObject(CString("ui.interface-client"))));
    return nullptr;
  }
  void unlinkAll() override {
    combiner.removeUndoData();
    test::ParamOwner::unlinkAll();
  }
  CUIParamChangeCombiner combiner;

protected:
  ~CombiningOwner() override = default;
};

const CCreatorRecord kOwners[] = {
    {"test:combining-owner", &createObject<CombiningOwner>, &CObject::registerHandlers},
    {"", nullptr, nullptr},
};

struct SCombinerRig : test::BindingRig {
  SCombinerRig() {
    test::registerOnce(kOwners);
    bridge("live-bridge", "live");
    bridge("keep-bridge", "keep");
    bridge("preset-bridge", "preset-name");
    EXPECT_EQ(load(R"(<test:combining-owner name="owner">
        <ui:ui-param name="live" bridge="ui.live-bridge" group-selector="1"/>
        <ui:ui-param name="live-again" bridge="ui.live-bridge" group-selector="1" element="1"/>
        <ui:ui-param name="keep" bridge="ui.keep-bridge" group-selector="1"/>
        <ui:ui-param name="preset" bridge="ui.preset-bridge"/>
        <ui:ui-param name="simple" is-simple-attr="true"/>
      </test:combining-owner>)"),
              "");
    owner = find<CombiningOwner>("owner");
    requests();
  }
  CUIParam* param(const char* name) { return find<CUIParam>((std::string("owner.") + name).c_str()); }
  void write(const char* name, double v) {
    CUIParamValue value;
    value[0] = v;
    param(name)->setValue(0, -1, value);
  }
  CombiningOwner* owner = nullptr;
};

TEST(CUIParamChangeCombiner, Gestures) {
  SCombinerRig rig;
  ASSERT_NE(rig.owner, nullptr);
  CUIParamChangeCombiner& c = rig.owner->combiner;
  ASSERT_EQ(c.getUndoId() & 0xFFFF, 1);
  struct SCase {
    const char* name;
    std::vector<const char*> members;
    std::vector<const char*> writes;
    const char* fallback;
    Log requests;
  };
  const SCase cases[] = {
      {"nothing changed: dropped", {"live", "keep"}, {}, "Values",
       {"remove-undo-data u1", "create-undo-data u2  merge=0 -1"}},
      {"one parameter, a member twice", {"live", "live", "simple"}, {"live"}, "Values",
       {"change-param l2 u2 g1 0+1 [5]", "submit-undo-data u2 Live change (Side)", "create-undo-data u3  merge=0 -1"}},
      {"one parameter through two members", {"live", "live-again"}, {"live", "live-again"}, "Values",
       {"change-param l2 u3 g1 0+1 [5]", "change-param l2 u3 g1 1+1 [5]", "submit-undo-data u3 Live change (Side)",
        "create-undo-data u4  merge=0 -1"}},
      {"two parameters of one group: the fallback", {"live", "keep"}, {"live", "keep"}, "Values",
       {"change-param l2 u4 g1 0+1 [5]", "change-param l3 u4 g1 0+1 [5]", "submit-undo-data u4 Values (Side)",
        "create-undo-data u5  merge=0 -1"}},
      {"an empty fallback: the first name", {"live", "keep"}, {"keep", "live"}, "",
       {"change-param l3 u5 g1 0+1 [5]", "change-param l2 u5 g1 0+1 [5]", "submit-undo-data u5 Live change (Side)",
        "create-undo-data u6  merge=0 -1"}},
      // preset-name has no visual name.
      {"single-group members: no group part", {"preset"}, {"preset"}, "Values",
       {"change-param l4 u6 g0 0+1 [5]", "submit-undo-data u6  change", "create-undo-data u7  merge=0 -1"}},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    for (const char* m : k.members) c.addUIParam(rig.param(m));
    for (const char* w : k.writes) {
      if (std::string(w) == "preset") rig.param(w)->setValueText(0, CString("5"));
      else rig.write(w, 5);
    }
    c.finish(CString(k.fallback));
    EXPECT_EQ(c.getMemberCount(), 0);
    EXPECT_EQ(rig.requests(), k.requests);
  }

  // Mergeable gestures: the next record merges; a reset drops the record.
  c.finishMergeable();
  EXPECT_EQ(rig.requests(), (Log{"remove-undo-data u7", "create-undo-data u8  merge=0 -1", "remove-undo-data u8",
                                 "create-undo-data u9  merge=1 -1"}));
  c.addUIParam(rig.param("live"));
  EXPECT_EQ(rig.param("live")->getBridge()->getUndoId(), c.getUndoId());
  EXPECT_EQ(c.reset() & 0xFFFF, 10);
  EXPECT_EQ(rig.param("live")->getBridge()->getUndoId(), -1);
  EXPECT_EQ(rig.requests(), (Log{"remove-undo-data u9", "create-undo-data u10  merge=0 -1"}));
}

// Editors come and go: none leaves a record pending on the audio side.
TEST(CUIParamChangeCombiner, NoRecordOutlivesTheEditor) {
  test::BindingRig rig;
  test::registerOnce(kOwners);
  const int32_t pending = rig.base.base->getPendingUndoCount();
  test::EditorRoot::Setup setup;
  setup.clientTag = "audio:interface-client";
  setup.connectorAttributes = {{"base-connector", "interface-base-connector"}};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    test::EditorRoot editor(&rig.base.rootLocation, setup);
    CObject* owner = nullptr;
    ASSERT_EQ(test::takeAllLines(editor.tree->findObject(CString("ui"))
                                     ->createChild(&owner, CString("test:combining-owner"), CString("owner"), false,
                                                   nullptr)),
              "");
    EXPECT_EQ(rig.base.base->getPendingUndoCount(), pending + 1);
  }
  EXPECT_EQ(rig.base.base->getPendingUndoCount(), pending);
}

} // namespace
} // namespace zel
