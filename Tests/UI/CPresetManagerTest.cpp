// The preset manager on the parameter controls' bed, joined to the registry
// tree's instance (master registry "5l8l", four programs, four factory
// presets): the lists and their selection memory, the buttons, the bank and
// preset commands checked against the stored item, preset and bank files
// with their dialogs and error events, damaged and unwritable items, and
// replies whose target changed meanwhile. Requests are recorded at the
// client connector.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/TempFileName.h"
#include "Support/AppDataFolders.h"
#include "Support/AudioParams.h"
#include "Support/FileSizeLimit.h"
#include "Support/ObjectTree.h"
#include "Support/ParamControlFixture.h"
#include "Support/ConsoleCapture.h"
#include "Support/ProcessRecordsScope.h"
#include "UI/CDynListPresets.h"
#include "UI/CPresetManager.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "Support/ErrorLines.h"

namespace zel {
namespace {

using test::Log;
using test::only;
using test::takeAllLines;
using Items = std::vector<std::string>;

// A bank as text: its name, then its presets' stored names.
struct SavedBank {
  std::string name;
  // Stored names carry the registry's prefix, as in "5l8l:Wide"; the lists on screen show them
  // without it, as "Wide".
  Items presets;
  bool operator==(const SavedBank&) const = default;
};
using Banks = std::vector<SavedBank>;

// gtest finds this operator when a comparison fails and prints, for example,
// Mixes{5l8l:Wide,5l8l:Warm,} instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const SavedBank& b) {
  out << b.name << "{";
  for (const std::string& p : b.presets) out << p << ",";
  return out << "}";
}

// The caller owns the result. The presets get a name but no entries, which is enough wherever only
// names and order are compared.
CAudioPresetBank* makeBank(const SavedBank& b) {
  auto* bank = new CAudioPresetBank();
  bank->name = CString(b.name.c_str());
  for (const std::string& p : b.presets) appendNewPreset(bank->presets)->name = CString(p.c_str());
  return bank;
}

// Writes the banks in the form the shared item has. An empty list is valid and gives 4 bytes,
// which DamagedItemIsShownAndKept uses as a marker. The temporary banks are deleted here, after
// saveList() has read them.
CByteBuffer savedBankList(const Banks& banks) {
  CArray<CAudioPresetBank*> list;
  for (const SavedBank& b : banks) list.add(makeBank(b));
  CWriteSeqBuffer out;
  EXPECT_EQ(CAudioPresetBank::saveList(out, list), nullptr);
  CDynListPresets::deleteBanks(list);
  CByteBuffer bytes;
  out.takeData(bytes);
  return bytes;
}

SavedBank bankText(const CAudioPresetBank& bank) {
  SavedBank b{test::text(bank.name), {}};
  for (const CAudioPreset* p : bank.presets) b.presets.push_back(test::text(p->name));
  return b;
}

// Banks read before a fault are kept, and the error is added as one more bank whose name is the
// text in angle brackets. A damaged item so never equals a plain expected list, and the failure
// message shows the reason.
Banks decode(const CByteBuffer& bytes) {
  CArray<CAudioPresetBank*> list;
  const std::string error = takeAllLines(CDynListPresets::readBankList(bytes, list));
  Banks banks;
  for (const CAudioPresetBank* bank : list) banks.push_back(bankText(*bank));
  CDynListPresets::deleteBanks(list);
  if (!error.empty()) banks.push_back({"<" + error + ">", {}});
  return banks;
}

// In the bank list the two registry banks take paragraphs 0 and 1, so a shared bank's paragraph is
// its place in the item plus 2: Mixes is paragraph 2 and stored()[0], Drums is paragraph 3 and
// stored()[1].
const Banks kTwoBanks{{"Mixes", {"5l8l:Wide", "5l8l:Warm"}}, {"Drums", {"5l8l:Kick", "5l8l:Snare", "5l8l:Hat"}}};

// One character per name, in the order given: x for a disabled button, - for an enabled one. A
// button that is not found also gives -, so a wrong name reads as enabled.
std::string buttonRow(const char* row, std::initializer_list<const char*> names, CObject* pm) {
  std::string flags;
  for (const char* n : names) {
    auto* button = dynamic_cast<CView*>(pm->findObject(CString((std::string(".") + row + "." + n).c_str())));
    flags += button && button->disabled ? "x" : "-";
  }
  return flags;
}

// A file that cannot be opened gives an empty string. Tests that compare before and after
// therefore first assert that the earlier bytes are not empty.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Members are destroyed from the last up, so the rig with its managers goes while the folders
// still exist. That order matters because a manager writes its selection when it closes.
struct SManagerRig {
  SManagerRig() { folders.local(); }

  // The given attributes are spliced into the opening tag, so callers choose registry, store and
  // bank list. Each error event gets a view-command that writes the event's own name into
  // last-error, where lastError() finds it.
  static std::string xml(const std::string& attributes, bool withBankList = true) {
    std::string x = R"(<ui:preset-manager name="pm" interface-client="ui.interface-client" preset-list-path="presets"
        bank-buttons-path="bank-buttons" preset-buttons-path="preset-buttons" defbankname="Bank" defpresetname="Preset"
        filename-prefix="Zel_" )" + attributes + R"(>
      <ui:value-list-manual name="bank-values"/><ui:value-list-manual name="preset-values"/>
      <ui:textview name="presets" text-source="^.preset-values" is-paragraph-selectable="1" text-source-single-value="-1" no-items-title="empty"
                   editbox-can-rename-event="preset-can-rename" editbox-can-rename-target="^"/>
      <ui:view name="bank-buttons"><ui:view name="add"/><ui:view name="delete"/><ui:view name="load"/><ui:view name="save"/></ui:view>
      <ui:view name="preset-buttons"><ui:view name="add"/><ui:view name="delete"/><ui:view name="replace"/>
        <ui:view name="load"/><ui:view name="save"/><ui:view name="activate"/><ui:view name="set-default"/></ui:view>)";
    // Left out, the bank-list-path that add() still passes leads to no view; select() then skips
    // the bank step because getBankList() is null.
    if (withBankList)
      x += R"(<ui:textview name="banks" text-source="^.bank-values" is-paragraph-selectable="1" text-source-single-value="-1" no-items-title="empty"
                   editbox-can-rename-event="bank-can-rename" editbox-can-rename-target="^"/>)";
    for (const char* e : {"error-bank-load", "error-bank-save", "error-preset-load", "error-preset-save", "error-preset-type"})
      x += std::string(R"(<ui:view-command name="c-)") + e + R"(" on-event=")" + e + R"(" set-attr="last-error" set-attr-value=")" +
           e + R"("/>)";
    return x + "</ui:preset-manager>";
  }
  // Loads a manager (the plug-in window's attributes, plus extra) and lets
  // the registry answer; null when it failed.
  CPresetManager* add(const std::string& extra = "", bool withBankList = true, const char* name = "pm") {
    std::string x = xml(R"(param-registry="param-registry" store-name="shared-banks" bank-list-path="banks" )" + extra,
                        withBankList);
    // Replaces the nine characters of name="pm" in the first tag, so that a second manager can
    // stand beside the first under a name of its own.
    x.replace(x.find("name=\"pm\""), 9, std::string("name=\"") + name + "\"");
    EXPECT_EQ(rig.load(x), "");
    settle();
    return rig.find<CPresetManager>((std::string("main.control.") + name).c_str());
  }
  // The item holds banks, then a manager is added on it.
  CPresetManager* addOn(const Banks& banks, const std::string& extra = "", bool withBankList = true) {
    // The item is written first, so the manager finds the banks at set-up and does not depend on
    // being told of a store.
    store(banks);
    return add(extra, withBankList);
  }
  // Answers from the audio side, then the posted updates.
  void settle() {
    // An update run in one round may ask the audio side again, and that answer comes only with a
    // later poll, so a single round could stop halfway.
    for (int i = 0; i < 3; ++i) {
      rig.poll();
      rig.editor.loop().runPending();
    }
  }
  // Does not settle: a manager that is already open shows the new banks only after the caller runs
  // settle(). A failed ASSERT ends this helper but not the test.
  void store(const Banks& banks) {
    ASSERT_EQ(takeAllLines(folders.local().store(CString("shared-banks"), savedBankList(banks), nullptr, kAppDataList)), "");
  }
  Banks stored() {
    CByteBuffer bytes;
    folders.local().get(CString("shared-banks"), bytes, kAppDataList, 1, CAudioPresetBank::kMaxRawSize);
    return decode(bytes);
  }
  // An empty source yields no items, so the title "empty" from the no-items-title attribute is not
  // mistaken for a name.
  static Items paragraphs(CTextView* list) {
    Items texts;
    if (!list || list->sourceEmpty) return texts;
    for (int32_t i = 0; i < list->textModel->getParagraphCount(); ++i)
      texts.push_back(test::text(list->textModel->getParagraph(i).text));
    return texts;
  }
  // Selects the bank paragraph (as a click does), then the preset paragraph.
  void select(CPresetManager* pm, int32_t bank, int32_t preset = -2) {
    // The bank goes first because its update refills the preset list, and the preset index counts
    // in that new list. A preset of -2 leaves the preset as the bank's update put it, while -1 is
    // a real value meaning none selected.
    if (CTextView* banks = pm->getBankList()) {
      banks->textModel->selectParagraph(bank);
      EXPECT_EQ(takeAllLines(pm->runEvent(CString("preset-update"))), "");
    }
    if (preset != -2) {
      pm->getPresetList()->textModel->selectParagraph(preset);
      EXPECT_EQ(takeAllLines(pm->runEvent(CString("preset-update"))), "");
    }
  }
  // Returns only the errors of the call itself. Failed loads and stores return nothing here and
  // are told by an error event, so tests read lastError() as well.
  std::string run(CPresetManager* pm, const char* event, CAttrMap* args = nullptr) {
    CAttrMap none;
    const std::string error = takeAllLines(pm->runEvent(CString(event), args ? *args : none));
    settle();
    return error;
  }
  // The error event run last, then forgotten.
  static std::string lastError(CPresetManager* pm) {
    // The text is copied before the attribute is cleared. After the clearing a later call gives an
    // empty string unless another error event has run, so one step's error cannot pass for the
    // next one's.
    const std::string e = test::text(pm->getAttrString("last-error"));
    EXPECT_EQ(test::takeMessage(pm->setAttribute(CString("last-error"), CString(), 1)), "");
    return e;
  }
  std::string file(const char* name) const { return folders.tmp() / name; }

  test::ProcessRecordsScope records;
  test::AppDataFolders folders;
  test::ParamControlFixture rig;
};

// Splits after the last slash, which stays with the folder: /a/b/drums.cbf becomes /a/b/ and
// drums.cbf. Without a slash rfind() gives npos, npos + 1 wraps to 0, and the folder is empty.
void fileArgs(CAttrMap& args, const std::string& path) {
  const size_t slash = path.rfind('/');
  args.findOrInsert(CString("path"))->value.setFromText(path.substr(0, slash + 1).c_str());
  args.findOrInsert(CString("filename"))->value.setFromText(path.substr(slash + 1).c_str());
}

void intArg(CAttrMap& args, const char* name, int32_t value) { args.findOrInsert(CString(name))->value.setInt(value); }

// ---- lists

TEST(CPresetManager, ListsFollowTheRegistryAndTheItem) {
  SManagerRig s;
  s.store(kTwoBanks);
  // Loaded directly and not through add(), which would settle and so hide the state before the
  // registry's answer.
  EXPECT_EQ(s.rig.load(SManagerRig::xml(R"(param-registry="param-registry" store-name="shared-banks" bank-list-path="banks")")), "");
  CPresetManager* pm = s.rig.find<CPresetManager>("main.control.pm");
  ASSERT_NE(pm, nullptr);
  // Before the registry answers: no registry presets, and nothing to add to.
  EXPECT_EQ(SManagerRig::paragraphs(pm->getBankList()), (Items{"Session Bank", "Factory ROM", "Mixes", "Drums"}));
  EXPECT_EQ(SManagerRig::paragraphs(pm->getPresetList()), Items{});
  s.rig.requests();
  s.select(pm, 2, 0);
  EXPECT_EQ(s.run(pm, "preset-add"), "");
  EXPECT_EQ(only(s.rig.requests(), "request-preset"), Log{});
  // The answers fill the lists without any user action.
  s.settle();
  s.select(pm, 0);
  EXPECT_EQ(SManagerRig::paragraphs(pm->getPresetList()).size(), 4u);
  EXPECT_EQ(pm->getPresetList()->textModel->activeParagraph, 0);
  s.select(pm, 1);
  EXPECT_EQ(SManagerRig::paragraphs(pm->getPresetList()).size(), 4u);
  EXPECT_EQ(pm->getPresetList()->textModel->activeParagraph, -1);
  s.select(pm, 3);
  EXPECT_EQ(SManagerRig::paragraphs(pm->getPresetList()), (Items{"Kick", "Snare", "Hat"}));
}

TEST(CPresetManager, NoStoreNameReadsAndWritesNothing) {
  SManagerRig s;
  s.store(kTwoBanks);
  EXPECT_EQ(s.rig.load(SManagerRig::xml(R"(param-registry="param-registry" bank-list-path="banks")")), "");
  s.settle();
  CPresetManager* pm = s.rig.find<CPresetManager>("main.control.pm");
  ASSERT_NE(pm, nullptr);
  EXPECT_EQ(SManagerRig::paragraphs(pm->getBankList()), (Items{"Session Bank", "Factory ROM"}));
  CAttrMap none;
  EXPECT_EQ(s.run(pm, "bank-add", &none), "");
  // bank-add ends without an error, yet the shared item stays untouched because the manager has no
  // name to store under.
  EXPECT_EQ(s.stored(), kTwoBanks);
}

TEST(CPresetManager, SelectionMemory) {
  // The text holds the bank paragraph, a space and the preset paragraph. "3 1" reopens Drums on
  // Snare; a lone "2" is dropped whole, so the bank falls back to 0 as well.
  const struct {
    const char* memory;
    int32_t bank, preset;
  } cases[] = {
      {"5 2", 0, 0}, // past the four bank paragraphs: ignored
      {"1 3", 1, 3}, // waits for the Factory ROM names
      {"3 1", 3, 1},
      {"2 x", 2, 0}, // a part that is no number reads 0
      {"2", 0, 0},
  };
  for (const auto& c : cases) {
    SManagerRig s;
    s.store(kTwoBanks);
    // Has to be written before the manager is added, which reads it at set-up.
    ASSERT_EQ(takeAllLines(g_appDataLocal->writeString(CString("preset-manager-selection"), CString(c.memory), nullptr)), "");
    CPresetManager* pm = s.add();
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->bankSelection(), c.bank) << c.memory;
    EXPECT_EQ(pm->presetSelection(), c.preset) << c.memory;
  }
}

TEST(CPresetManager, ClosingStoresTheSelection) {
  SManagerRig s;
  CPresetManager* pm = s.addOn(kTwoBanks);
  ASSERT_NE(pm, nullptr);
  s.select(pm, 3, 2);
  pm->release();
  // The two numbers are paragraphs, not places in the item: Drums is stored as 3, although it is
  // the second shared bank.
  EXPECT_EQ(test::text(g_appDataLocal->readString(CString("preset-manager-selection"), CString())), "3 2");
  EXPECT_EQ(only(s.rig.requests(), "unlisten-registry").size(), 1u);
}

TEST(CPresetManager, UnavailablePresetsWithoutMidSide) {
  SManagerRig s;
  CAudioParam* sidechain = s.rig.base.tree.param("io-params.sidechain");
  CAudioParamChangeContext context;
  // The values are set before saveState() below, since the preset entry keeps the parameter's
  // state as it is at that moment.
  sidechain->setValues(test::makeBlock(0, 0, {1, 0}, 1, test::floatFormat()), nullptr, context);
  CArray<CAudioPresetBank*> list;
  list.add(makeBank({"Routes", {"5l8l:Plain", "5l8l:Paired"}}));
  // Only the second preset gets routing state. Plain has no such entry, so it stays available and
  // shows that the mark depends on the preset and not on the bank.
  list[0]->presets[1]->findOrAddEntry(CString("ms-pairs")).assign(sidechain->saveState(nullptr, -1));
  CWriteSeqBuffer out;
  ASSERT_EQ(CAudioPresetBank::saveList(out, list), nullptr);
  CDynListPresets::deleteBanks(list);
  CByteBuffer bytes;
  out.takeData(bytes);
  ASSERT_EQ(takeAllLines(s.folders.local().store(CString("shared-banks"), bytes, nullptr, kAppDataList)), "");
  CPresetManager* pm = s.add(R"(is-check-routing-compatibility="true" is-mid-side="false")");
  ASSERT_NE(pm, nullptr);
  s.select(pm, 2);
  EXPECT_EQ(SManagerRig::paragraphs(pm->getPresetList()), (Items{"Plain", "(n/a) Paired"}));
  EXPECT_TRUE(pm->getPresetList()->textModel->getParagraph(1).unavailable);
  s.select(pm, 0);
  for (int32_t i = 0; i < 4; ++i) EXPECT_FALSE(pm->getPresetList()->textModel->getParagraph(i).unavailable);
}

// ---- buttons

TEST(CPresetManager, ButtonsFollowTheSelection) {
  // Each x stands at the place of a disabled button. For another program of the Session Bank,
  // xxxx--- means that add, delete, replace and load are off; for the current program load is on.
  // An empty bank reads like a bank with nothing selected: add and load remain. The sort button is
  // hidden for registry banks and for an empty bank.
  const struct {
    const char* what;
    bool bankList;
    int32_t bank, preset;
    const char* bankButtons;   // add delete load save: x disabled
    const char* presetButtons; // add delete replace load save activate set-default
    int32_t sortHidden;
  } cases[] = {
      {"Session Bank, current program", true, 0, 0, "-x--", "xxx----", 1},
      {"Session Bank, another program", true, 0, 2, "-x--", "xxxx---", 1},
      {"Factory ROM", true, 1, 1, "-x--", "xxxx---", 1},
      {"shared, selected", true, 3, 1, "----", "-------", 0},
      {"shared, none selected", true, 3, -1, "----", "-xx-xxx", 0},
      {"empty bank", true, 4, 0, "----", "-xx-xxx", 1},
      {"no bank list", false, 0, 1, "----", "---x---", 0},
  };
  for (const auto& c : cases) {
    SManagerRig s;
    CPresetManager* pm = s.addOn({kTwoBanks[0], kTwoBanks[1], {"Empty", {}}}, "", c.bankList);
    ASSERT_NE(pm, nullptr);
    s.select(pm, c.bank, c.preset >= 0 ? c.preset : 0);
    if (c.preset < 0) {
      // No event follows this deselection, so updateButtons() is called by hand to work out the
      // flags again.
      pm->getPresetList()->textModel->selectParagraph(-1);
      ASSERT_EQ(takeAllLines(pm->updateButtons()), "");
    }
    EXPECT_EQ(buttonRow("bank-buttons", {"add", "delete", "load", "save"}, pm), c.bankList ? c.bankButtons : "----")
        << c.what;
    EXPECT_EQ(buttonRow("preset-buttons", {"add", "delete", "replace", "load", "save", "activate", "set-default"}, pm),
              c.presetButtons)
        << c.what;
    EXPECT_EQ(pm->getAttrInt("is-sort-button-hidden"), c.sortHidden) << c.what;
  }
}

// ---- commands

// The reply the audio side would give to the manager's last request.
void replyPreset(CAudioPreset& preset, const char* name) {
  preset.name = CString(name);
  preset.findOrAddEntry(CString("gain")).assign(CByteBuffer{4});
}

TEST(CPresetManager, Commands) {
  // Some values switch a step off: a null argName passes no argument, a null replyName leaves the
  // reply out, and a presetAfter of -1 means that the preset selection is not checked. The
  // requests in sent must match exactly, apart from listen and unlisten.
  struct SCase {
    const char* what;
    int32_t bank, preset;
    const char* event;
    const char* argName; // an integer argument, when there is one
    int32_t argValue;
    const char* replyName; // the audio side's answer to "request-preset", when there is one
    Banks after;
    int32_t bankAfter, presetAfter;
    Log sent;
  };
  const SavedBank& mixes = kTwoBanks[0];
  const SavedBank& drums = kTwoBanks[1];
  // Inserting with the Session Bank selected puts the new bank at the head of the shared ones,
  // paragraph 2; with Drums selected it takes Drums' paragraph, 3. Appending to paragraphs 0 to 3
  // gives 4. A preset reply under another prefix, ZRIO, is stored under the registry's own, 5l8l,
  // and an empty name becomes defpresetname, "Preset". After Snare is deleted at 1 the selection
  // stays at 1, which is now Hat.
  SCase cases[] = {
      {"bank insert with Session Bank", 0, -2, "bank-add", "is-insert", 1, nullptr,
       {{"Bank", {}}, mixes, drums}, 2, -1, {}},
      {"bank insert above Drums", 3, -2, "bank-add", "is-insert", 1, nullptr, {mixes, {"Bank", {}}, drums}, 3, -1,
       {}},
      {"bank append", 2, -2, "bank-add", nullptr, 0, nullptr, {mixes, drums, {"Bank", {}}}, 4, -1, {}},
      {"bank delete of the last", 3, -2, "bank-delete", nullptr, 0, nullptr, {mixes}, 2, 0, {}},
      {"bank sort", 3, -2, "bank-sort", nullptr, 0, nullptr, {mixes, {"Drums", {"5l8l:Hat", "5l8l:Kick", "5l8l:Snare"}}}, 3, 0, {}},
      {"Session Bank cannot be deleted", 0, -2, "bank-delete", nullptr, 0, nullptr, kTwoBanks, 0, 0, {}},
      {"preset add below nothing: appended", 2, 1, "preset-add", nullptr, 0, "5l8l:Program 1",
       {{"Mixes", {"5l8l:Wide", "5l8l:Warm", "5l8l:Program 1"}}, drums}, 2, 2, {"request-preset l1 t0 factory=0 -1 g-1"}},
      {"preset insert at the selection", 2, 1, "preset-add", "is-insert", 1, "ZRIO:Program 1",
       {{"Mixes", {"5l8l:Wide", "5l8l:Program 1", "5l8l:Warm"}}, drums}, 2, 1, {"request-preset l1 t0 factory=0 -1 g-1"}},
      {"preset add of a nameless program", 2, 0, "preset-add", nullptr, 0, "5l8l:",
       {{"Mixes", {"5l8l:Wide", "5l8l:Warm", "5l8l:Preset"}}, drums}, 2, 2, {"request-preset l1 t0 factory=0 -1 g-1"}},
      {"preset replace keeps the name", 2, 1, "preset-replace", nullptr, 0, "5l8l:Program 1",
       {{"Mixes", {"5l8l:Wide", "5l8l:Warm"}}, drums}, 2, 1, {"request-preset l1 t0 factory=0 -1 g-1"}},
      {"preset rename keeps its prefix", 3, 1, "preset-rename", "paragraph-index", 1, nullptr,
       {mixes, {"Drums", {"5l8l:Kick", "5l8l:Clap", "5l8l:Hat"}}}, 3, 1, {}},
      {"preset delete", 3, 1, "preset-delete", nullptr, 0, nullptr, {mixes, {"Drums", {"5l8l:Kick", "5l8l:Hat"}}}, 3, 1, {}},
      {"activate a shared preset", 3, 2, "preset-activate", nullptr, 0, nullptr, kTwoBanks, 3, 2, {"activate-preset l1 g-1 5l8l:Hat"}},
      {"activate a program", 0, 2, "preset-activate", nullptr, 0, nullptr, kTwoBanks, 0, 2, {"set-current-program l1 2"}},
      {"activate a factory preset", 1, 3, "preset-activate", nullptr, 0, nullptr, kTwoBanks, 1, 3, {"activate-factory-preset l1 3"}},
      {"Factory ROM: no add", 1, 1, "preset-add", nullptr, 0, nullptr, kTwoBanks, 1, 1, {}},
      {"Factory ROM: no replace", 1, 1, "preset-replace", nullptr, 0, nullptr, kTwoBanks, 1, 1, {}},
      {"Factory ROM: no delete", 1, 1, "preset-delete", nullptr, 0, nullptr, kTwoBanks, 1, 1, {}},
      {"Factory ROM: no rename", 1, 1, "preset-rename", "paragraph-index", 1, nullptr, kTwoBanks, 1, 1, {}},
  };
  for (SCase& c : cases) {
    SManagerRig s;
    CPresetManager* pm = s.addOn(kTwoBanks);
    ASSERT_NE(pm, nullptr);
    s.select(pm, c.bank, c.preset);
    // preset-rename reads the new name from the list's paragraph, as an edit box would have left
    // it, so the text is set before the event runs.
    if (std::string(c.event) == "preset-rename") pm->getPresetList()->textModel->updateParagraphText(1, CString("Clap"));
    s.rig.requests();
    CAttrMap args;
    if (c.argName) intArg(args, c.argName, c.argValue);
    // Called directly and not through run(), whose settle() would let the real audio side answer
    // before the test gives its own reply.
    EXPECT_EQ(takeAllLines(pm->runEvent(CString(c.event), args)), "") << c.what;
    const Log sent = s.rig.requests();
    Log shown;
    for (const std::string& r : sent)
      if (r.rfind("listen", 0) != 0 && r.rfind("unlisten", 0) != 0) shown.push_back(r);
    EXPECT_EQ(shown, c.sent) << c.what;
    if (c.replyName) {
      CAudioPreset reply;
      replyPreset(reply, c.replyName);
      // The 0 is the number shown as t0 in the expected request; it ties the reply to that
      // request.
      EXPECT_EQ(takeAllLines(pm->receivePreset(0, reply)), "") << c.what;
    }
    s.settle();
    EXPECT_EQ(s.stored(), c.after) << c.what;
    EXPECT_EQ(pm->bankSelection(), c.bankAfter) << c.what;
    if (c.presetAfter >= 0) {
      EXPECT_EQ(pm->presetSelection(), c.presetAfter) << c.what;
    }
    EXPECT_EQ(pm->getRequestCount(), 0) << c.what;
  }
}

TEST(CPresetManager, AddOpensTheEditBoxAfterTheRebuild) {
  SManagerRig s;
  CPresetManager* pm = s.addOn(kTwoBanks);
  ASSERT_NE(pm, nullptr);
  s.select(pm, 0);
  CAttrMap insert;
  intArg(insert, "is-insert", 1);
  // run() would settle at once and skip the moment between the store and the rebuild, which the
  // next check needs.
  EXPECT_EQ(takeAllLines(pm->runEvent(CString("bank-add"), insert)), "");
  // The store only posts; the rebuild that follows opens the box.
  EXPECT_FALSE(pm->getBankList()->editBoxPending);
  s.settle();
  EXPECT_TRUE(pm->getBankList()->editBoxPending);
  EXPECT_EQ(pm->getBankList()->paragraphToEdit, -1);
  EXPECT_EQ(pm->bankSelection(), 2);
}

TEST(CPresetManager, SessionBankRenameAndRealReplies) {
  SManagerRig s;
  CPresetManager* pm = s.addOn(kTwoBanks);
  ASSERT_NE(pm, nullptr);
  s.select(pm, 0, 1);
  s.rig.requests();
  CAttrMap args;
  intArg(args, "paragraph-index", 1);
  pm->getPresetList()->textModel->updateParagraphText(1, CString("Renamed"));
  // A program's name belongs to the registry, so this rename goes out as a request and not into
  // the shared item.
  EXPECT_EQ(s.run(pm, "preset-rename", &args), "");
  EXPECT_EQ(only(s.rig.requests(), "rename-preset").size(), 1u);
  EXPECT_EQ(SManagerRig::paragraphs(pm->getPresetList())[1], "Renamed");
  // A real round trip: the current program's state under its name.
  s.select(pm, 2, 0);
  EXPECT_EQ(s.run(pm, "preset-add"), "");
  const Banks banks = s.stored();
  ASSERT_EQ(banks[0].presets.size(), 3u);
  EXPECT_EQ(banks[0].presets[2].rfind("5l8l:", 0), 0u) << banks[0].presets[2];
  // The default preset, directly from a shared bank and by request.
  s.select(pm, 3, 2);
  // Hat is held in the shared banks, so its state can be written at once, without asking the audio
  // side.
  EXPECT_EQ(s.run(pm, "preset-set-default"), "");
  CByteBuffer item;
  g_appDataLocal->get(CString("default-preset"), item, kAppDataPreset, 1, CAudioPreset::kMaxRawSize);
  EXPECT_GT(item.getSize(), 0);
  s.select(pm, 1, 2);
  s.rig.requests();
  EXPECT_EQ(s.run(pm, "preset-set-default"), "");
  // The request is t1 because preset-add above took t0; storing Hat as the default used no number.
  // factory=1 2 names the third factory preset.
  EXPECT_EQ(only(s.rig.requests(), "request-preset"), (Log{"request-preset l1 t1 factory=1 2 g-1"}));
  CAudioPreset expected;
  s.rig.base.factoryPreset(2, expected);
  CAudioPreset stored;
  g_appDataLocal->get(CString("default-preset"), item, kAppDataPreset, 1, CAudioPreset::kMaxRawSize);
  CMemoryReader in(item.getData(), int32_t(item.getSize()));
  EXPECT_EQ(takeAllLines(stored.load(in)), "");
  EXPECT_EQ(test::text(stored.name), test::text(expected.name));
  EXPECT_EQ(pm->getRequestCount(), 0);
}

// ---- obvious faults

TEST(CPresetManager, DamagedItemIsShownAndKept) {
  SManagerRig s;
  CByteBuffer cut = savedBankList(kTwoBanks);
  cut.setSize(int32_t(cut.getSize()) - 5); // inside the second bank
  ASSERT_EQ(takeAllLines(s.folders.local().store(CString("shared-banks"), cut, nullptr, kAppDataList)), "");
  CPresetManager* pm = s.add();
  ASSERT_NE(pm, nullptr);
  // What was read is shown, and the user is told.
  EXPECT_EQ(SManagerRig::paragraphs(pm->getBankList()), (Items{"Session Bank", "Factory ROM", "Mixes"}));
  EXPECT_EQ(SManagerRig::lastError(pm), "error-bank-load");
  // The first store keeps the damaged bytes aside, once.
  s.select(pm, 2);
  CAttrMap none;
  EXPECT_EQ(s.run(pm, "bank-add", &none), "");
  CByteBuffer kept;
  s.folders.local().get(CString("shared-banks-damaged"), kept, kAppDataList, 1, CAudioPresetBank::kMaxRawSize);
  EXPECT_EQ(kept.getSize(), cut.getSize());
  EXPECT_EQ(s.stored(), (Banks{kTwoBanks[0], {"Bank", {}}}));
  // An empty list of 4 bytes takes the place of the kept copy as a marker. The next bank-add must
  // leave it alone; saving aside a second time would replace it with a larger item.
  ASSERT_EQ(takeAllLines(s.folders.local().store(CString("shared-banks-damaged"), savedBankList({}), nullptr, kAppDataList)), "");
  EXPECT_EQ(s.run(pm, "bank-add", &none), "");
  s.folders.local().get(CString("shared-banks-damaged"), kept, kAppDataList, 1, CAudioPresetBank::kMaxRawSize);
  EXPECT_EQ(kept.getSize(), 4);
}

// An item beyond the bank bound is refused whole: one log line, the banks
// held stay, nothing is kept aside.
TEST(CPresetManager, RefusedItemKeepsTheBanks) {
  SManagerRig s;
  CPresetManager* pm = s.addOn(kTwoBanks);
  ASSERT_NE(pm, nullptr);
  test::ConsoleCapture log;
  // savedBankList() writes 65 banks without complaint; it is the reader that holds to the limit of
  // 64.
  s.store(Banks(CAudioPresetBank::kMaxListBanks + 1, SavedBank{"B", {}}));
  s.settle();
  std::vector<std::string> refusals;
  // The text after " // " is cut off before the comparison. A line without it stays whole, since
  // find() then gives npos.
  for (const std::string& line : log.lines())
    if (line.find("refused") != std::string::npos) refusals.push_back(line.substr(0, line.find(" // ")));
  EXPECT_EQ(refusals, (std::vector<std::string>{"Item 'shared-banks' refused: Bank count 65 too large (at most 64)."}));
  EXPECT_EQ(SManagerRig::paragraphs(pm->getBankList()), (Items{"Session Bank", "Factory ROM", "Mixes", "Drums"}));
  CByteBuffer kept;
  s.folders.local().get(CString("shared-banks-damaged"), kept, kAppDataList, 1, CAudioPresetBank::kMaxRawSize);
  EXPECT_EQ(kept.getSize(), 0);
  // A store over the refused item keeps it aside first.
  const Banks refused(CAudioPresetBank::kMaxListBanks + 1, SavedBank{"B", {}});
  CAttrMap none;
  EXPECT_EQ(s.run(pm, "bank-add", &none), "");
  s.folders.local().get(CString("shared-banks-damaged"), kept, kAppDataList, 1, CAudioPresetBank::kMaxRawSize);
  const CByteBuffer refusedBytes = savedBankList(refused);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.getData()), kept.getSize()),
            std::string(reinterpret_cast<const char*>(refusedBytes.getData()), refusedBytes.getSize()));
  // The two banks held plus the new one: none of the 65 refused banks may slip into the list.
  const Banks now = s.stored();
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(Banks(now.begin(), now.begin() + 2), kTwoBanks);
}

// Nothing is stored that a reader would refuse: a bank beyond the list's
// bound fails as a failed store does, and the item stays as it was.
TEST(CPresetManager, BanksBeyondTheBoundAreNotStored) {
  SManagerRig s;
  CPresetManager* pm = s.addOn(Banks(CAudioPresetBank::kMaxListBanks, SavedBank{"B", {}}));
  ASSERT_NE(pm, nullptr);
  const std::string before = fileBytes(s.folders.prefsLocal() + "shared-banks");
  ASSERT_FALSE(before.empty());
  s.select(pm, 2);
  // Add and Load stop at the bound; an add that comes all the same is not stored.
  EXPECT_EQ(buttonRow("bank-buttons", {"add", "delete", "load", "save"}, pm), "x-x-");
  CAttrMap none;
  EXPECT_EQ(s.run(pm, "bank-add", &none), "");
  EXPECT_EQ(SManagerRig::lastError(pm), "error-bank-save");
  EXPECT_EQ(fileBytes(s.folders.prefsLocal() + "shared-banks"), before);
}

// Long names show cut; a rename that leaves the cut text keeps the whole
// name, an edited one takes the edit.
TEST(CPresetManager, LongNamesShowCutAndSurviveARename) {
  SManagerRig s;
  // Long enough that both the bank name and the preset name are cut. The prefix 5l8l: is stored
  // but not shown, and does not count towards the cut.
  const std::string longName(200, 'n');
  CPresetManager* pm = s.addOn({{longName, {"5l8l:" + longName}}});
  ASSERT_NE(pm, nullptr);
  s.select(pm, 2, 0);
  const std::string cut = std::string(CDynListPresets::kShownNameChars, 'n') + "...";
  EXPECT_EQ(SManagerRig::paragraphs(pm->getBankList())[2], cut);
  EXPECT_EQ(SManagerRig::paragraphs(pm->getPresetList())[0], cut);
  CAttrMap args;
  intArg(args, "paragraph-index", 2);
  // The paragraph still holds the cut text with its three dots. Taking that text as the new name
  // would lose the rest of the stored one.
  EXPECT_EQ(s.run(pm, "bank-rename", &args), "");
  CAttrMap preset;
  intArg(preset, "paragraph-index", 0);
  EXPECT_EQ(s.run(pm, "preset-rename", &preset), "");
  EXPECT_EQ(s.stored(), (Banks{{longName, {"5l8l:" + longName}}}));
  pm->getPresetList()->textModel->updateParagraphText(0, CString("Short"));
  EXPECT_EQ(s.run(pm, "preset-rename", &preset), "");
  EXPECT_EQ(s.stored(), (Banks{{longName, {"5l8l:Short"}}}));
}

TEST(CPresetManager, FailedStoreIsReportedAndShown) {
  SManagerRig s;
  CPresetManager* pm = s.addOn(kTwoBanks);
  ASSERT_NE(pm, nullptr);
  s.select(pm, 2);
  const std::string before = fileBytes(s.folders.prefsLocal() + "shared-banks");
  ASSERT_FALSE(before.empty());
  CAttrMap none;
  {
    // The limit lasts for this block only, so the error is read and the files are compared without
    // it.
    test::FileSizeLimit limit(16);
    EXPECT_EQ(s.run(pm, "bank-add", &none), "");
  }
  EXPECT_EQ(SManagerRig::lastError(pm), "error-bank-save");
  // The lists show the banks held, though nobody was told of the store.
  EXPECT_EQ(SManagerRig::paragraphs(pm->getBankList()), (Items{"Session Bank", "Factory ROM", "Mixes", "Drums", "Bank"}));
  EXPECT_EQ(fileBytes(s.folders.prefsLocal() + "shared-banks"), before);
  // The default preset too.
  s.select(pm, 2, 0);
  {
    test::FileSizeLimit limit(16);
    EXPECT_EQ(s.run(pm, "preset-set-default"), "");
  }
  EXPECT_EQ(SManagerRig::lastError(pm), "error-preset-save");
}

TEST(CPresetManager, ReplyForABankRemovedMeanwhileIsDropped) {
  SManagerRig s;
  CPresetManager* pm = s.addOn(kTwoBanks);
  CPresetManager* other = s.add("", true, "other");
  ASSERT_NE(pm, nullptr);
  ASSERT_NE(other, nullptr);
  s.select(pm, 3, 1);
  // Sent without settling, so the reply is still on its way while the other manager deletes the
  // bank.
  EXPECT_EQ(takeAllLines(pm->runEvent(CString("preset-replace"))), "");
  // The other manager deletes Drums before the reply comes.
  s.select(other, 3);
  // The delete runs first; the settle() inside run() then brings the reply to pm, whose target is
  // gone by now.
  EXPECT_EQ(s.run(other, "bank-delete"), "");
  EXPECT_EQ(s.stored(), Banks{kTwoBanks[0]});
  // The dropped reply still ends its request, so the count goes back to 0.
  EXPECT_EQ(pm->getRequestCount(), 0);
  EXPECT_EQ(s.stored(), Banks{kTwoBanks[0]});
  // A selection moved to another preset between request and reply: the
  // requested preset is replaced, not the selected one.
  s.select(pm, 2, 0);
  EXPECT_EQ(takeAllLines(pm->runEvent(CString("preset-replace"))), "");
  // Selecting runs only the update event, without a poll, so the reply has not come when the
  // selection moves.
  s.select(pm, 2, 1);
  s.settle();
  EXPECT_EQ(s.stored()[0].presets, (Items{"5l8l:Wide", "5l8l:Warm"}));
  EXPECT_EQ(pm->getRequestCount(), 0);
}

TEST(CPresetManager, RenameLandsOnTheEditedBank) {
  SManagerRig s;
  CPresetManager* pm = s.addOn(kTwoBanks);
  ASSERT_NE(pm, nullptr);
  // The box stood on paragraph 2; the selection moved to 3 before it closed.
  s.select(pm, 3);
  pm->getBankList()->textModel->updateParagraphText(2, CString("Buses"));
  CAttrMap args;
  // The index argument and not the selection decides which bank is renamed: paragraph 2 less the
  // two registry banks is the item's bank 0.
  intArg(args, "paragraph-index", 2);
  EXPECT_EQ(s.run(pm, "bank-rename", &args), "");
  EXPECT_EQ(s.stored(), (Banks{{"Buses", kTwoBanks[0].presets}, kTwoBanks[1]}));
  // The registry banks keep their names.
  CAttrMap registryBank;
  // Paragraph 1 is the Factory ROM. Less 2 that would be -1 in the item, so the rename must stop
  // before it reaches the shared banks.
  intArg(registryBank, "paragraph-index", 1);
  EXPECT_EQ(s.run(pm, "bank-rename", &registryBank), "");
  EXPECT_EQ(s.stored()[0].name, "Buses");
}

TEST(CPresetManager, ManagersAndPresetListsOnOneItemFollowEachOther) {
  SManagerRig s;
  CPresetManager* pm = s.addOn(kTwoBanks);
  CPresetManager* other = s.add("", true, "other");
  ASSERT_EQ(s.rig.load(R"(<ui:dynlist-presets name="list" interface-client="ui.interface-client" store-name="shared-banks" is-show-banks="true"/>)"),
            "");
  auto* list = s.rig.find<CDynListPresets>("main.control.list");
  ASSERT_NE(pm, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(list, nullptr);
  s.select(pm, 3);
  EXPECT_EQ(s.run(pm, "bank-delete"), "");
  EXPECT_EQ(SManagerRig::paragraphs(other->getBankList()), (Items{"Session Bank", "Factory ROM", "Mixes"}));
  // getStoreBanks() counts shared banks only: 1 here, while the managers' lists show three
  // paragraphs.
  EXPECT_EQ(list->getStoreBanks().count, 1);
  CAttrMap none;
  EXPECT_EQ(s.run(other, "bank-add", &none), "");
  EXPECT_EQ(SManagerRig::paragraphs(pm->getBankList()), (Items{"Session Bank", "Factory ROM", "Mixes", "Bank"}));
  EXPECT_EQ(list->getStoreBanks().count, 2);
}

// ---- files

TEST(CPresetManager, BankFilesRoundTrip) {
  SManagerRig s;
  CPresetManager* pm = s.addOn(kTwoBanks);
  ASSERT_NE(pm, nullptr);
  // The shared case must come first. Each pass loads a bank below Mixes and so pushes Drums down,
  // after which paragraph 3 is no longer Drums.
  const struct {
    const char* what;
    int32_t bank;
    const char* file;
  } cases[] = {{"shared", 3, "drums.cbf"}, {"Session Bank", 0, "session.cbf"}, {"Factory ROM", 1, "factory.cbf"}};
  for (const auto& c : cases) {
    s.select(pm, c.bank);
    CAttrMap args;
  fileArgs(args, s.file(c.file));
    // Presets of the two registry banks are not in the item and have to be asked for; run()
    // settles, so the file is complete when it returns.
    EXPECT_EQ(s.run(pm, "perform-bank-save", &args), "") << c.what;
    CAudioPresetBank saved;
    ASSERT_EQ(takeAllLines(saved.loadFile(CString(s.file(c.file).c_str()))), "") << c.what;
    EXPECT_EQ(saved.presets.count, c.bank == 3 ? 3 : 4) << c.what;
    // Loaded below the selected shared bank (Mixes) under the file's name.
    s.select(pm, 2);
    EXPECT_EQ(s.run(pm, "perform-bank-load", &args), "") << c.what;
    EXPECT_EQ(s.stored()[1], bankText(saved)) << c.what;
    EXPECT_EQ(pm->bankSelection(), 3) << c.what;
    EXPECT_EQ(SManagerRig::lastError(pm), "") << c.what;
  }
  EXPECT_EQ(pm->getRequestCount(), 0);
}

TEST(CPresetManager, PresetFilesRoundTripAndLoadPositions) {
  SManagerRig s;
  CPresetManager* pm = s.addOn({kTwoBanks[0], kTwoBanks[1], {"Empty", {}}});
  ASSERT_NE(pm, nullptr);
  s.select(pm, 2, 1);
  CAttrMap args;
  fileArgs(args, s.file("warm.cpf"));
  EXPECT_EQ(s.run(pm, "perform-preset-save", &args), "");
  // Into an empty bank: paragraph 0; with preset 2 selected: 3.
  s.select(pm, 4);
  EXPECT_EQ(s.run(pm, "perform-preset-load", &args), "");
  EXPECT_EQ(s.stored()[2].presets, Items{"5l8l:Warm"});
  EXPECT_EQ(pm->presetSelection(), 0);
  s.select(pm, 3, 2);
  EXPECT_EQ(s.run(pm, "perform-preset-load", &args), "");
  EXPECT_EQ(s.stored()[1].presets, (Items{"5l8l:Kick", "5l8l:Snare", "5l8l:Hat", "5l8l:Warm"}));
  EXPECT_EQ(pm->presetSelection(), 3);
  // From the Factory ROM by request.
  s.select(pm, 1, 2);
  CAttrMap factory;
  fileArgs(factory, s.file("factory.cpf"));
  EXPECT_EQ(s.run(pm, "perform-preset-save", &factory), "");
  CAudioPreset saved, expected;
  EXPECT_EQ(takeAllLines(saved.loadFile(CString(s.file("factory.cpf").c_str()))), "");
  s.rig.base.factoryPreset(2, expected);
  EXPECT_EQ(test::text(saved.name), test::text(expected.name));
  // Into the Factory ROM: nothing.
  EXPECT_EQ(s.run(pm, "perform-preset-load", &args), "");
  EXPECT_EQ(s.stored()[1].presets.size(), 4u);
  EXPECT_EQ(SManagerRig::lastError(pm), "");
}

// Builds a file in the form the loader reads: the saved preset, compressed and marked with the
// preset tag. The preset has no entries, so the tests turn on the prefix of its name.
void writePresetFile(const std::string& path, const char* name) {
  CAudioPreset preset;
  preset.name = CString(name);
  CWriteSeqBuffer out;
  EXPECT_EQ(preset.save(out), nullptr);
  CByteBuffer bytes;
  out.takeData(bytes);
  EXPECT_EQ(takeAllLines(replaceWithCompressedBlock(CString(path.c_str()), bytes, CAudioPreset::kFileTag)), "");
}

// Works as for presets but with the bank tag; a preset file loaded as a bank is refused. The
// unique_ptr frees the bank that makeBank() hands over.
void writeBankFile(const std::string& path, const SavedBank& b) {
  std::unique_ptr<CAudioPresetBank> bank(makeBank(b));
  CWriteSeqBuffer out;
  EXPECT_EQ(bank->save(out), nullptr);
  CByteBuffer bytes;
  out.takeData(bytes);
  EXPECT_EQ(takeAllLines(replaceWithCompressedBlock(CString(path.c_str()), bytes, CAudioPresetBank::kFileTag)), "");
}

TEST(CPresetManager, LoadsCheckTheRegistry) {
  SManagerRig s;
  // With this attribute names under OLD1 are accepted and stored under 5l8l; other prefixes such
  // as ZRIO remain foreign.
  CPresetManager* pm = s.addOn(kTwoBanks, R"(preset-id-compat="OLD1")");
  ASSERT_NE(pm, nullptr);
  writeBankFile(s.file("foreign.cbf"), {"Foreign", {"5l8l:A", "ZRIO:B"}});
  writeBankFile(s.file("old.cbf"), {"Old", {"OLD1:A", "5l8l:B"}});
  writePresetFile(s.file("foreign.cpf"), "ZRIO:C");
  writePresetFile(s.file("old.cpf"), "OLD1:D");
  // The temporary stream is destroyed at the end of this statement, so the text is in the file
  // before anything loads it.
  std::ofstream(s.file("junk.cpf")) << "not a preset";
  // An empty error means the load succeeded. One foreign preset is enough to refuse a whole bank.
  // A loaded bank lands below Mixes, at index 1, and a loaded preset below the selected one, here
  // after Wide.
  const struct {
    const char* what;
    const char* event;
    const char* file;
    const char* error;
    Banks after;
  } cases[] = {
      {"a foreign preset in a bank", "perform-bank-load", "foreign.cbf", "error-bank-load", kTwoBanks},
      {"a bank under the old id", "perform-bank-load", "old.cbf", "", {kTwoBanks[0], {"Old", {"5l8l:A", "5l8l:B"}}, kTwoBanks[1]}},
      {"a foreign preset", "perform-preset-load", "foreign.cpf", "error-preset-load", kTwoBanks},
      {"a preset under the old id", "perform-preset-load", "old.cpf", "",
       {{"Mixes", {"5l8l:Wide", "5l8l:D", "5l8l:Warm"}}, kTwoBanks[1]}},
      {"no preset file", "perform-preset-load", "junk.cpf", "error-preset-load", kTwoBanks},
      {"a missing bank file", "perform-bank-load", "missing.cbf", "error-bank-load", kTwoBanks},
      {"a preset file as a bank", "perform-bank-load", "old.cpf", "error-bank-load", kTwoBanks},
  };
  for (const auto& c : cases) {
    // An earlier case may have added to the item; storing the two banks again and settling gives
    // each case the same start.
    s.store(kTwoBanks);
    s.settle();
    s.select(pm, 2, 0);
    CAttrMap args;
  fileArgs(args, s.file(c.file));
    EXPECT_EQ(s.run(pm, c.event, &args), "") << c.what;
    EXPECT_EQ(SManagerRig::lastError(pm), c.error) << c.what;
    EXPECT_EQ(s.stored(), c.after) << c.what;
  }
}

TEST(CPresetManager, PresetFileIntoTheSessionBank) {
  SManagerRig s;
  CPresetManager* pm = s.add();
  ASSERT_NE(pm, nullptr);
  CAudioPreset factory;
  s.rig.base.factoryPreset(3, factory);
  CWriteSeqBuffer out;
  ASSERT_EQ(factory.save(out), nullptr);
  CByteBuffer bytes;
  out.takeData(bytes);
  ASSERT_EQ(takeAllLines(replaceWithCompressedBlock(CString(s.file("f3.cpf").c_str()), bytes, CAudioPreset::kFileTag)), "");
  // A preset whose state the audio side cannot take.
  CAudioPreset bad;
  s.rig.base.factoryPreset(3, bad);
  ASSERT_GT(bad.getEntryCount(), 0);
  // The entry names stay and only their contents are spoiled. The file is therefore read without
  // an error, and the refusal comes later from the audio side as error-preset-type, not
  // error-preset-load.
  for (auto* e = bad.entries.first(); e; e = CAudioPreset::CEntryMap::next(e)) e->value.assign(CByteBuffer{3});
  CWriteSeqBuffer badOut;
  ASSERT_EQ(bad.save(badOut), nullptr);
  badOut.takeData(bytes);
  ASSERT_EQ(takeAllLines(replaceWithCompressedBlock(CString(s.file("bad.cpf").c_str()), bytes, CAudioPreset::kFileTag)), "");
  s.select(pm, 0, 0);
  s.rig.requests();
  CAttrMap args;
  fileArgs(args, s.file("f3.cpf"));
  EXPECT_EQ(s.run(pm, "perform-preset-load", &args), "");
  // In the Session Bank a loaded preset is not added to a list but sent to the audio side to be
  // activated.
  EXPECT_EQ(only(s.rig.requests(), "activate-preset").size(), 1u);
  EXPECT_EQ(SManagerRig::lastError(pm), "");
  CAttrMap refused;
  fileArgs(refused, s.file("bad.cpf"));
  EXPECT_EQ(s.run(pm, "perform-preset-load", &refused), "");
  EXPECT_EQ(SManagerRig::lastError(pm), "error-preset-type");
}

TEST(CPresetManager, FailedWritesKeepTheOldFile) {
  SManagerRig s;
  CPresetManager* pm = s.addOn(kTwoBanks);
  ASSERT_NE(pm, nullptr);
  s.select(pm, 3, 0);
  CAttrMap bank;
  fileArgs(bank, s.file("drums.cbf"));
  EXPECT_EQ(s.run(pm, "perform-bank-save", &bank), "");
  const std::string before = fileBytes(s.file("drums.cbf"));
  ASSERT_FALSE(before.empty());
  {
    // The file exists already, so a write cut short here would show as changed or missing bytes.
    test::FileSizeLimit limit(8);
    EXPECT_EQ(s.run(pm, "perform-bank-save", &bank), "");
  }
  EXPECT_EQ(SManagerRig::lastError(pm), "error-bank-save");
  EXPECT_EQ(fileBytes(s.file("drums.cbf")), before);
  // A folder that cannot be written: without write permission (which root
  // passes over), or gone.
  const std::string locked = s.folders.tmp() / "locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  for (const std::string& folder : {locked, s.folders.tmp() / "gone"}) {
    if (folder == locked && geteuid() == 0) continue;
    CAttrMap preset;
    fileArgs(preset, folder + "/kick.cpf");
    EXPECT_EQ(s.run(pm, "perform-preset-save", &preset), "") << folder;
    EXPECT_EQ(SManagerRig::lastError(pm), "error-preset-save") << folder;
  }
  chmod(locked.c_str(), 0755);
}

TEST(CPresetManager, DialogsProposeNamesAndDeliverFiles) {
  SManagerRig s;
  CPresetManager* pm = s.addOn(kTwoBanks);
  ASSERT_NE(pm, nullptr);
  s.select(pm, 0);
  s.rig.editor.windows().addFileDialogAnswer(true, {s.file("session.cbf")});
  EXPECT_EQ(s.run(pm, "bank-save"), "");
  // The answer is delivered through the loop, and a registry bank then needs the audio side as
  // well; hence the turns here and settle() after them.
  for (int i = 0; i < 8; ++i) s.rig.editor.loop().runPending();
  s.settle();
  ASSERT_EQ(s.rig.editor.windows().fileDialogs().size(), 1u);
  EXPECT_EQ(s.rig.editor.windows().fileDialogs()[0].fileName, "Zel_Session Bank.cbf");
  CAudioPresetBank saved;
  EXPECT_EQ(takeAllLines(saved.loadFile(CString(s.file("session.cbf").c_str()))), "");
  EXPECT_EQ(saved.presets.count, 4);
  // A cancelled dialog delivers nothing.
  s.select(pm, 2);
  s.rig.editor.windows().addFileDialogAnswer(false, {});
  EXPECT_EQ(s.run(pm, "bank-load"), "");
  for (int i = 0; i < 8; ++i) s.rig.editor.loop().runPending();
  s.settle();
  EXPECT_EQ(s.stored(), kTwoBanks);
  s.rig.editor.windows().addFileDialogAnswer(true, {s.file("session.cbf")});
  EXPECT_EQ(s.run(pm, "bank-load"), "");
  for (int i = 0; i < 8; ++i) s.rig.editor.loop().runPending();
  s.settle();
  EXPECT_EQ(s.stored().size(), 3u);
}

// The proposed file name is the whole name as written, whatever mark-up
// it holds and however the list wraps it, with its extension; control
// characters are dropped and separators cannot lead out of the folder.
TEST(CPresetManager, ProposedFileNameIsTheWholeNameAsWritten) {
  const std::string longName(300, 'w');
  // The dot in v1.2 is not taken for an extension, while .CBF counts as one whatever its case. In
  // "../a\x01\tb/c" the two control characters vanish and each slash turns into a space, which
  // gives ".. ab c". The prefix 5l8l: is left out of a preset's proposed name.
  const struct {
    const char* name;
    std::string bank;
    std::string preset; // stored name
    bool saveBank;
    std::string proposed;
  } cases[] = {
      {"mark-up", "[B]b", "5l8l:x", true, "Zel_[B]b.cbf"},
      {"a dot in the name", "Mix v1.2", "5l8l:x", true, "Zel_Mix v1.2.cbf"},
      {"the extension already there", "Mix.CBF", "5l8l:x", true, "Zel_Mix.CBF"},
      {"a long bank name", longName, "5l8l:x", true, "Zel_" + longName + ".cbf"},
      {"controls and separators", "../a\x01\tb/c", "5l8l:x", true, "Zel_.. ab c.cbf"},
      {"a preset", "b", "5l8l:Kick v2", false, "Zel_Kick v2.cpf"},
      {"a long preset name", "b", "5l8l:" + longName, false, "Zel_" + longName + ".cpf"},
      {"a preset with mark-up", "b", "5l8l:[I]x[/I]", false, "Zel_[I]x[ I].cpf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SManagerRig s;
    CPresetManager* pm = s.addOn(Banks{{c.bank, {c.preset}}});
    ASSERT_NE(pm, nullptr);
    s.select(pm, 2, 0);
    // Cancelled on purpose: the name the dialog was opened with is all that is checked, and no
    // file is written.
    s.rig.editor.windows().addFileDialogAnswer(false, {});
    EXPECT_EQ(s.run(pm, c.saveBank ? "bank-save" : "preset-save"), "");
    for (int i = 0; i < 8; ++i) s.rig.editor.loop().runPending();
    ASSERT_EQ(s.rig.editor.windows().fileDialogs().size(), 1u);
    EXPECT_EQ(s.rig.editor.windows().fileDialogs()[0].fileName, c.proposed);
  }
}

TEST(CPresetManager, WithoutPresetListSetUpFails) {
  SManagerRig s;
  std::string x = SManagerRig::xml(R"(param-registry="param-registry")");
  // 26 is the length of preset-list-path="presets". The path now leads to no view, and the load
  // must fail with a message and not go on without a list.
  x.replace(x.find(R"(preset-list-path="presets")"), 26, R"(preset-list-path="none")");
  EXPECT_NE(s.rig.load(x).find("No preset list view found."), std::string::npos);
}

// A store from another thread only posts; the manager reloads on the main
// loop.
TEST(PresetManagerThreads, StoreFromAnotherThread) {
  SManagerRig s;
  CPresetManager* pm = s.addOn({kTwoBanks[0]});
  ASSERT_NE(pm, nullptr);
  const CByteBuffer content = savedBankList(kTwoBanks);
  CAppData& local = s.folders.local();
  std::atomic<bool> done{false};
  std::thread writer([&] {
    EXPECT_EQ(takeAllLines(local.store(CString("shared-banks"), content, nullptr, kAppDataList)), "");
    // Set after the store has returned. Until then the main thread keeps running its loop, so
    // posts may be handled while the store is still under way.
    done = true;
  });
  while (!done) s.rig.editor.loop().runPending();
  writer.join();
  // Picks up whatever was posted after the last turn of the waiting loop.
  s.settle();
  EXPECT_EQ(SManagerRig::paragraphs(pm->getBankList()), (Items{"Session Bank", "Factory ROM", "Mixes", "Drums"}));
}

} // namespace
} // namespace zel
