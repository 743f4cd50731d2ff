// The plug-in control over a registry base joined to an editor root: the
// default preset sent at set-up and on each store of its item, what the
// audio side does with it, the three commands, damaged items and a control
// without a registry. Requests are recorded at the client connector.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Audio/CAudioParamRegistry.h"
#include "Core/CWriteSeqBuffer.h"
#include "Support/AppDataFolders.h"
#include "Support/DataSetLoad.h"
#include "Support/ManualMainLoop.h"
#include "Support/ObjectTree.h"
#include "Support/ParamInterfaceFixtures.h"
#include "UI/CPluginControl.h"
#include "UICreatorTable.h"

namespace zel {
namespace {

using namespace std::chrono_literals;
using Requests = std::vector<std::string>;

// The members are built top down before the constructor body runs, and the editor takes the
// address of instance.rootLocation, so instance must stay declared above editor.
class CPluginControlTest : public testing::Test {
protected:
  // Taking the requests once here empties the record, so each test sees only what its own control
  // sends.
  CPluginControlTest() {
    test::registerOnce(g_uiCreatorTable);
    EXPECT_EQ(editor.createError, "");
    requests(); // the client's own start-up requests
    folders.local();
  }
  static test::EditorRoot::Setup setup() {
    test::EditorRoot::Setup s;
    s.connectorTag = "test:recording-client-connector";
    s.connectorAttributes = {{"base-connector", "interface-base-connector"}};
    s.clientTag = "audio:interface-client";
    return s;
  }
  // An empty registry name gives a control that knows no registry. The result is null when the
  // object is missing or of another type, so callers check it first.
  CPluginControl* make(const char* registry = "param-registry") {
    loaded.push_back(test::compileText(
        std::string(R"(<data-set><ui:plugin-control name="plugin-control" interface-client="ui.interface-client" param-registry=")") +
        registry + "\"/></data-set>"));
    CObject* ui = editor.tree->findObject(CString("ui"));
    EXPECT_EQ(test::takeAllLines(test::loadBytes(ui, loaded.back(), true, 0)), "");
    return dynamic_cast<CPluginControl*>(ui->findObject(CString("ui.plugin-control")));
  }
  void tick() {
    loop.advance(25ms);
    loop.runPending();
  }
  // A failed ASSERT leaves only this helper, not the test that called it. The tick runs what the
  // store posted, so the control has handled the new item on return.
  void store(const CByteBuffer& content) {
    ASSERT_EQ(test::takeAllLines(folders.local().store(CString("default-preset"), content, nullptr, kAppDataPreset)), "");
    tick();
  }
  void storePreset(int32_t factoryIndex) {
    CAudioPreset preset;
    instance.factoryPreset(factoryIndex, preset);
    CWriteSeqBuffer out;
    ASSERT_EQ(preset.save(out), nullptr);
    CByteBuffer bytes;
    out.takeData(bytes);
    store(bytes);
  }
  // Hands over the record and starts it anew: a second call returns only what was sent in between.
  Requests requests() { return static_cast<test::RecordingClientConnector*>(editor.connector)->take(); }
  // Requests left from before would come back mixed with the event's own, so a test takes them
  // before its first send().
  Requests send(CPluginControl* control, const char* event) {
    EXPECT_EQ(test::takeAllLines(control->runEvent(CString(event))), "");
    tick();
    return requests();
  }
  std::string programName() { return test::text(instance.tree.master()->getCurrentProgramName()); }

  test::AppDataFolders folders;
  test::ManualMainLoop loop;
  test::BaseInstance instance;
  test::EditorRoot editor{&instance.rootLocation, setup()};
  // Moving an inner vector when this one grows keeps its heap block, so bytes loaded by an earlier
  // make() stay where the reader found them.
  std::vector<std::vector<uint8_t>> loaded; // read in place
};

TEST_F(CPluginControlTest, StoredDefaultIsSentAtOpenAndSetsResetValuesOnly) {
  storePreset(1);
  // 77 is a marker. It has to differ from what preset 1 holds, or the check after the reset would
  // prove nothing.
  instance.tree.set("modQXRMod.xo-freq", 77);
  const std::string before = programName();
  requests();
  CPluginControl* control = make();
  ASSERT_NE(control, nullptr);
  tick();
  const Requests sent = requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], "listen-registry l1 param-registry");
  EXPECT_EQ(sent[1].rfind("set-default-preset l1 5l8l:", 0), 0u) << sent[1];
  // The current values stay; a reset gives the stored preset's.
  EXPECT_EQ(instance.tree.value("modQXRMod.xo-freq"), 77);
  EXPECT_EQ(programName(), before);
  EXPECT_EQ(send(control, "on-reset"), Requests{"activate-default-preset l1"});
  const double afterReset = instance.tree.value("modQXRMod.xo-freq");
  EXPECT_NE(afterReset, 77);
  // Loading factory preset 1 directly must leave the value as the reset left it, which shows that
  // the reset took the stored preset.
  instance.tree.master()->activateFactoryPreset(1);
  EXPECT_EQ(instance.tree.value("modQXRMod.xo-freq"), afterReset);
}

TEST_F(CPluginControlTest, LaterStoreSendsTheDefault) {
  CPluginControl* control = make();
  ASSERT_NE(control, nullptr);
  tick();
  EXPECT_EQ(requests(), Requests{"listen-registry l1 param-registry"});
  EXPECT_FALSE(control->hasDefaultPreset());
  storePreset(2);
  const Requests sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].rfind("set-default-preset l1 ", 0), 0u) << sent[0];
}

TEST_F(CPluginControlTest, CommandsAndNoAbState) {
  CPluginControl* control = make();
  ASSERT_NE(control, nullptr);
  tick();
  requests();
  EXPECT_EQ(send(control, "on-ab"), Requests{"exchange-shadow-preset l1"});
  // The second exchange is the same request as the first, so the control does not track which of
  // the two states is current.
  EXPECT_EQ(send(control, "on-ab"), Requests{"exchange-shadow-preset l1"});
  EXPECT_EQ(send(control, "on-copy"), Requests{"update-shadow-preset l1"});
}

TEST_F(CPluginControlTest, DamagedItemAfterAGoodOneKeepsIt) {
  storePreset(1);
  CPluginControl* control = make();
  ASSERT_NE(control, nullptr);
  tick();
  const Requests first = requests();
  ASSERT_EQ(first.size(), 2u);
  CByteBuffer damaged(3);
  damaged.getData()[0] = damaged.getData()[1] = damaged.getData()[2] = 0xFF;
  store(damaged);
  EXPECT_TRUE(control->hasDefaultPreset());
  // The store of three 0xFF bytes still leads to one request, and it repeats the default read
  // earlier word for word.
  EXPECT_EQ(requests(), Requests{first[1]});
}

TEST_F(CPluginControlTest, WithoutRegistrySendsNothing) {
  storePreset(1);
  CPluginControl* control = make("");
  ASSERT_NE(control, nullptr);
  tick();
  for (const char* event : {"on-ab", "on-copy", "on-reset"}) EXPECT_EQ(send(control, event), Requests{}) << event;
  storePreset(2);
  EXPECT_EQ(requests(), Requests{});
  // The item is read and held even without a registry to send it to.
  EXPECT_TRUE(control->hasDefaultPreset());
}

} // namespace
} // namespace zel
