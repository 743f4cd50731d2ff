#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Core/CAppData.h"
#include "Core/CAppDataListener.h"
#include "Core/CFileReader.h"
#include "Core/CResource.h"
#include "Core/RawBytes.h"
#include "Core/CWriteSeqBuffer.h"
#include "Support/AppDataFolders.h"
#include "Support/FileSizeLimit.h"
#include "Support/ObjectTree.h"
#include "Support/TempDir.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using test::AppDataFolders;
using test::text;

CString str(const std::string& s) {
  CString out;
  out.fromUTF8(reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size()));
  return out;
}

CByteBuffer bytes(const std::string& s) {
  CByteBuffer b(int32_t(s.size()));
  if (!s.empty()) std::memcpy(b.getData(), s.data(), s.size());
  return b;
}

std::string asString(const CByteBuffer& b) { return std::string(reinterpret_cast<const char*>(b.getData()), b.getSize()); }

// The whole file as an item holds content under tag.
std::string itemFile(uint32_t tag, const std::string& content) {
  CWriteSeqBuffer out;
  EXPECT_EQ(out.writeCompressedData(bytes(content), tag), nullptr);
  CByteBuffer file;
  out.takeData(file);
  return asString(file);
}

using test::readFile;

void writeFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string get(CAppData& store, const char* name, uint32_t tag, uint8_t reload = 0) {
  CByteBuffer out;
  store.get(CString(name), out, tag, reload, kAppDataTableLimit);
  return asString(out);
}

std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Records the updates of the item it follows.
struct Probe {
  std::vector<CUpdate> updates;
};

class CProbeListener : public CAppDataListener<Probe> {
public:
  using CAppDataListener::CAppDataListener;
  ~CProbeListener() override { attach(nullptr, g_emptyString); }
  void onUpdate(const CUpdate* update) override { getOwner()->updates.push_back(*update); }
};

const uint32_t kDstr = kAppDataString, kAdat = kAppDataOpaque, kAlst = kAppDataList;

class CAppDataFolders : public testing::Test {
protected:
  AppDataFolders folders;
};

TEST_F(CAppDataFolders, WithoutSettingsFolderItemsLiveInThePreferencesFolder) {
  ASSERT_EQ(folders.local().writeString(CString("uicolor-name"), CString("Dusk"), nullptr), nullptr);
  const std::string file = readFile(folders.prefsLocal() + "uicolor-name");
  ASSERT_GE(file.size(), 4u);
  EXPECT_EQ(file.substr(0, 4), "dstr");
  // Only the item itself: the temporary file has gone.
  EXPECT_EQ(folderEntries(folders.prefsLocal()), std::vector<std::string>{"uicolor-name"});

  CAppDataLocal later("Dravlin", "Audio Plug-Ins", "QXR");
  EXPECT_EQ(text(later.readString(CString("uicolor-name"), CString("none"))), "Dusk");
}

TEST_F(CAppDataFolders, SettingsFolderBesideTheBundleTakesWritesAndPreferencesStillServeReads) {
  fs::create_directories(folders.settings());
  writeFile(folders.prefs() + "Dravlin/only-in-prefs", itemFile(kAdat, "from prefs"));

  ASSERT_EQ(folders.global().store(CString("written"), bytes("new"), nullptr, kAdat), nullptr);
  EXPECT_EQ(readFile(folders.settings() + "written"), itemFile(kAdat, "new"));
  EXPECT_FALSE(fs::exists(folders.prefs() + "Dravlin/written"));
  EXPECT_EQ(get(folders.global(), "only-in-prefs", kAdat), "from prefs");

  // The group and local stores go below it, creating their own folders.
  ASSERT_EQ(folders.local().store(CString("x"), bytes("l"), nullptr, kAdat), nullptr);
  EXPECT_TRUE(fs::exists(folders.settings() + "Audio Plug-Ins/QXR/x"));
}

// Where an item may be found, in reading order.
enum Place { kPrimary, kSecondary, kBundleSide, kPlaces };
// What a place holds.
enum Held { kNothing, kSound, kDamaged, kOtherTag, kEmpty, kText, kRandom, kUnknownTag, kOtherTagBadHead };

struct ChainCase {
  const char* name;
  bool settingsFolder; // "Dravlin Settings" beside the bundle
  Held held[kPlaces];
  const char* expected; // the content read; empty for none
  bool embeddedDefault = false; // the library holds "default" for the item
};

// Embedded resources for the tests: name -> the block of a u32 length and the
// content, as the build lays them out. Entered once; the map keeps pointers
// into this storage for the rest of the process.
void embedResources(std::initializer_list<std::pair<const char*, std::string>> items) {
  static std::deque<std::string> storage;
  std::vector<CResourceRecord> table;
  for (const auto& [name, content] : items) {
    std::string& block = storage.emplace_back(4, '\0');
    storeU32LE(reinterpret_cast<uint8_t*>(block.data()), uint32_t(content.size()));
    block += content;
    table.push_back({reinterpret_cast<const unsigned char*>(block.data()), storage.emplace_back(name).c_str()});
  }
  table.push_back({nullptr, nullptr});
  fillResourceMap(table.data());
}

class CAppDataReadChain : public testing::TestWithParam<ChainCase> {};

// The local store reads the settings folder (when present), then the
// preferences folder, then "QXR/" beside the bundle; a damaged copy is passed
// over, one of another tag ends the search.
const ChainCase kChainCases[] = {
    {"PreferencesOnly", false, {kSound, kNothing, kNothing}, "primary"},
    {"PreferencesThenBundleSide", false, {kNothing, kNothing, kSound}, "bundle-side"},
    {"PreferencesWinOverBundleSide", false, {kSound, kNothing, kSound}, "primary"},
    {"DamagedPreferencesFallToBundleSide", false, {kDamaged, kNothing, kSound}, "bundle-side"},
    {"OtherTagInPreferencesHidesBundleSide", false, {kOtherTag, kNothing, kSound}, ""},
    {"SettingsFolderFirst", true, {kSound, kSound, kSound}, "primary"},
    {"SettingsFolderMissingItem", true, {kNothing, kSound, kSound}, "secondary"},
    {"SettingsFolderThenBundleSide", true, {kNothing, kNothing, kSound}, "bundle-side"},
    {"DamagedSettingsItemFallsToPreferences", true, {kDamaged, kSound, kSound}, "secondary"},
    {"EveryCopyDamaged", true, {kDamaged, kDamaged, kDamaged}, ""},
    {"OtherTagInSettingsHidesTheRest", true, {kOtherTag, kSound, kSound}, ""},
    {"NowhereAtAll", true, {kNothing, kNothing, kNothing}, ""},
    {"EmbeddedDefaultLast", true, {kNothing, kNothing, kNothing}, "default", true},
    {"BundleSideBeforeTheDefault", false, {kNothing, kNothing, kSound}, "bundle-side", true},
    {"EveryFileDamagedFallsToTheDefault", true, {kDamaged, kDamaged, kDamaged}, "default", true},
    {"OtherTagHidesTheDefault", false, {kOtherTag, kNothing, kNothing}, "", true},
    // Only a sound head of another known tag is an item of another kind.
    {"EmptyPreferencesFallToBundleSide", false, {kEmpty, kNothing, kSound}, "bundle-side"},
    {"TextInPreferencesFallsToBundleSide", false, {kText, kNothing, kSound}, "bundle-side"},
    {"RandomBytesInSettingsFallToPreferences", true, {kRandom, kSound, kSound}, "secondary"},
    {"UnknownTagFallsToBundleSide", false, {kUnknownTag, kNothing, kSound}, "bundle-side"},
    {"OtherTagWithABadHeadFallsToPreferences", true, {kOtherTagBadHead, kSound, kNothing}, "secondary"},
    {"TextFallsToTheDefault", false, {kText, kNothing, kNothing}, "default", true},
};

TEST_P(CAppDataReadChain, FirstSoundCopyWins) {
  const ChainCase& c = GetParam();
  embedResources({{"AppDataLocal_chain-default", itemFile(kAdat, "default")}});
  const char* item = c.embeddedDefault ? "chain-default" : "item";
  AppDataFolders folders;
  if (c.settingsFolder) fs::create_directories(folders.settings());
  const std::string primary = c.settingsFolder ? folders.settings() + "Audio Plug-Ins/QXR/" : folders.prefsLocal();
  const std::string dirs[kPlaces] = {primary, c.settingsFolder ? folders.prefsLocal() : "",
                                     folders.plugins() + "QXR/"};
  const char* contents[kPlaces] = {"primary", "secondary", "bundle-side"};
  for (int p = 0; p < kPlaces; ++p) {
    fs::create_directories(folders.plugins() + "QXR/");
    const std::string path = dirs[p] + item;
    switch (c.held[p]) {
    case kNothing:
      break;
    case kSound:
      writeFile(path, itemFile(kAdat, contents[p]));
      break;
    case kDamaged: {
      // A sound head, then a cut stream.
      const std::string whole = itemFile(kAdat, std::string(200, 'x'));
      writeFile(path, whole.substr(0, whole.size() - 5));
      break;
    }
    case kOtherTag:
      writeFile(path, itemFile(kAlst, "list"));
      break;
    case kEmpty:
      writeFile(path, "");
      break;
    case kText:
      writeFile(path, "colour = teal\nsize = 12\n");
      break;
    case kRandom: {
      std::string noise(64, '\0');
      uint32_t x = 0x9E3779B9;
      for (char& byte : noise) byte = char((x = x * 1664525 + 1013904223) >> 24);
      writeFile(path, noise);
      break;
    }
    case kUnknownTag:
      writeFile(path, itemFile(makeItemTag("zzzz"), "unknown"));
      break;
    case kOtherTagBadHead: {
      std::string file = itemFile(kAlst, "list");
      file[8] ^= 1; // the check of the size
      writeFile(path, file);
      break;
    }
    }
  }
  EXPECT_EQ(get(folders.local(), item, kAdat), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Matrix, CAppDataReadChain, testing::ValuesIn(kChainCases),
                         [](const testing::TestParamInfo<ChainCase>& info) { return info.param.name; });

// A reader passes the most its item can hold: a larger copy is passed over
// like a damaged one before it takes memory, and so is anything at the
// item's path that is not a regular file (a named pipe would block).
TEST_F(CAppDataFolders, ItemsBeyondTheirLimitAndOtherFileKindsArePassedOver) {
  CAppData& store = folders.local();
  writeFile(folders.prefsLocal() + "fits", itemFile(kAdat, std::string(kAppDataValueLimit, 'x')));
  writeFile(folders.prefsLocal() + "bomb", itemFile(kAdat, std::string(kAppDataValueLimit + 1, 'x')));
  ASSERT_EQ(mkfifo((folders.prefsLocal() + "pipe").c_str(), 0600), 0);
  fs::create_directories(folders.prefsLocal() + "folder");
  CByteBuffer out;
  store.get(CString("fits"), out, kAdat, 0, kAppDataValueLimit);
  EXPECT_EQ(out.getSize(), int32_t(kAppDataValueLimit));
  for (const char* name : {"bomb", "pipe", "folder"}) {
    store.get(CString(name), out, kAdat, 0, kAppDataValueLimit);
    EXPECT_EQ(out.getSize(), 0) << name;
  }
  // A value item's reader: the default, as with no item.
  writeFile(folders.prefsLocal() + "big-value", itemFile(kDstr, std::string(kAppDataValueLimit + 1, 'x')));
  EXPECT_EQ(text(store.readString(CString("big-value"), CString("1"))), "1");
}

TEST_F(CAppDataFolders, NeverStoredItemsComeFromTheStoresOwnDefaults) {
  embedResources({{"AppDataGlobal_test-presets", itemFile(kAlst, "presets")},
                  {"AppDataLocal_test-name", itemFile(kDstr, std::string("\x04\0\0\0Dawn", 8))}});
  EXPECT_EQ(get(folders.global(), "test-presets", kAlst), "presets");
  EXPECT_EQ(get(folders.local(), "test-presets", kAlst), "");
  EXPECT_EQ(text(folders.local().readString(CString("test-name"), g_emptyString)), "Dawn");
  EXPECT_EQ(get(folders.group(), "test-nothing", kAlst), "");
  // A stored item hides the default, here and in a later process.
  ASSERT_EQ(folders.global().store(CString("test-presets"), bytes("mine"), nullptr, kAlst), nullptr);
  CAppDataGlobal later("Dravlin", "Audio Plug-Ins");
  EXPECT_EQ(get(later, "test-presets", kAlst), "mine");
}

// A host's working directory is any folder (a project, a download): sound
// item files there named like every store's defaults change nothing.
TEST_F(CAppDataFolders, NothingComesFromTheWorkingDirectory) {
  embedResources({{"AppDataLocal_test-name", itemFile(kDstr, std::string("\x04\0\0\0Dawn", 8))}});
  test::TempDir cwd;
  const struct {
    CAppData& store;
    const char* prefix;
  } stores[] = {{folders.global(), "AppDataGlobal_"}, {folders.group(), "AppDataGroup_"},
                {folders.local(), "AppDataLocal_"}};
  const char* const names[] = {"ui-scale", "default-preset", "ccmap", "uicolor-palette", "uicolor-name", "test-name"};
  for (const auto& s : stores)
    for (const char* name : names)
      cwd.writeFile(std::string(s.prefix) + name, itemFile(kDstr, std::string("\x03\0\0\0" "3.0", 7)));
  const std::string old = fs::current_path();
  fs::current_path(cwd.path());
  std::vector<std::string> read;
  for (const auto& s : stores)
    for (const char* name : names)
      read.push_back(s.prefix + std::string(name) + "=" + text(s.store.readString(CString(name), CString("-"))));
  fs::current_path(old);
  std::vector<std::string> expected;
  for (const auto& s : stores)
    for (const char* name : names)
      expected.push_back(s.prefix + std::string(name) + "=" +
                         (std::string(s.prefix) == "AppDataLocal_" && std::string(name) == "test-name" ? "Dawn" : "-"));
  EXPECT_EQ(read, expected);
}

TEST_F(CAppDataFolders, EmptyAndTruncatedFilesCountAsDamaged) {
  for (const std::string& cut : {std::string(), std::string("ad"), itemFile(kAdat, "abc").substr(0, 10)}) {
    AppDataFolders tree;
    fs::create_directories(tree.settings());
    writeFile(tree.settings() + "item", cut);
    writeFile(tree.prefs() + "Dravlin/item", itemFile(kAdat, "behind"));
    EXPECT_EQ(get(tree.global(), "item", kAdat), "behind") << cut.size() << " bytes";
  }
}

TEST_F(CAppDataFolders, OtherTagGivesEmptyFromCacheAndFromFile) {
  ASSERT_EQ(folders.local().writeString(CString("name"), CString("v"), nullptr), nullptr);
  EXPECT_EQ(get(folders.local(), "name", kAdat), "");
  EXPECT_NE(get(folders.local(), "name", kDstr), ""); // the cache entry stayed
  CAppDataLocal fresh("Dravlin", "Audio Plug-Ins", "QXR");
  EXPECT_EQ(get(fresh, "name", kAdat), "");
  EXPECT_NE(get(fresh, "name", kDstr), "");
}

TEST_F(CAppDataFolders, ReloadRereadsTheFileAndKeepsTheCacheWhenItHasGone) {
  CAppData& store = folders.local();
  ASSERT_EQ(store.store(CString("item"), bytes("one"), nullptr, kAdat), nullptr);
  writeFile(folders.prefsLocal() + "item", itemFile(kAdat, "two"));
  EXPECT_EQ(get(store, "item", kAdat), "one");
  EXPECT_EQ(get(store, "item", kAdat, 1), "two");
  fs::remove(folders.prefsLocal() + "item");
  EXPECT_EQ(get(store, "item", kAdat, 1), "two");
  // The cached content answers only for its own tag.
  EXPECT_EQ(get(store, "item", kAlst, 1), "");
}

TEST_F(CAppDataFolders, KeysCountFromOneAndStay) {
  CAppData& store = folders.group();
  EXPECT_EQ(store.getKey(CString("a")), 1);
  EXPECT_EQ(store.getKey(CString("b")), 2);
  EXPECT_EQ(store.getKey(CString("c")), 3);
  EXPECT_EQ(store.getKey(CString("a")), 1);
  // A name first seen by a read gets the next key too.
  get(store, "d", kAdat);
  EXPECT_EQ(store.getKey(CString("d")), 4);
}

TEST_F(CAppDataFolders, ReadStringGivesTheDefaultForNoItemAndEmptyForABadString) {
  CAppData& store = folders.local();
  EXPECT_EQ(text(store.readString(CString("absent"), CString("fallback"))), "fallback");
  // A count promising more bytes than the item holds.
  ASSERT_EQ(store.store(CString("bad"), bytes(std::string("\x10\0\0\0ab", 6)), nullptr, kDstr), nullptr);
  EXPECT_EQ(text(store.readString(CString("bad"), CString("fallback"))), "");
  // Characters beyond Latin-1 survive the round trip.
  ASSERT_EQ(store.writeString(CString("wide"), str("\xE2\x82\xAC \xF0\x9F\x8E\xB8"), nullptr), nullptr);
  CAppDataLocal fresh("Dravlin", "Audio Plug-Ins", "QXR");
  EXPECT_EQ(text(fresh.readString(CString("wide"), g_emptyString)), "\xE2\x82\xAC \xF0\x9F\x8E\xB8");
}

TEST_F(CAppDataFolders, StoreTellsTheItemsListenersWithSenderAndKey) {
  CAppData& store = folders.local();
  Probe a, b, other;
  CProbeListener la(&a), lb(&b), lo(&other);
  la.attach(&store, CString("item"));
  lb.attach(&store, CString("item"));
  lo.attach(&store, CString("other"));
  const int sender = 0;
  ASSERT_EQ(store.store(CString("item"), bytes("x"), &sender, kAdat), nullptr);
  ASSERT_EQ(a.updates.size(), 1u);
  EXPECT_EQ(a.updates[0].sender, &sender);
  EXPECT_EQ(a.updates[0].key, store.getKey(CString("item")));
  EXPECT_EQ(b.updates.size(), 1u);
  EXPECT_TRUE(other.updates.empty());

  // A listener that moves to another item hears only that one.
  la.attach(&store, CString("other"));
  ASSERT_EQ(store.writeString(CString("other"), CString("y"), nullptr), nullptr);
  EXPECT_EQ(a.updates.size(), 2u);
  EXPECT_EQ(other.updates.size(), 1u);
  EXPECT_EQ(b.updates.size(), 1u);
}

// Item names with what each must do.
struct NameCase {
  const char* utf8;
  bool valid;
};

TEST_F(CAppDataFolders, ItemNamesNeverLeaveTheStoresFolder) {
  const NameCase cases[] = {
      {"uicolor-name", true},   {"a..b", true},       {".hidden", true},  {"caf\xC3\xA9", true},
      {"\xF0\x9F\x8E\xB8", true}, {"", false},        {".", false},       {"..", false},
      {"../escape", false},     {"a/b", false},       {"a\\b", false},    {"/abs", false},
      {"tab\there", false},     {"line\n", false},    {"del\x7F", false}, {"c1\xC2\x85", false},
  };
  CAppData& store = folders.local();
  for (const NameCase& c : cases) {
    const CString name = str(c.utf8);
    EXPECT_EQ(CAppData::isValidItemName(name), c.valid) << c.utf8;
    CError* e = store.store(name, bytes("v"), nullptr, kAdat);
    EXPECT_EQ(e == nullptr, c.valid) << c.utf8;
    delete e;
    CByteBuffer out;
    store.get(name, out, kAdat, 1, kAppDataTableLimit);
    EXPECT_EQ(asString(out), c.valid ? "v" : "") << c.utf8;
  }
  // Nothing was written anywhere but in the store's own folder.
  size_t outside = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folders.tmp().path()))
    if (entry.is_regular_file() && entry.path().parent_path().string() + "/" != folders.prefsLocal()) ++outside;
  EXPECT_EQ(outside, 0u);
  EXPECT_FALSE(fs::exists(folders.prefs() + "Dravlin/Audio Plug-Ins/escape"));
}

// A name whose temporary file could not be made is refused up front, and no
// cache answers for it.
TEST_F(CAppDataFolders, ItemNamesLeaveRoomForTheTemporaryFile) {
  const struct {
    std::string utf8;
    bool valid;
  } cases[] = {
      {std::string(232, 'a'), true},
      {std::string(233, 'a'), false},
      {std::string(243, 'a'), false},
      {std::string(255, 'a'), false},
      {[] { std::string s; for (int i = 0; i < 116; ++i) s += "\xC3\xA9"; return s; }(), true},
      {[] { std::string s; for (int i = 0; i < 117; ++i) s += "\xC3\xA9"; return s; }(), false},
  };
  CAppData& store = folders.local();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.utf8.size()) + " bytes");
    const CString name = str(c.utf8);
    EXPECT_EQ(CAppData::isValidItemName(name), c.valid);
    CError* e = store.store(name, bytes("v"), nullptr, kAdat);
    EXPECT_EQ(e == nullptr, c.valid);
    delete e;
    CByteBuffer out;
    store.get(name, out, kAdat, 0, kAppDataTableLimit);
    EXPECT_EQ(asString(out), c.valid ? "v" : "");
    EXPECT_EQ(fs::exists(folders.prefsLocal() + c.utf8), c.valid);
  }
  EXPECT_EQ(folderEntries(folders.prefsLocal()).size(), 2u); // no temporary file left
}

// Temporary files of writers that died are removed when a store resolves its
// folder; those of live writers and every other file stay.
TEST(CAppDataTempFiles, StaleOnesGoWhenTheStoreOpensItsFolder) {
  AppDataFolders folders;
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  waitpid(dead, nullptr, 0);
  auto temp = [](const char* item, pid_t pid) {
    char suffix[32];
    snprintf(suffix, sizeof suffix, ".tmp-%08x-%08x", unsigned(pid), 7u);
    return std::string(".") + item + suffix;
  };
  const std::vector<std::string> kept = {temp("a", getpid()), ".b.tmp-zz", ".c.tmp-1234-5", "item",
                                         "d.tmp-00000001-00000001"};
  for (const std::string& name : kept) writeFile(folders.prefsLocal() + name, "x");
  writeFile(folders.prefsLocal() + temp("item", dead), "partial");
  writeFile(folders.prefsLocal() + temp("other", dead), "partial");
  get(folders.local(), "item", kAdat);
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folderEntries(folders.prefsLocal()), expected);
}

TEST_F(CAppDataFolders, FailedWriteLeavesTheOldItemAndTellsNobody) {
  CAppData& store = folders.local();
  ASSERT_EQ(store.store(CString("item"), bytes("old"), nullptr, kAdat), nullptr);
  const std::string before = readFile(folders.prefsLocal() + "item");
  Probe probe;
  CProbeListener listener(&probe);
  listener.attach(&store, CString("item"));

  std::string big(1 << 16, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char((i * 7919) >> 3); // little to compress
  CError* e;
  {
    test::FileSizeLimit limit(64);
    e = store.store(CString("item"), bytes(big), nullptr, kAdat);
  }
  ASSERT_NE(e, nullptr);
  delete e;
  EXPECT_TRUE(probe.updates.empty());
  EXPECT_EQ(readFile(folders.prefsLocal() + "item"), before);
  EXPECT_EQ(folderEntries(folders.prefsLocal()), std::vector<std::string>{"item"});
  // This process serves the new content; a later one finds the old.
  EXPECT_EQ(get(store, "item", kAdat), big);
  CAppDataLocal later("Dravlin", "Audio Plug-Ins", "QXR");
  EXPECT_EQ(get(later, "item", kAdat), "old");
}

TEST_F(CAppDataFolders, StoreWithoutAUsableFolderChangesNothingAndSaysSo) {
  // The preferences folder is a file, so the store's folder cannot be made.
  writeFile(folders.prefs() + "Dravlin", "not a folder");
  CAppData& store = folders.global();
  Probe probe;
  CProbeListener listener(&probe);
  listener.attach(&store, CString("item"));
  for (int attempt = 0; attempt < 2; ++attempt) {
    CError* e = store.store(CString("item"), bytes("v"), nullptr, kAdat);
    EXPECT_NE(e, nullptr);
    delete e;
  }
  EXPECT_EQ(get(store, "item", kAdat), "");
  EXPECT_TRUE(probe.updates.empty());
}

TEST(CAppDataNoFolders, WithoutAnyFolderReadsServeTheCacheAndStoresFail) {
  test::FolderOverrides none(std::nullopt, std::string());
  const CString oldBundle = g_bundleFolder;
  g_bundleFolder = g_emptyString;
  {
    CAppDataGlobal store("Dravlin", "Audio Plug-Ins");
    EXPECT_EQ(get(store, "item", kAdat), "");
    CError* e = store.store(CString("item"), bytes("v"), nullptr, kAdat);
    EXPECT_NE(e, nullptr);
    delete e;
    EXPECT_EQ(get(store, "item", kAdat), "");
  }
  g_bundleFolder = oldBundle;
}

TEST(CAppDataThreads, ConcurrentStoresAndReadsKeepEveryItemWhole) {
  AppDataFolders folders;
  CAppData& store = folders.local();
  constexpr int kThreads = 4, kRounds = 16;
  Probe probes[kThreads];
  std::vector<std::unique_ptr<CProbeListener>> listeners;
  for (int t = 0; t < kThreads; ++t) {
    listeners.push_back(std::make_unique<CProbeListener>(&probes[t]));
    listeners.back()->attach(&store, CString("shared"));
  }
  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const std::string mine(100 + t, char('a' + t));
      for (int i = 0; i < kRounds; ++i) {
        CError* e = store.store(CString("shared"), bytes(mine), nullptr, kAdat);
        if (e) ++torn;
        delete e;
        const std::string seen = get(store, "shared", kAdat, uint8_t(i & 1));
        // Always one writer's whole content.
        if (seen.size() < 100 || seen != std::string(seen.size(), seen[0])) ++torn;
        if (i % 8 == 0) listeners[size_t(t)]->attach(&store, CString(i % 16 ? "shared" : "elsewhere"));
      }
      listeners[size_t(t)]->attach(&store, CString("shared"));
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(torn.load(), 0);
  CAppDataLocal later("Dravlin", "Audio Plug-Ins", "QXR");
  const std::string content = get(later, "shared", kAdat);
  EXPECT_EQ(content, std::string(content.size(), content.empty() ? ' ' : content[0]));
  EXPECT_EQ(folderEntries(folders.prefsLocal()), std::vector<std::string>{"shared"});
}

} // namespace
} // namespace zel
