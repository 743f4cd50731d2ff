#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Core/CEventRegistry.h"
#include "Core/CSharedAttribute.h"
#include "Support/AppDataFolders.h"
#include "Support/EventFixtures.h"
#include "Support/ObjectTree.h"

namespace zel {
namespace {

using test::addBridgeOwner;
using test::CQueueBridgeOwner;
using test::RootObject;
using test::setText;
using test::takeMessage;
using test::text;

// A shared attribute below a bridge owner: its "value" mirrors the item.
struct SharedSetup {
  const char* storageType = "local";
  const char* dataName = nullptr;
  const char* defValue = "dflt";
  const char* attribute = "value";
  // The mirrored attribute's value before init.
  const char* initial = nullptr;
};

// One plug-in instance's tree: a root with an event registry and a bridge
// owner "ui" whose pending calls the test delivers.
class InstanceTree {
public:
  InstanceTree() : ui(addBridgeOwner(root, "ui")) {}

  // Adds and initialises a shared attribute; its init error's first line
  // goes to *message (or must be empty).
  CSharedAttribute* addShared(const char* name, const SharedSetup& setup, std::string* message = nullptr) {
    auto* shared = static_cast<CSharedAttribute*>(root.add(name, ui, "core:shared-attribute"));
    auto set = [&](const char* key, const char* value) {
      if (value) {
        EXPECT_EQ(shared->setAttribute(CString(key), CString(value), 0), nullptr);
      }
    };
    set("storage-type", setup.storageType);
    set("data-name", setup.dataName);
    set("def-value", setup.defValue);
    set("attribute", setup.attribute);
    set("value", setup.initial);
    const std::string m = takeMessage(shared->init());
    if (message)
      *message = m;
    else
      EXPECT_EQ(m, "");
    return shared;
  }

  RootObject root{new CEventRegistry()};
  CQueueBridgeOwner* ui;
};

std::string mirrored(CSharedAttribute* shared) { return text(shared->getAttrString("value")); }

class CSharedAttributes : public testing::Test {
protected:
  test::AppDataFolders folders;
  CAppData& local = folders.local();
  CAppData& group = folders.group();
  CAppData& global = folders.global();
};

TEST_F(CSharedAttributes, ShowsTheDefaultThenFollowsSetValueOnceTheUpdateRuns) {
  InstanceTree tree;
  CSharedAttribute* shared = tree.addShared("x", {});
  EXPECT_EQ(mirrored(shared), "dflt");
  EXPECT_EQ(tree.ui->pending(), 0u);

  ASSERT_EQ(shared->setValue(CString("v1")), nullptr);
  EXPECT_EQ(mirrored(shared), "dflt");
  ASSERT_EQ(tree.ui->pending(), 1u);
  EXPECT_EQ(tree.ui->pendingText(0, "sender"), "ui.x");
  EXPECT_EQ(tree.ui->deliver(), std::vector<std::string>{});
  EXPECT_EQ(mirrored(shared), "v1");
  // Without "data-name" the short name names the item.
  EXPECT_EQ(text(local.readString(CString("x"), g_emptyString)), "v1");
}

TEST_F(CSharedAttributes, TwoInstancesFollowOneItem) {
  InstanceTree first, second;
  CSharedAttribute* a = first.addShared("a", {"group", "colour"});
  CSharedAttribute* b = second.addShared("b", {"group", "colour"});
  ASSERT_EQ(b->setValue(CString("teal")), nullptr);
  first.ui->deliver();
  second.ui->deliver();
  EXPECT_EQ(mirrored(a), "teal");
  EXPECT_EQ(mirrored(b), "teal");
  // A store by anybody else is followed too.
  ASSERT_EQ(group.writeString(CString("colour"), CString("plum"), nullptr), nullptr);
  first.ui->deliver();
  second.ui->deliver();
  EXPECT_EQ(mirrored(a), "plum");
  EXPECT_EQ(mirrored(b), "plum");
  // Another store's item of that name is another item.
  ASSERT_EQ(global.writeString(CString("colour"), CString("red"), nullptr), nullptr);
  EXPECT_EQ(first.ui->pending(), 0u);
}

TEST_F(CSharedAttributes, ReleasedSharedAttributeHearsNothingMore) {
  InstanceTree tree;
  CSharedAttribute* shared = tree.addShared("x", {"global"});
  shared->release();
  ASSERT_EQ(global.writeString(CString("x"), CString("later"), nullptr), nullptr);
  EXPECT_EQ(tree.ui->pending(), 0u);
  EXPECT_EQ(global.getKeyCount(), 0u);
}

TEST_F(CSharedAttributes, FailedStoreIsReportedAndChangesNoAttribute) {
  // The preferences folder is a file: the local store has nowhere to write.
  folders.tmp().writeFile("prefs/Dravlin", "file");
  InstanceTree tree;
  CSharedAttribute* shared = tree.addShared("x", {});
  EXPECT_EQ(takeMessage(shared->setValue(CString("v"))), "There is no folder to store the settings item 'x' in.");
  EXPECT_EQ(tree.ui->pending(), 0u);
  EXPECT_EQ(mirrored(shared), "dflt");
}

// Settings text is mirrored as it is: neither expanded from the object's
// attributes nor bound to another object's.
TEST_F(CSharedAttributes, StoredTextIsMirroredRaw) {
  InstanceTree tree;
  CObject* other = tree.root.add("other");
  setText(other, "secret", "token");
  for (const char* stored : {"{/other.secret} {@storage-type}", "{*other.secret}", "{"}) {
    SCOPED_TRACE(stored);
    ASSERT_EQ(local.writeString(CString("raw"), CString(stored), nullptr), nullptr);
    CSharedAttribute* shared = tree.addShared("raw", {});
    EXPECT_EQ(mirrored(shared), stored);
    setText(other, "secret", "changed");
    EXPECT_EQ(mirrored(shared), stored);
    shared->release();
  }
}

TEST_F(CSharedAttributes, InitRefusesBadConfiguration) {
  struct Case {
    SharedSetup setup;
    const char* message;
  } const cases[] = {
      {{"Local"}, "Invalid storage type \"Local\" specified."},
      {{nullptr}, "Invalid storage type \"\" specified."},
      {{"local", nullptr, nullptr, nullptr}, "No attached attribute name specified."},
  };
  for (const Case& c : cases) {
    InstanceTree tree;
    std::string message;
    tree.addShared("x", c.setup, &message);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(local.getKeyCount(), 0u);
  }
}

// Keeps storing the local item "x" on a thread of its own while it lives.
class ItemWriter {
public:
  explicit ItemWriter(CAppData& store)
      : m_thread([this, &store] {
          for (int i = 0; !m_stop.load(); ++i) {
            CError* e = store.writeString(CString("x"), CString::fromInt(i), nullptr);
            EXPECT_EQ(e, nullptr);
            delete e;
            // The store's mutex is not fair: without a pause between stores
            // the main thread can wait for it indefinitely (seen under TSan).
            std::this_thread::yield();
          }
        }) {}
  ~ItemWriter() {
    m_stop = true;
    m_thread.join();
  }

private:
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

TEST(CSharedAttributeThreads, StoresOnAnotherThreadWhileTheObjectGoes) {
  test::AppDataFolders folders;
  ItemWriter writer(folders.local());
  for (int round = 0; round < 6; ++round) {
    InstanceTree tree;
    SharedSetup setup;
    setup.initial = "none";
    CSharedAttribute* shared = tree.addShared("x", setup);
    tree.ui->deliver();
    EXPECT_FALSE(mirrored(shared).empty());
    if (round % 2) shared->release();
    // The tree goes with the writer still storing.
  }
}

// The main thread adds attributes to the object while another thread stores
// its item: the posts of the storing thread read none of the object's maps.
TEST(CSharedAttributeThreads, StoresOnAnotherThreadWhileTheObjectChanges) {
  test::AppDataFolders folders;
  CAppData& local = folders.local();
  InstanceTree tree;
  CSharedAttribute* shared = tree.addShared("x", {});
  {
    ItemWriter writer(local);
    for (int i = 0; i < 200 || tree.ui->pending() == 0; ++i) {
      EXPECT_EQ(shared->setAttrString(CString("extra-") + CString::fromInt(i), CString("x"), 1), nullptr);
      if (i % 20 == 0) tree.ui->deliver();
    }
  }
  EXPECT_EQ(tree.ui->pendingText(0, "listener"), "ui.x");
  tree.ui->deliver();
  EXPECT_NE(mirrored(shared), "dflt");
}

} // namespace
} // namespace zel
