// The preset list over a registry base joined to an editor root: the bank
// tree and the flat list, display names and unavailable presets, what a
// chosen item sends (recorded at the client connector), reloads of the
// shared-bank item and damaged items that keep the banks held.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/StreamFields.h"
#include "Core/CWriteSeqBuffer.h"
#include "Support/AppDataFolders.h"
#include "Support/AudioParams.h"
#include "Support/ConsoleCapture.h"
#include "Support/DataSetLoad.h"
#include "Support/ManualMainLoop.h"
#include "Support/ObjectTree.h"
#include "Support/ParamInterfaceFixtures.h"
#include "UI/CDynListPresets.h"
#include "UI/CTextWrapper.h"
#include "UICreatorTable.h"

namespace zel {
namespace {

using namespace std::chrono_literals;
using Items = std::vector<std::string>;
struct Bank {
  std::string name;
  std::vector<std::string> presets;
};

CByteBuffer bankList(const std::vector<Bank>& banks, uint32_t count) {
  CWriteSeqBuffer out;
  EXPECT_EQ(writeU32(out, count), nullptr);
  for (const Bank& b : banks) {
    CAudioPresetBank bank;
    bank.name = CString(b.name.c_str());
    for (const std::string& p : b.presets) appendNewPreset(bank.presets)->name = CString(p.c_str());
    EXPECT_EQ(bank.save(out), nullptr);
  }
  CByteBuffer bytes;
  out.takeData(bytes);
  return bytes;
}
CByteBuffer bankList(const std::vector<Bank>& banks) { return bankList(banks, uint32_t(banks.size())); }

const std::vector<Bank> kMixesDrums{{"Mixes", {"5l8l:Wide", "5l8l:Warm"}}, {"Drums", {"5l8l:Kick", "Snare", "5l8l:a:b"}}};

class CDynListPresetsTest : public testing::Test {
protected:
  CDynListPresetsTest() {
    test::registerOnce(g_uiCreatorTable);
    EXPECT_EQ(editor.createError, "");
    requests(); // the client's own start-up requests
  }
  static test::EditorRoot::Setup setup() {
    test::EditorRoot::Setup s;
    s.connectorTag = "test:recording-client-connector";
    s.connectorAttributes = {{"base-connector", "interface-base-connector"}};
    s.clientTag = "audio:interface-client";
    return s;
  }
  // Loads a list "list" with the attributes into "ui"; null when it failed.
  CDynListPresets* make(const std::string& attributes, test::EditorRoot* into = nullptr) {
    test::EditorRoot& ed = into ? *into : editor;
    loaded.push_back(test::compileText(R"(<data-set><ui:dynlist-presets name="list" interface-client="ui.interface-client" )" +
                                       attributes + "/></data-set>"));
    CObject* ui = ed.tree->findObject(CString("ui"));
    EXPECT_EQ(test::takeAllLines(test::loadBytes(ui, loaded.back(), true, 0)), "");
    tick();
    return dynamic_cast<CDynListPresets*>(ui->findObject(CString("ui.list")));
  }
  void tick() {
    loop.advance(25ms);
    loop.runPending();
  }
  void store(const CByteBuffer& content, const char* name = "shared-banks") {
    ASSERT_EQ(test::takeAllLines(folders.local().store(CString(name), content, nullptr, kAppDataList)), "");
    tick();
  }
  std::vector<std::string> requests() { return static_cast<test::RecordingClientConnector*>(editor.connector)->take(); }
  static Items items(CDynList* list, int32_t id) {
    CStringArray out;
    list->getItems(id, out);
    Items texts;
    for (const CString* s : out) texts.push_back(test::text(*s));
    return texts;
  }
  static std::string choose(CDynListPresets* list, int32_t listId, int32_t index) {
    CAttrMap args;
    args.findOrInsert(CString("list-id"))->value.setInt(listId);
    args.findOrInsert(CString("index"))->value.setInt(index);
    return test::takeAllLines(list->runEvent(CString("activate-preset"), args));
  }

  test::AppDataFolders folders;
  test::ManualMainLoop loop;
  test::BaseInstance instance;
  test::EditorRoot editor{&instance.rootLocation, setup()};
  std::vector<std::vector<uint8_t>> loaded; // read in place
};

TEST_F(CDynListPresetsTest, BankTree) {
  store(bankList(kMixesDrums));
  CDynListPresets* list = make(R"(param-registry="param-registry" store-name="shared-banks" is-show-banks="true")");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(items(list, 0), (Items{"Session Bank", "Factory ROM", "Mixes", "Drums"}));
  EXPECT_EQ(list->getSubListId(-1, 0), 0);
  EXPECT_EQ(list->getSubListId(0, 0), 1);
  EXPECT_EQ(list->getSubListId(0, 3), 4);
  EXPECT_EQ(list->getSubListId(4, 0), -1);
  // Display names: none, one and two ':'.
  EXPECT_EQ(items(list, 4), (Items{"Kick", "Snare", "a:b"}));
  EXPECT_EQ(items(list, 5), (Items{"Invalid list identifier 5"}));
  EXPECT_TRUE(list->isItemUnavailable(5, 0));
  // The registry banks as the audio side reported them.
  EXPECT_EQ(items(list, 1).size(), 4u);
  EXPECT_EQ(items(list, 2).size(), 4u);
  EXPECT_EQ(list->getSelectedItem(1), 0);
  EXPECT_EQ(list->getSelectedItem(2), -1);
  // A later program switch on the audio side moves the selection; the
  // shared banks stay.
  instance.tree.master()->setCurrentProgram(2, nullptr);
  tick();
  EXPECT_EQ(list->getSelectedItem(1), 2);
  EXPECT_EQ(items(list, 4), (Items{"Kick", "Snare", "a:b"}));
}

TEST_F(CDynListPresetsTest, WithoutRegistry) {
  store(bankList(kMixesDrums));
  CDynListPresets* list = make(R"(store-name="shared-banks" is-show-banks="true")");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(items(list, 1), Items{});
  EXPECT_EQ(items(list, 2), Items{});
  EXPECT_EQ(choose(list, 3, 0), "");
  EXPECT_EQ(requests(), std::vector<std::string>{});
}

TEST_F(CDynListPresetsTest, UnavailablePresets) {
  CAudioParam* sidechain = instance.tree.param("io-params.sidechain");
  CAudioParamChangeContext context;
  sidechain->setValues(test::makeBlock(0, 0, {1, 0}, 1, test::floatFormat()), nullptr, context);
  CAudioPresetBank bank;
  bank.name = CString("Routes");
  appendNewPreset(bank.presets)->name = CString("5l8l:Plain");
  CAudioPreset* routed = appendNewPreset(bank.presets);
  routed->name = CString("5l8l:Keyed");
  routed->findOrAddEntry(CString("sidechain")).assign(sidechain->saveState(nullptr, -1));
  CWriteSeqBuffer out;
  ASSERT_EQ(writeU32(out, 1), nullptr);
  ASSERT_EQ(bank.save(out), nullptr);
  CByteBuffer bytes;
  out.takeData(bytes);
  store(bytes);
  CDynListPresets* list =
      make(R"(store-name="shared-banks" is-show-banks="true" is-check-routing-compatibility="true" is-sidechain="false")");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(items(list, 3), (Items{"Plain", "(n/a) Keyed"}));
  EXPECT_FALSE(list->isItemUnavailable(3, 0));
  EXPECT_TRUE(list->isItemUnavailable(3, 1));
}

TEST_F(CDynListPresetsTest, ActivationTable) {
  store(bankList(kMixesDrums));
  CDynListPresets* list = make(R"(param-registry="param-registry" store-name="shared-banks" is-show-banks="true")");
  ASSERT_NE(list, nullptr);
  requests();
  const struct {
    int32_t listId, index;
    std::vector<std::string> sent;
  } cases[] = {
      {1, 4, {"set-current-program l1 4"}},
      {2, 2, {"activate-factory-preset l1 2"}},
      {3, 0, {"activate-preset l1 g-1 5l8l:Wide"}},
      {4, 2, {"activate-preset l1 g-1 5l8l:a:b"}},
      {4, 3, {}},
      {4, -1, {}},
      {5, 0, {}},
      {0, 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose(list, c.listId, c.index), "");
    EXPECT_EQ(requests(), c.sent) << c.listId << " " << c.index;
  }
}

TEST_F(CDynListPresetsTest, FlatList) {
  store(bankList({{"Store", {"5l8l:A", "5l8l:B", "5l8l:C"}}}));
  store(bankList({{"User", {"5l8l:U1", "5l8l:U2"}}}), "user-banks");
  CDynListPresets* list = make(R"(param-registry="param-registry" store-name="shared-banks" store-name-user="user-banks")");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(items(list, 0), (Items{"A", "B", "C", "[IMG=is.button#HR:Action]", "U1", "U2"}));
  EXPECT_EQ(items(list, 1), Items{});
  EXPECT_EQ(list->getSubListId(-1, 0), 0);
  EXPECT_EQ(list->getSubListId(0, 1), -1);
  requests();
  EXPECT_EQ(choose(list, 0, 3), "");
  EXPECT_EQ(requests(), std::vector<std::string>{});
  EXPECT_EQ(choose(list, 0, 5), "");
  EXPECT_EQ(requests(), std::vector<std::string>{"activate-preset l1 g-1 5l8l:U2"});
  EXPECT_EQ(choose(list, 0, 6), "");
  EXPECT_EQ(choose(list, 7, 1), ""); // the list id does not matter here
  EXPECT_EQ(requests(), std::vector<std::string>{"activate-preset l1 g-1 5l8l:B"});
}

// Bank and preset names come from files: each item shows its name as
// written (a "[B]" is three characters, "[N/A]" marks nothing), and the
// plain text comes back from the item.
TEST_F(CDynListPresetsTest, NamesShowAsWritten) {
  store(bankList({{"[B]bank", {"5l8l:[B]x", "5l8l:[N/A]y"}}}));
  CDynListPresets* list = make(R"(param-registry="param-registry" store-name="shared-banks" is-show-banks="true")");
  ASSERT_NE(list, nullptr);
  const auto plain = [](const Items& shown) {
    Items out;
    for (const std::string& item : shown) out.push_back(test::text(CTextWrapper::plainText(CString(item.c_str()))));
    return out;
  };
  const Items banks = items(list, 0);
  ASSERT_EQ(banks.size(), 3u);
  EXPECT_NE(banks[2], "[B]bank");
  EXPECT_EQ(plain(banks), (Items{"Session Bank", "Factory ROM", "[B]bank"}));
  const Items presets = items(list, 3);
  for (const std::string& item : presets) EXPECT_EQ(item.find("[B]"), std::string::npos) << item;
  EXPECT_EQ(plain(presets), (Items{"[B]x", "[N/A]y"}));
}

TEST_F(CDynListPresetsTest, NoUserListNoSeparator) {
  store(bankList({{"Store", {"5l8l:A"}}}));
  store(bankList({{"User", {}}}), "user-banks");
  CDynListPresets* list = make(R"(store-name="shared-banks" store-name-user="user-banks")");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(items(list, 0), Items{"A"});
}

TEST_F(CDynListPresetsTest, StoreFromAnotherEditorReloads) {
  store(bankList({{"Mixes", {"5l8l:Wide"}}}));
  CDynListPresets* list = make(R"(store-name="shared-banks" is-show-banks="true")");
  test::EditorRoot second{&instance.rootLocation, setup()};
  CDynListPresets* other = make(R"(store-name="shared-banks" is-show-banks="true")", &second);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(other, nullptr);
  // The listeners only post: nothing changes before the loop runs.
  ASSERT_EQ(test::takeAllLines(folders.local().store(CString("shared-banks"), bankList(kMixesDrums), nullptr, kAppDataList)),
            "");
  EXPECT_EQ(list->getStoreBanks().count, 1);
  tick();
  EXPECT_EQ(items(list, 0).size(), 4u);
  EXPECT_EQ(items(other, 0).size(), 4u);
}

TEST_F(CDynListPresetsTest, DamagedItemsKeepTheBanks) {
  store(bankList(kMixesDrums));
  CDynListPresets* list = make(R"(store-name="shared-banks" is-show-banks="true")");
  ASSERT_NE(list, nullptr);
  CByteBuffer cut = bankList(kMixesDrums);
  cut.setSize(int32_t(cut.getSize()) - 5); // inside the second bank
  const struct {
    const char* what;
    CByteBuffer bytes;
  } cases[] = {
      {"cut inside a bank", std::move(cut)},
      {"a huge count", bankList(kMixesDrums, 0xFFFFFFFFu)},
      {"a count above the banks", bankList(kMixesDrums, 3)},
  };
  for (const auto& c : cases) {
    store(c.bytes);
    EXPECT_EQ(items(list, 0), (Items{"Session Bank", "Factory ROM", "Mixes", "Drums"})) << c.what;
    EXPECT_EQ(items(list, 4), (Items{"Kick", "Snare", "a:b"})) << c.what;
  }
}

// Shared-bank items at and just beyond the bounds: a refused one is logged
// in one line and the banks held stay; long names are kept whole and shown
// cut.
TEST_F(CDynListPresetsTest, HostileItems) {
  store(bankList(kMixesDrums));
  CDynListPresets* list = make(R"(store-name="shared-banks" is-show-banks="true")");
  ASSERT_NE(list, nullptr);
  const auto banks = [](size_t n, const std::string& name = "B") { return std::vector<Bank>(n, Bank{name, {"5l8l:p"}}); };
  const std::string longName(CAudioPreset::kMaxNameChars, 'n');
  const struct {
    const char* what;
    std::vector<Bank> banks;
    const char* refusal; // empty: replaces the banks
  } cases[] = {
      {"64 banks", banks(64), ""},
      {"65 banks", banks(65), "Item 'shared-banks' refused: Bank count 65 too large (at most 64)."},
      {"a name at the bound", banks(1, longName), ""},
      {"a name beyond", banks(1, longName + "n"), "Item 'shared-banks' refused: Name of 1025 characters too long (at most 1024)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store(bankList(kMixesDrums));
    test::ConsoleCapture log;
    store(bankList(c.banks));
    std::vector<std::string> refusals;
    for (const std::string& line : log.lines())
      if (line.find("refused") != std::string::npos) refusals.push_back(line.substr(0, line.find(" // ")));
    if (c.refusal[0]) {
      EXPECT_EQ(refusals, std::vector<std::string>{c.refusal});
      EXPECT_EQ(items(list, 0), (Items{"Session Bank", "Factory ROM", "Mixes", "Drums"}));
    } else {
      EXPECT_TRUE(refusals.empty());
      EXPECT_EQ(items(list, 0).size(), c.banks.size() + 2);
      // A long name: whole in the bank, cut in the list.
      EXPECT_EQ(test::text(list->getStoreBanks()[0]->name), c.banks[0].name);
      if (c.banks[0].name.size() > CDynListPresets::kShownNameChars) {
        EXPECT_EQ(items(list, 0)[2], std::string(CDynListPresets::kShownNameChars, 'n') + "...");
      }
    }
  }
}

// A store from another thread only posts; the reload runs on the main loop.
class PresetListThreads : public CDynListPresetsTest {};

TEST_F(PresetListThreads, StoreFromAnotherThreadReloadsOnTheMainThread) {
  store(bankList({{"Mixes", {"5l8l:Wide"}}}));
  CDynListPresets* list = make(R"(store-name="shared-banks" is-show-banks="true")");
  ASSERT_NE(list, nullptr);
  const CByteBuffer content = bankList(kMixesDrums);
  CAppData& local = folders.local();
  std::atomic<bool> done{false};
  std::thread writer([&] {
    CError* e = local.store(CString("shared-banks"), content, nullptr, kAppDataList);
    EXPECT_EQ(test::takeAllLines(e), "");
    done = true;
  });
  // The main loop keeps running while the other thread stores.
  while (!done) loop.runPending();
  writer.join();
  tick();
  EXPECT_EQ(items(list, 0), (Items{"Session Bank", "Factory ROM", "Mixes", "Drums"}));
}

} // namespace
} // namespace zel
