// The undo history view on the parameter controls' bed: the buttons for
// histories handed to the client, the positions a choice sends, set-up
// errors, and three real gestures undone and redone through the instance.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Other/CAudioInterfaceClient.h"
#include "Other/ParamInterfaceUpdates.h"
#include "Support/ObjectTree.h"
#include "Support/ParamControlFixture.h"
#include "UI/CValueList.h"
#include "UI/Controls/CHistory.h"

namespace zel {
namespace {

using test::Log;
using test::only;
using test::takeAllLines;

const char* const kChildren = R"(<ui:value-list-manual name="history-list"/>
<ui:button-base name="button-undo"/><ui:button-base name="button-redo"/>)";

struct SHistoryRig : test::ParamControlFixture {
  CHistory* add(const std::string& children = kChildren) {
    EXPECT_EQ(load(R"(<ui:history name="history" interface-client="ui.interface-client">)" + children + "</ui:history>"), "");
    requests();
    return find<CHistory>("main.control.history");
  }
  // The client is handed this history as if the audio side had sent it.
  void hand(std::vector<const char*> names, int32_t position) {
    CParamUpdateUndoHistory update;
    update.position = position;
    for (const char* n : names) update.names.add(n);
    CByteBuffer message;
    writeParamMessage(update, message);
    connector->postBaseData(message);
    poll();
  }
  // "undo redo": 1 for disabled.
  std::string disabled() {
    return std::to_string(find<CObject>("main.control.history.button-undo")->getAttrInt("is-disabled")) + " " +
           std::to_string(find<CObject>("main.control.history.button-redo")->getAttrInt("is-disabled"));
  }
  Log positions() { return only(requests(), "set-undo-history-pos"); }
};

TEST(CHistory, ButtonsFollowTheHistory) {
  const struct {
    std::vector<const char*> names;
    int32_t position;
    const char* disabled;
  } cases[] = {
      {{"Undo history start"}, 0, "1 1"},
      {{"Undo history start", "a", "b", "c"}, 3, "0 1"},
      {{"Undo history start", "a", "b", "c"}, 2, "0 0"},
      {{"Undo history start", "a", "b", "c"}, 0, "1 0"},
      {{}, 0, "1 1"},
      {{"Undo history start", "a"}, -1, "1 1"},
  };
  SHistoryRig rig;
  CHistory* h = rig.add();
  ASSERT_NE(h, nullptr);
  for (const auto& c : cases) {
    rig.hand(c.names, c.position);
    EXPECT_EQ(rig.disabled(), c.disabled) << c.names.size() << " at " << c.position;
    EXPECT_EQ(rig.find<CValueList>("main.control.history.history-list")->getCount(), int32_t(c.names.size()));
  }
}

TEST(CHistory, ChoiceSendsItsIndex) {
  SHistoryRig rig;
  CHistory* h = rig.add();
  ASSERT_NE(h, nullptr);
  CAttrMap withIndex;
  withIndex.findOrInsert(CString("index"))->value.setInt(2);
  EXPECT_EQ(takeAllLines(h->runEvent(CString("popup-result"), withIndex)), "");
  CAttrMap without;
  EXPECT_EQ(takeAllLines(h->runEvent(CString("popup-result"), without)), "");
  EXPECT_EQ(rig.positions(), (Log{"set-undo-history-pos 2", "set-undo-history-pos 0"}));
}

TEST(CHistory, MissingListFailsSetUp) {
  SHistoryRig rig;
  const std::string error = rig.load(
      R"(<ui:history name="history" interface-client="ui.interface-client"><ui:button-base name="button-undo"/><ui:button-base name="button-redo"/></ui:history>)");
  EXPECT_NE(error.find("Unable to find object '.history-list'"), std::string::npos) << error;
}

TEST(CHistory, GesturesUndoneAndRedoneThroughTheInstance) {
  SHistoryRig rig;
  // A storable parameter: its gestures are history entries.
  ASSERT_EQ(rig.load(R"(<ui:param-bridge name="xo-bridge" interface-client="ui.interface-client" param="plugin.modMain.modQXRMod.xo-freq"/>)",
                     rig.find<CObject>("interface-client")->getParent()),
            "");
  rig.poll();
  CUIParam* param = rig.addParam("ui-param", "xo");
  ASSERT_NE(param, nullptr);
  CHistory* h = rig.add();
  ASSERT_NE(h, nullptr);
  for (double v : {0.2, 0.3, 0.4}) {
    param->beginEdit();
    test::ParamControlFixture::setValue(param, 0, v);
    param->endEdit();
  }
  rig.poll();
  ASSERT_EQ(rig.client->getUndoNames().count, 4);
  EXPECT_EQ(rig.client->getUndoPosition(), 3);
  EXPECT_EQ(rig.disabled(), "0 1");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(takeAllLines(h->runEvent(CString("undo-clicked"))), "");
    rig.poll();
  }
  EXPECT_EQ(rig.client->getUndoPosition(), 1);
  EXPECT_NEAR(test::ParamControlFixture::value(param), 0.2, 1e-6);
  EXPECT_EQ(takeAllLines(h->runEvent(CString("redo-clicked"))), "");
  rig.poll();
  EXPECT_EQ(rig.client->getUndoPosition(), 2);
  EXPECT_NEAR(test::ParamControlFixture::value(param), 0.3, 1e-6);
  EXPECT_EQ(rig.disabled(), "0 0");
}

} // namespace
} // namespace zel
