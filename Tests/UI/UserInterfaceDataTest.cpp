// The product's "UserInterface.xml" loads headless beside the product's
// shared data (its views take their image sets from there): the shared
// objects with the window closer and opener, the palette's colours every
// view needs, and the main window's renderer with its timers, the render
// timer at the stored frame rate.

#include <gtest/gtest.h>

#include "Core/CEventRegistry.h"
#include "OtherCreatorTable.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "Support/AudioDataSet.h"
#include "Support/DataSetLoad.h"
#include "Support/ManualMainLoop.h"
#include "Support/ObjectTree.h"
#include "Support/ProductWrapper.h"
#include "UI/CGlobalSettings.h"
#include "UI/CStdEventBridge.h"
#include "UI/CUpdateTimer.h"
#include "UI/CView.h"
#include "UI/CWindowCloser.h"
#include "UI/CWindowOpener.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UICreatorTable.h"

namespace zel {
namespace {

TEST(UserInterfaceData, LoadsTheSharedObjectsAndTheMainWindow) {
  test::ProductSharedData product;
  product.folders().global();
  test::ManualMainLoop loop;
  CHeadlessWindowSystem windows;
  CWindowSystem* previous = CWindowSystem::install(&windows);
  // The instance the editor's client connector joins, as in a host.
  test::ProductWrapper instance;
  ASSERT_EQ(instance.start(2, 48000.0), "");
  CObject* instanceRoot = instance.getInstanceRoot();
  {
    test::RootObject root(new CEventRegistry());
    test::registerOnce(g_otherCreatorTable);
    test::registerOnce(g_uiEventBridgeCreatorTable);
    test::registerOnce(g_uiCreatorTable);
    test::ensureResourceMap();
    ASSERT_EQ(root->setAttrPointer(CString("BaseConnectorRootPtr"), &instanceRoot, 1), nullptr);
    ASSERT_EQ(test::takeAllLines(root->loadXMLData(CString("UserInterface.xml"), 1)), "");
    EXPECT_NE(root->findObject(CString("ui.window-shared-data")), nullptr);
    EXPECT_NE(dynamic_cast<CWindowCloser*>(root->findObject(CString("ui.window-shared-data.window-closer"))), nullptr);
    auto* opener = dynamic_cast<CWindowOpener*>(root->findObject(CString("ui.window-shared-data.window-opener")));
    ASSERT_NE(opener, nullptr);
    EXPECT_NE(dynamic_cast<CGlobalSettings*>(root->findObject(CString("ui.global-settings"))), nullptr);
    for (const char* colour : {"ui.palette.Panel", "ui.palette.Disabled", "ui.palette.DisabledText"})
      EXPECT_NE(root->findObject(CString(colour)), nullptr) << colour;
    auto* window = dynamic_cast<CWindowRenderer*>(root->findObject(CString("ui.main-window.window-renderer")));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isMainWindow);
    EXPECT_NE(window->renderTimer, nullptr);
    EXPECT_NE(window->actualPosTimer, nullptr);
    EXPECT_EQ(window->renderTimer->getInterval(), 33);
    // The root view's children exist: one layout, then "content-ready" opened the window.
    EXPECT_TRUE(window->isOpen);
    EXPECT_NE(window->nativeWindow, nullptr);
    auto* data = dynamic_cast<CWindowSharedData*>(root->findObject(CString("ui.window-shared-data")));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getMainWindow(), window);
    // A request that waits makes the opener's beat: an update timer of 0.2 s.
    ASSERT_EQ(test::takeAllLines(data->requestWindowOpen(CString("ui.main-window"), CString("ui:none"), CString("x"),
                                                          nullptr, CString("ui.global-settings"), false)),
              "");
    ASSERT_NE(opener->getUpdateTimer(), nullptr);
    EXPECT_EQ(opener->getUpdateTimer()->getInterval(), 200);
  }
  CWindowSystem::install(previous);
}

} // namespace
} // namespace zel
