// The quick preset selector on the parameter controls' bed, its title on the
// registry's preset-name parameter: the popup's items and their event
// parameters, activation by a choice and by steps from the title's preset,
// the forced title, and damaged list items. Requests are recorded at the
// client connector.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Audio/CAudioPresetBank.h"
#include "Audio/StreamFields.h"
#include "Core/CWriteSeqBuffer.h"
#include "Support/AppDataFolders.h"
#include "Support/FileSizeLimit.h"
#include "Support/ObjectTree.h"
#include "Support/ParamControlFixture.h"
#include "Support/ProcessRecordsScope.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CQuickPresetSelector.h"

namespace zel {
namespace {

using test::Log;
using test::only;
using test::takeAllLines;
using Items = std::vector<std::string>;

CByteBuffer bankList(const std::vector<std::string>& presets, uint32_t count = 1) {
  CWriteSeqBuffer out;
  EXPECT_EQ(writeU32(out, count), nullptr);
  CAudioPresetBank bank;
  bank.name = CString("Bank");
  for (const std::string& p : presets) appendNewPreset(bank.presets)->name = CString(("5l8l:" + p).c_str());
  EXPECT_EQ(bank.save(out), nullptr);
  CByteBuffer bytes;
  out.takeData(bytes);
  return bytes;
}

struct SSelectorRig {
  SSelectorRig() {
    CObject* ui = rig.find<CObject>("interface-client")->getParent();
    EXPECT_EQ(rig.load(R"(<ui:param-bridge name="title-bridge" interface-client="ui.interface-client" param="plugin.modMain.preset-name"/>)",
                       ui),
              "");
    rig.poll();
  }
  void store(const char* name, const CByteBuffer& content) {
    ASSERT_EQ(takeAllLines(folders.local().store(CString(name), content, nullptr, kAppDataList)), "");
  }
  CQuickPresetSelector* add(const std::string& attributes = R"(store-name="presets" store-name-user="user-presets")") {
    EXPECT_EQ(rig.load(R"(<ui:quick-preset-selector name="qps" interface-client="ui.interface-client" param-registry="param-registry" )" +
                       attributes + R"(><ui:ui-param name="ui-param-title" bridge="ui.title-bridge" group-selector="0"/></ui:quick-preset-selector>)"),
              "");
    rig.poll();
    rig.requests();
    return rig.find<CQuickPresetSelector>("main.control.qps");
  }
  void setTitle(const char* text) {
    rig.find<CUIParam>("main.control.qps.ui-param-title")->setValueText(0, CString(text));
    rig.poll();
    rig.requests();
  }
  static Items items(CQuickPresetSelector* s) {
    CStringArray out;
    s->getItems(0, out);
    Items texts;
    for (const CString* t : out) texts.push_back(test::text(*t));
    return texts;
  }
  Log activations() { return only(rig.requests(), "activate-preset"); }

  test::ProcessRecordsScope records;
  test::AppDataFolders folders;
  test::ParamControlFixture rig;
};

TEST(CQuickPresetSelector, ItemsAndChoice) {
  SSelectorRig s;
  s.store("presets", bankList({"A", "B", "C"}));
  s.store("user-presets", bankList({"D", "E"}));
  CQuickPresetSelector* q = s.add();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(SSelectorRig::items(q), (Items{"A", "B", "C", "[IMG=is.button#HR:Action]", "D", "E"}));
  CTreeMap<CString, CString> params;
  ASSERT_EQ(q->getItemEventParams(0, 5, params), nullptr);
  EXPECT_EQ(test::text(params.find(CString("selected-list"))->value), "preset-list-user");
  EXPECT_EQ(test::text(params.find(CString("selected-index"))->value), "1");
  ASSERT_EQ(q->getItemEventParams(0, 2, params), nullptr);
  EXPECT_EQ(test::text(params.find(CString("selected-list"))->value), "preset-list");
  EXPECT_EQ(test::text(params.find(CString("selected-index"))->value), "2");
  CAttrMap choice;
  choice.findOrInsert(CString("selected-list"))->value.setFromText("preset-list-user");
  choice.findOrInsert(CString("selected-index"))->value.setInt(1);
  EXPECT_EQ(takeAllLines(q->runEvent(CString("popup-result"), choice)), "");
  EXPECT_EQ(s.activations(), Log{"activate-preset l1 g-1 5l8l:E"});
  // Outside the bank: nothing.
  choice.findOrInsert(CString("selected-index"))->value.setInt(2);
  EXPECT_EQ(takeAllLines(q->runEvent(CString("popup-result"), choice)), "");
  EXPECT_EQ(s.activations(), Log{});
}

TEST(CQuickPresetSelector, StepsFromTheTitle) {
  SSelectorRig s;
  s.store("presets", bankList({"A", "B", "C"}));
  s.store("user-presets", bankList({"D", "E"}));
  CQuickPresetSelector* q = s.add();
  ASSERT_NE(q, nullptr);
  const struct {
    const char* title;
    int32_t step;
    const char* activated;
  } cases[] = {
      {"C", 1, "D"}, {"C", -1, "B"}, {"E", 1, "A"}, {"Zed", 1, "B"}, {"Zed", -1, "E"},
  };
  for (const auto& c : cases) {
    s.setTitle(c.title);
    EXPECT_EQ(test::text(q->getAttrString("title")), c.title);
    EXPECT_EQ(q->stepSelection(c.step, true), nullptr);
    EXPECT_EQ(s.activations(), Log{std::string("activate-preset l1 g-1 5l8l:") + c.activated})
        << c.title << " " << c.step;
  }
}

TEST(CQuickPresetSelector, NoUserListNoSeparator) {
  SSelectorRig s;
  s.store("presets", bankList({"A"}));
  CQuickPresetSelector* q = s.add();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(SSelectorRig::items(q), Items{"A"});
}

TEST(CQuickPresetSelector, ForcedTitle) {
  SSelectorRig s;
  CQuickPresetSelector* q = s.add(R"(forced-title="Forced" forced-title-filter="Off*")");
  ASSERT_NE(q, nullptr);
  s.setTitle("Off 3");
  EXPECT_EQ(test::text(q->getAttrString("title")), "Forced");
  s.setTitle("On");
  EXPECT_EQ(test::text(q->getAttrString("title")), "On");
}

TEST(CQuickPresetSelector, DamagedItemsKeepThePresets) {
  SSelectorRig s;
  s.store("presets", bankList({"A", "B"}));
  CQuickPresetSelector* q = s.add();
  ASSERT_NE(q, nullptr);
  CByteBuffer cut = bankList({"X", "Y"});
  cut.setSize(int32_t(cut.getSize()) - 3);
  for (const CByteBuffer* bytes : {&cut}) {
    s.store("presets", *bytes);
    EXPECT_EQ(takeAllLines(q->runEvent(CString("shared-banks-update"))), "");
    EXPECT_EQ(SSelectorRig::items(q), (Items{"A", "B"}));
  }
  s.store("presets", bankList({"A"}, 0xFFFFFFFFu));
  EXPECT_EQ(takeAllLines(q->runEvent(CString("shared-banks-update"))), "");
  EXPECT_EQ(SSelectorRig::items(q), (Items{"A", "B"}));
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string presetNameIn(const std::string& path) {
  CAudioPreset preset;
  const std::string error = takeAllLines(preset.loadFile(CString(path.c_str())));
  return error.empty() ? test::text(preset.name) : "<" + error + ">";
}

void fileArgs(CAttrMap& args, const std::string& folder, const char* name) {
  args.findOrInsert(CString("path"))->value.setFromText(folder.c_str());
  args.findOrInsert(CString("filename"))->value.setFromText(name);
}

TEST(CQuickPresetSelector, SavesAreAnsweredOnceAndWriteTheirOwnFile) {
  SSelectorRig s;
  CQuickPresetSelector* q = s.add();
  ASSERT_NE(q, nullptr);
  const std::string folder = s.folders.tmp() / "";
  CAttrMap one, two;
  fileArgs(one, folder, "one.ccf");
  fileArgs(two, folder, "two.ccf");
  EXPECT_EQ(takeAllLines(q->runEvent(CString("perform-save-preset"), one)), "");
  EXPECT_EQ(takeAllLines(q->runEvent(CString("perform-save-preset"), two)), "");
  EXPECT_EQ(only(s.rig.requests(), "request-preset"),
            (Log{"request-preset l1 t1 factory=0 -1 g-1", "request-preset l1 t2 factory=0 -1 g-1"}));
  EXPECT_EQ(q->getPendingSaveCount(), 2);
  CAudioPreset preset;
  preset.name = CString("5l8l:Second");
  EXPECT_EQ(takeAllLines(q->receivePreset(2, preset)), "");
  EXPECT_EQ(presetNameIn(folder + "two.ccf"), "5l8l:Second");
  EXPECT_EQ(fileText(folder + "one.ccf"), "");
  // A second answer of the same id writes nothing.
  preset.name = CString("5l8l:Again");
  EXPECT_EQ(takeAllLines(q->receivePreset(2, preset)), "");
  EXPECT_EQ(presetNameIn(folder + "two.ccf"), "5l8l:Second");
  // The audio side's own answer to the first.
  s.rig.poll();
  EXPECT_EQ(q->getPendingSaveCount(), 0);
  EXPECT_EQ(presetNameIn(folder + "one.ccf").rfind("5l8l:", 0), 0u) << presetNameIn(folder + "one.ccf");
}

TEST(CQuickPresetSelector, FailedWriteKeepsTheOldFile) {
  SSelectorRig s;
  CQuickPresetSelector* q = s.add();
  ASSERT_NE(q, nullptr);
  const std::string folder = s.folders.tmp() / "";
  CAttrMap args;
  fileArgs(args, folder, "scheme.ccf");
  CAudioPreset preset;
  preset.name = CString("5l8l:Old");
  EXPECT_EQ(takeAllLines(q->runEvent(CString("perform-save-preset"), args)), "");
  EXPECT_EQ(takeAllLines(q->receivePreset(1, preset)), "");
  const std::string before = fileText(folder + "scheme.ccf");
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(takeAllLines(q->runEvent(CString("perform-save-preset"), args)), "");
  preset.name = CString("5l8l:New");
  for (int i = 0; i < 4000; ++i) preset.findOrAddEntry(CString(("e" + std::to_string(i)).c_str())).assign(CByteBuffer{64});
  {
    test::FileSizeLimit limit(64);
    const std::string message = takeAllLines(q->receivePreset(2, preset));
    EXPECT_EQ(message.rfind("Unable to write to file '" + folder + ".scheme.ccf.tmp-", 0), 0u) << message;
  }
  EXPECT_EQ(fileText(folder + "scheme.ccf"), before);
  EXPECT_EQ(q->getPendingSaveCount(), 0);
}

TEST(CQuickPresetSelector, LoadsAFileChosenInTheDialog) {
  SSelectorRig s;
  CQuickPresetSelector* q = s.add(R"(preset-file-ext="ccf" preset-file-descr="Colour schemes" preset-file-defpath="/defpath-colors")");
  ASSERT_NE(q, nullptr);
  CAudioPreset preset;
  s.rig.base.factoryPreset(1, preset);
  const std::string path = s.folders.tmp() / "saved.ccf";
  // Through the selector's own save, so the file has the preset file form.
  CAttrMap args;
  fileArgs(args, s.folders.tmp() / "", "saved.ccf");
  EXPECT_EQ(takeAllLines(q->runEvent(CString("perform-save-preset"), args)), "");
  EXPECT_EQ(takeAllLines(q->receivePreset(1, preset)), "");
  s.rig.requests();
  s.rig.editor.windows().addFileDialogAnswer(true, {path});
  EXPECT_EQ(takeAllLines(q->runEvent(CString("load-preset"))), "");
  for (int i = 0; i < 8; ++i) s.rig.editor.loop().runPending();
  ASSERT_EQ(s.rig.editor.windows().fileDialogs().size(), 1u);
  EXPECT_EQ(only(s.rig.requests(), "activate-preset"), Log{"activate-preset l1 g-1 " + test::text(preset.name)});
}

} // namespace
} // namespace zel
