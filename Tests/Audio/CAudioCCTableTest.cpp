// The controller table: loading the local store's "ccmap" item, which is a
// user file, into 128 slots, and leaving the table alone on later stores.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioParam.h"
#include "AudioCreatorTable.h"
#include "Core/CAppData.h"
#include "Core/CCreatorTable.h"
#include "Support/AppDataFolders.h"
#include "Support/AudioParamFixtures.h"
#include "Support/ConsoleCapture.h"
#include "Support/ObjectTree.h"

namespace zel {
namespace {

// A parameter that is also an object of the tree, so a path can reach it.
class ParamObject : public CObject, public CAudioParam {
protected:
  ~ParamObject() override = default;
};

// Makes ParamObject creatable by tag, which is how SetUp adds p1 and p2 to the tree.
const CCreatorRecord kTestCreators[] = {
    {"test:cc-param", &createObject<ParamObject>, &CObject::registerHandlers},
    {"", nullptr, nullptr},
};

// "ccmap" content: u32 fields and stream strings, little-endian.
struct CCMap {
  // The only member, so CCMap{{1, 0}} sets raw bytes directly, here half of a u32 count.
  std::vector<uint8_t> bytes;
  CCMap& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  // Appends slot, path length and the path without a terminator: entry(0, "p1") adds 4 + 4 + 2 =
  // 10 bytes. The count in front is left to the caller, so a case can announce more entries than
  // it holds.
  CCMap& entry(uint32_t slot, const std::string& path) {
    u32(slot).u32(uint32_t(path.size()));
    bytes.insert(bytes.end(), path.begin(), path.end());
    return *this;
  }
};

class CAudioCCTableTest : public ::testing::Test {
protected:
  // Both creator tables must be registered before the objects are added, since root.add looks the
  // tags up. "x" gets no parameter tag, so its path leads to an object that cannot fill a slot.
  void SetUp() override {
    test::registerOnce(g_audioCreatorTable);
    test::registerOnce(kTestCreators);
    folders.local();
    p1 = root.add("p1", nullptr, "test:cc-param");
    p2 = root.add("p2", nullptr, "test:cc-param");
    root.add("x");
  }
  void store(const CCMap& map) {
    const CByteBuffer content = test::byteBuffer(map.bytes.data(), uint32_t(map.bytes.size()));
    ASSERT_EQ(test::takeMessage(folders.local().store(CString("ccmap"), content, nullptr, kAppDataOpaque)), "");
  }
  // A table initialised as the instance's is: a damaged item never fails it.
  CAudioCCTable* addTable() {
    auto* table = dynamic_cast<CAudioCCTable*>(root.add("cctable", nullptr, "audio:cctable"));
    EXPECT_NE(table, nullptr);
    // EXPECT_NE lets the function run on, so a failed cast has to return here before the init
    // calls use the pointer; callers assert on the result.
    if (!table) return nullptr;
    EXPECT_EQ(test::takeAllLines(table->init()), "");
    EXPECT_EQ(test::takeAllLines(table->initAttributes()), "");
    EXPECT_EQ(test::takeAllLines(table->initChilds()), "");
    return table;
  }
  // Crosses from the CObject base to the CAudioParam base of the same object, giving a pointer
  // that can be compared with what getSlot returns.
  CAudioParam* param(CObject* o) { return dynamic_cast<CAudioParam*>(o); }
  // "slot=name" for every filled slot, in slot order.
  std::string filled(CAudioCCTable* table) {
    std::string out;
    for (uint32_t s = 0; s < CAudioCCTable::kSlotCount; ++s) {
      CAudioParam* p = table->getSlot(s);
      if (!p) continue;
      // A "?" marks a slot holding a parameter that is neither p1 nor p2. The space after each
      // item is part of the expected strings, as in "3=p1 ".
      out += std::to_string(s) + "=" + (p == param(p1) ? "p1" : p == param(p2) ? "p2" : "?") + " ";
    }
    return out;
  }

  // Declared before root, so the folders are destroyed after the tree.
  test::AppDataFolders folders;
  test::RootObject root;
  CObject* p1 = nullptr;
  CObject* p2 = nullptr;
};

struct LoadCase {
  const char* name;
  // Tells a missing item from one stored with no bytes; the map is empty in both cases.
  bool hasItem;
  CCMap map;
  const char* slots;
  bool printsError;
};

TEST_F(CAudioCCTableTest, LoadsTheItemAndKeepsWhatWasReadBeforeDamage) {
  // Damage keeps the entries read before it and prints an error, while an unusable slot number or
  // path is skipped silently. Zero bytes count as an empty table, but two bytes are too few for
  // the count and print an error.
  const LoadCase cases[] = {
      {"no item", false, {}, "", false},
      {"empty item", true, {}, "", false},
      {"entries; a path that is no parameter empties its slot", true,
       CCMap().u32(3).entry(0, "p1").entry(127, "p2").entry(5, "x"), "0=p1 127=p2 ", false},
      {"a later entry replaces an earlier one", true, CCMap().u32(2).entry(4, "p1").entry(4, "p2"), "4=p2 ", false},
      {"slots 128 and 200 are passed over and reading goes on", true,
       CCMap().u32(4).entry(128, "p1").entry(200, "p2").entry(0xFFFFFFFFu, "p1").entry(9, "p1"), "9=p1 ", false},
      {"a count beyond the entries", true, CCMap().u32(3).entry(1, "p1").entry(2, "p2"), "1=p1 2=p2 ", true},
      {"the largest count", true, CCMap().u32(0xFFFFFFFFu).entry(1, "p1"), "1=p1 ", true},
      {"an entry cut inside its path", true, [] {
         // The second entry announces 40 path bytes and only one follows, so slot 1 stays filled
         // and slot 2 stays empty.
         CCMap m = CCMap().u32(2).entry(1, "p1").u32(2).u32(40);
         m.bytes.push_back('p');
         return m;
       }(), "1=p1 ", true},
      {"a path longer than a stream string", true, CCMap().u32(2).entry(1, "p1").u32(2).u32(61441), "1=p1 ", true},
      {"a count cut short", true, CCMap{{1, 0}}, "", true},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Folders of its own keep a case from finding the item an earlier one stored.
    test::AppDataFolders caseFolders;
    caseFolders.local();
    if (c.hasItem) {
      const CByteBuffer content = test::byteBuffer(c.map.bytes.data(), uint32_t(c.map.bytes.size()));
      ASSERT_EQ(test::takeMessage(caseFolders.local().store(CString("ccmap"), content, nullptr, kAppDataOpaque)), "");
    }
    // Capture starts after the store and before the table is initialised, so the lines checked
    // below come from loading.
    test::ConsoleCapture console;
    CAudioCCTable* table = addTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(filled(table), c.slots);
    // One past the last slot must answer null.
    EXPECT_EQ(table->getSlot(CAudioCCTable::kSlotCount), nullptr);
    EXPECT_EQ(!console.lines().empty(), c.printsError);
    if (c.printsError) {
      EXPECT_NE(console.logText().find("cctable"), std::string::npos) << console.logText();
    }
    // The next case adds another "cctable" under the same root, so this one has to go first.
    table->release();
  }
}

TEST_F(CAudioCCTableTest, AStoreOfTheItemDoesNotReloadButLoadTableDoes) {
  store(CCMap().u32(1).entry(3, "p1"));
  CAudioCCTable* table = addTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(filled(table), "3=p1 ");

  // Replaces the item while the table is alive; the slots must still show the first load.
  store(CCMap().u32(1).entry(7, "p2"));
  EXPECT_EQ(filled(table), "3=p1 ");

  EXPECT_EQ(test::takeMessage(table->loadTable()), "");
  // Slot 3 is empty again: a reload replaces the whole table instead of merging the new entries
  // into it.
  EXPECT_EQ(filled(table), "7=p2 ");
}

} // namespace
} // namespace zel
