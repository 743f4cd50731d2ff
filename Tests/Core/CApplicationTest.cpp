/*
 * Runs the whole start-up and shut-down of the process, then the shared and per-instance root
 * objects on their own. The whole-process checks are plain functions handed to
 * RUN_IN_FRESH_PROCESS, because they fill and clear globals such as g_application, g_sharedRoot
 * and the three data stores. The fixture tests call CApplication directly in the runner's own
 * process, so their TearDown has to put g_sharedRoot and g_sharedRootBroken back. One order runs
 * through all of it: a shared root must exist and have loaded without error before initRootObject
 * builds an instance, and instances are released before the shared tree goes.
 */
#include "Core/CApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Application.h"
#include "Core/BuildInfo.h"
#include "Core/CAppDataGlobal.h"
#include "Core/CAppDataGroup.h"
#include "Core/CAppDataLocal.h"
#include "Core/CArguments.h"
#include "Core/CBenchCounter.h"
#include "Core/CEventRegistry.h"
#include "Core/CProcessRecords.h"
#include "Core/CResource.h"
#include "Core/CUpdateListener.h"
#include "Core/CSeedCounter.h"
#include "Core/CSystem.h"
#include "ProductCreatorTables.h"
#include "ProductResourceTables.h"
#include "Support/ConsoleCapture.h"
#include "Support/DataSetLoad.h"
#include "Support/FolderOverrides.h"
#include "Support/FreshProcess.h"
#include "Support/ObjectTree.h"
#include "Support/TempDir.h"

namespace zel {
namespace {

using test::takeMessage;
using test::text;

void checkStartUpTree() {
  test::ConsoleCapture console;
  test::TempDir tmp;
  // Points the preferences into the temporary directory before start-up, so the files that the
  // stores write can be looked for below.
  test::FolderOverrides folders(std::nullopt, tmp / "prefs/");
  // The product's tables, as the plug-in starts: its shared data loads the
  // fonts and image sets of the product's own resource table.
  useProductCreatorTables();
  useProductResourceTables();
  processStartUp();
  // The same two out-parameters serve again after shut-down, where the lookup of core:timer has to
  // fail.
  CObjectCreator creator = nullptr;
  CClassTable* classTable = nullptr;
  EXPECT_TRUE(CObject::findCreator(CString("core:timer"), &creator, &classTable));
  EXPECT_TRUE(CObject::findCreator(CString("ui:ui-event-bridge"), &creator, &classTable));
  ASSERT_NE(g_application, nullptr);
  ASSERT_NE(g_sharedRoot, nullptr);
  // The shared root has no registry of its own, while each instance root below gets one. After the
  // full start-up its state is complete; initSharedObject alone leaves a root at
  // kStateChildsReady, as SecondSharedRootIsRefused shows.
  EXPECT_EQ(g_sharedRoot->getRegistry(), nullptr);
  EXPECT_EQ(g_sharedRoot->getState(), uint32_t(CObject::kStateComplete));
  CObject* project = g_sharedRoot->findObject(CString("project"));
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(text(project->getAttrString("app-vendor")), "Dravlin");
  EXPECT_EQ(text(project->getAttrString("app-name")), "QXR");
  // rfind with position 0 looks only at the start of the text, so this is a prefix test:
  // "Fx|Delay" would give 0, "MyFx" would give npos.
  EXPECT_EQ(text(project->getAttrString("plugin-category-vst3")).rfind("Fx", 0), 0u);
  uint8_t uuid[16];
  EXPECT_TRUE(parseGuidText(project->getAttrString("plugin-uuid"), uuid));
  EXPECT_FALSE(project->getAttrString("app-vendor-url").isEmpty());
  EXPECT_FALSE(project->getAttrString("app-vendor-email").isEmpty());
  EXPECT_FALSE(project->getAttrString("app-version").isEmpty());
  EXPECT_TRUE(g_sharedRoot->hasTemplate(CString("plugin")));
  EXPECT_NE(g_sharedRoot->findObject(CString("audio")), nullptr);

  // The other process-wide state of start-up.
  EXPECT_GT(g_processorCount, 0u);
  EXPECT_EQ(text(g_buildInfo.find(CString("_plugin-format"))->value), "VST3");
  // Only the step between two draws is checked, because the first value depends on where the
  // counter stood.
  const uint64_t drawn = g_seedCounter.draw();
  EXPECT_EQ(g_seedCounter.draw(), drawn + 1);

  // The three data stores, each in its own folder of the preferences.
  ASSERT_NE(dynamic_cast<CAppDataGlobal*>(g_appDataGlobal), nullptr);
  ASSERT_NE(dynamic_cast<CAppDataGroup*>(g_appDataGroup), nullptr);
  ASSERT_NE(dynamic_cast<CAppDataLocal*>(g_appDataLocal), nullptr);
  // Each folder lies inside the one before it. Every store writes its own folder as the text of
  // the same entry, "start-up", so a later read of that entry tells which store answered.
  for (auto [store, folder] : {std::pair{g_appDataGlobal, "Dravlin/"}, std::pair{g_appDataGroup, "Dravlin/Audio Plug-Ins/"},
                               std::pair{g_appDataLocal, "Dravlin/Audio Plug-Ins/QXR/"}}) {
    ASSERT_EQ(takeMessage(store->writeString(CString("start-up"), CString(folder), nullptr)), "");
    EXPECT_TRUE(std::filesystem::exists(tmp / ("prefs/" + std::string(folder) + "start-up"))) << folder;
  }
  // A shared attribute from an instance's data finds its store.
  {
    // The storage type is local, so the value must come back as the longest of the three folders.
    // The global or group store would give a shorter text, and the default would give "none".
    const std::vector<uint8_t> bytes = test::compileText(R"(<data-set>
        <core:shared-attribute name="s" storage-type="local" data-name="start-up" def-value="none" attribute="value"/>
      </data-set>)");
    // The string is built from the range rather than from a pointer, so zero bytes in the compiled
    // data do not cut it short.
    const std::string path = tmp.writeFile("Instance.bin", std::string(bytes.begin(), bytes.end()));
    CObject* instance = nullptr;
    ASSERT_EQ(takeMessage(CApplication::initRootObject(&instance, CString(path.c_str()))), "");
    EXPECT_EQ(text(instance->findObject(CString("s"))->getAttrString("value")), "Dravlin/Audio Plug-Ins/QXR/");
    instance->release();
  }
  // Destroyed at shut-down, not merely forgotten.
  struct StoreWatch : CUpdateListener {
    // The watch has nothing to do on an update; it exists only to show whether the store it is
    // attached to still lives.
    void onUpdate(const CUpdate*) override {}
  } watches[3];
  watches[0].attach(g_appDataGlobal, 0);
  watches[1].attach(g_appDataGroup, 0);
  watches[2].attach(g_appDataLocal, 0);

  // Per-instance roots: complete life cycle, one registry each.
  CObject* a = nullptr;
  CObject* b = nullptr;
  ASSERT_EQ(takeMessage(CApplication::initRootObject(&a, g_emptyString)), "");
  ASSERT_EQ(takeMessage(CApplication::initRootObject(&b, g_emptyString)), "");
  EXPECT_EQ(a->getState(), uint32_t(CObject::kStateChildsReady));
  ASSERT_NE(a->getRegistry(), nullptr);
  EXPECT_NE(a->getRegistry(), b->getRegistry());
  // The instance reaches the shared tree.
  EXPECT_EQ(a->findObject(CString("shared::project")), project);
  // Both instances go before processShutDown, since they reach into the shared tree that it
  // releases.
  a->release();
  b->release();

  processShutDown();
  EXPECT_EQ(g_application, nullptr);
  EXPECT_EQ(g_sharedRoot, nullptr);
  EXPECT_EQ(findResource(CString("SharedData.xml")), nullptr);
  EXPECT_FALSE(CObject::findCreator(CString("core:timer"), &creator, &classTable));
  EXPECT_EQ(g_appDataGlobal, nullptr);
  EXPECT_EQ(g_appDataGroup, nullptr);
  EXPECT_EQ(g_appDataLocal, nullptr);
  // Clearing the globals alone would leave the watches attached. A null notifier shows that the
  // store itself went and let go of its listeners, and it is read from the watches on this stack,
  // not from the stores.
  for (const StoreWatch& watch : watches) EXPECT_EQ(watch.getNotifier(), nullptr);
  const std::vector<std::string> lines = console.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Initializing application...");
  EXPECT_EQ(lines.back(), "Finalizing application...");
}

TEST(ApplicationDeathTest, StartUpLoadsTheEmbeddedSharedDataAndShutsDownCleanly) {
  RUN_IN_FRESH_PROCESS(checkStartUpTree());
}

void checkShutDownOrder() {
  test::ConsoleCapture console;
  // The flag makes each step print its name. It is given to start-up only, yet the matching
  // shut-down lines are expected as well.
  processStartUp(kProcessLogSteps);
  EXPECT_EQ(text(g_argumentsAuthor), "Dravlin");
  // A single call of 35 ticks makes the average and the peak in the BENCH 1 line below both 35.
  g_benchCounters[1].add(35);
  processShutDown();
  EXPECT_EQ(text(g_argumentsAuthor), "");
  std::vector<std::string> started, stopped;
  for (const std::string& line : console.lines()) {
    // The cuts drop the prefixes themselves: "Start-up: " has 10 characters and "Shut-down: " has
    // 11.
    if (line.rfind("Start-up: ", 0) == 0) started.push_back(line.substr(10));
    if (line.rfind("Shut-down: ", 0) == 0) stopped.push_back(line.substr(11));
  }
  std::vector<std::string> names;
  // processStepName gives null past the last step, which ends the loop.
  for (int32_t i = 0; processStepName(i); ++i) names.push_back(processStepName(i));
  EXPECT_EQ(started, names);
  EXPECT_EQ(std::vector<std::string>(stopped.rbegin(), stopped.rend()), names);
  // The data stores come after the resource map, global first, and go after
  // the shared tree that may listen to them.
  auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  EXPECT_EQ(at("global data store"), at("resource map") + 1);
  EXPECT_EQ(at("group data store"), at("global data store") + 1);
  EXPECT_EQ(at("local data store"), at("group data store") + 1);
  EXPECT_EQ(at("shared root"), at("local data store") + 1);
  // The application finishes before anything else goes.
  const std::vector<std::string> lines = console.lines();
  // A step's own output comes before its "Shut-down:" line, so the line after this one must name
  // the application step. The check against end() has to come before the iterator is moved on.
  auto finalizing = std::find(lines.begin(), lines.end(), "Finalizing application...");
  ASSERT_NE(finalizing, lines.end());
  EXPECT_EQ(*(finalizing + 1), "Shut-down: application");
  // The benchmark counters report after the application and before the pools go.
  auto bench = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("BENCH", 0) == 0; });
  ASSERT_NE(bench, lines.end());
  EXPECT_GT(bench, finalizing);
  EXPECT_EQ(*(bench + 1), "Shut-down: benchmark counters");
  EXPECT_EQ(*bench, "BENCH 1:    0.0 msec,       1 calls, 0.00001000 ms/call,   35 tk/call, peak   35 tk");
  // Counting from the finalizing line on and getting one line for each step shows that no step was
  // shut down earlier.
  EXPECT_EQ(std::count_if(finalizing, lines.end(), [](const std::string& l) { return l.rfind("Shut-down", 0) == 0; }),
            int(names.size()));

  // A second run starts afresh.
  processStartUp();
  EXPECT_NE(g_sharedRoot->findObject(CString("project")), nullptr);
  processShutDown();
}

TEST(ApplicationDeathTest, ShutDownRunsTheStepsInReverse) { RUN_IN_FRESH_PROCESS(checkShutDownOrder()); }

// The bootstrap's first step fails without the file-dialog registry: no
// application object and nothing of the shared data.
void checkBootstrapWithoutRegistry() {
  test::ConsoleCapture console;
  // startApplication is called with no processStartUp before it, so the records are still null.
  // This holds only in a fresh process.
  ASSERT_EQ(g_processRecords, nullptr);
  CError* e = startApplication();
  ASSERT_NE(e, nullptr);
  EXPECT_GE(e->lines.count, 2); // with the bootstrap's location
  EXPECT_EQ(takeMessage(e), "The file-dialog registry does not exist.");
  EXPECT_EQ(g_application, nullptr);
  EXPECT_EQ(findResource(CString("SharedData.xml")), nullptr);
  EXPECT_EQ(g_sharedRoot, nullptr);
}

TEST(ApplicationDeathTest, BootstrapEndsWhenItsFirstStepFails) { RUN_IN_FRESH_PROCESS(checkBootstrapWithoutRegistry()); }

// Objects and maps the shared-root tests leave behind are put back here, so
// the rest of the runner sees no shared root.
class ApplicationRoots : public ::testing::Test {
protected:
  void SetUp() override {
    // No processStartUp runs for these tests, so the creators are registered here. A root left by
    // an earlier test would make initSharedObject refuse, hence the check.
    test::ensureCoreCreators();
    ASSERT_EQ(g_sharedRoot, nullptr);
  }
  void TearDown() override {
    // Copes with a test that made no root, and can run twice, because
    // FailingSharedRootBlocksInstances also calls it between its cases.
    if (g_sharedRoot) g_sharedRoot->release();
    g_sharedRoot = nullptr;
    g_sharedRootBroken = false;
  }
  CApplication app;
};

TEST_F(ApplicationRoots, InstanceNeedsASharedRoot) {
  // The fixture's address serves as a non-null marker and is never dereferenced. If initRootObject
  // cleared or replaced the pointer before failing, the comparison below would show it; a null
  // start value would hide a clearing.
  CObject* root = reinterpret_cast<CObject*>(this);
  EXPECT_EQ(takeMessage(CApplication::initRootObject(&root, g_emptyString)), "No shared object created.");
  EXPECT_EQ(root, reinterpret_cast<CObject*>(this));
}

TEST_F(ApplicationRoots, SecondSharedRootIsRefused) {
  ASSERT_EQ(takeMessage(app.initSharedObject(g_emptyString)), "");
  CObject* first = g_sharedRoot;
  EXPECT_EQ(first->getState(), uint32_t(CObject::kStateChildsReady));
  EXPECT_EQ(takeMessage(app.initSharedObject(g_emptyString)), "Shared object already exists.");
  EXPECT_EQ(g_sharedRoot, first);
  // The refusal must not set the broken flag, or it would block instances on a first root that
  // loaded well.
  EXPECT_FALSE(g_sharedRootBroken);
}

// A shared data set that is missing or broken: start-up reports it and goes
// on, but no instance may be built on the half-built shared tree.
TEST_F(ApplicationRoots, FailingSharedRootBlocksInstances) {
  static const unsigned char junk[] = {6, 0, 0, 0, 'n', 'o', 't', ' ', 'a', 't'};
  // The null pair ends the table. The first name below is found but its content fails to load,
  // while the second is in neither the table nor the file system, so both ways of failing are
  // covered.
  static const CResourceRecord table[] = {{junk, "AppTestBroken.xml"}, {nullptr, nullptr}};
  fillResourceMap(table);
  for (const char* name : {"AppTestBroken.xml", "/no/such/folder/AppTestMissing.xml"}) {
    SCOPED_TRACE(name);
    CError* e = app.initSharedObject(CString(name));
    ASSERT_NE(e, nullptr);
    delete e;
    EXPECT_NE(g_sharedRoot, nullptr); // kept as far as it was loaded
    EXPECT_TRUE(g_sharedRootBroken);

    CObject* root = nullptr;
    EXPECT_EQ(takeMessage(CApplication::initRootObject(&root, g_emptyString)),
              "The shared data failed to load; no instance can be created.");
    EXPECT_EQ(root, nullptr);
    // Clears the root and the flag by hand for the next name. Otherwise the second
    // initSharedObject would fail with "Shared object already exists." and the flag would still be
    // set from the first.
    TearDown();
  }
}

TEST_F(ApplicationRoots, FailingInstanceLoadReleasesTheRoot) {
  ASSERT_EQ(takeMessage(app.initSharedObject(g_emptyString)), "");
  // Again a marker: the caller's pointer is written on success only, so after an error there is
  // nothing for the caller to release.
  CObject* root = reinterpret_cast<CObject*>(this);
  CError* e = CApplication::initRootObject(&root, CString("/no/such/folder/Instance.xml"));
  ASSERT_NE(e, nullptr);
  EXPECT_GE(e->lines.count, 3);
  delete e;
  EXPECT_EQ(root, reinterpret_cast<CObject*>(this));
}

} // namespace
} // namespace zel
