// The product's "UserInterface.xml" loads headless beside the product's
// shared data (its views take their image sets from there): the shared
// objects with the window closer and opener, the palette's colours every
// view needs, and the main window's renderer with its timers, the render
// timer at the stored frame rate.

#include <gtest/gtest.h>

#include "Core/CEventRegistry.h"
#include "Other/CParamInterfaceBase.h"
#include "OtherCreatorTable.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "Support/AudioDataSet.h"
#include "Support/ConsoleCapture.h"
#include "Support/DataSetLoad.h"
#include "Support/HeadlessEditor.h"
#include "Support/ManualMainLoop.h"
#include "Support/ObjectTree.h"
#include "Support/ProductWrapper.h"
#include "UI/CGlobalSettings.h"
#include "UI/CPluginControl.h"
#include "UI/CPresetManager.h"
#include "UI/CStdEventBridge.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CUpdateTimer.h"
#include "UI/CView.h"
#include "UI/CWindowCloser.h"
#include "UI/CWindowOpener.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CButton.h"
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
    // The plug-in control listens to the instance's master registry.
    auto* control = dynamic_cast<CPluginControl*>(root->findObject(CString("ui.plugin-control")));
    ASSERT_NE(control, nullptr);
    EXPECT_NE(control->getListenerId(), -1);
    auto* base = dynamic_cast<CParamInterfaceBase*>(instanceRoot->findObject(CString("plugin.interface-base")));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getRegistryListenerCount(), 1);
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


// The text views' templates: a field takes the base font and the palette's
// "Text"; its edit box holds an editable readout with the paragraph's text;
// the pop-up list and the three keyboards make their windows, and a key
// types into the field that opened its keyboard.
TEST(UserInterfaceData, TextViewTemplates) {
  test::ConsoleCapture console;
  test::ProductSharedData shared;
  shared.folders().global();
  test::HeadlessEditor editor("UserInterface.xml", shared.root());
  ASSERT_EQ(editor.loadError, "");
  auto* main = editor.find<CView>("ui.main-window");
  ASSERT_NE(main, nullptr);
  CAttrMap pending;
  for (const auto& [k, v] : {std::pair{"title", "Hello"}, {"placement", "overlay"}, {"width", "100"}, {"height", "20"},
                              {"is-read-only", "0"}})
    pending.findOrInsert(CString(k))->value.setFromText(v);
  CTextView* field = nullptr;
  ASSERT_EQ(test::takeAllLines(main->createChild(&field, CString("ui:textview"), CString("field"), true, &pending)), "");
  EXPECT_NE(field->textModel->fonts[CTextWrapper::kRegular], nullptr);
  EXPECT_EQ(field->disabledParagraphOpacity, 0.33);

  ASSERT_EQ(test::takeAllLines(field->editParagraph(0, false)), "");
  ASSERT_EQ(test::takeAllLines(main->viewArea->update()), "");
  auto* readout = dynamic_cast<CTextView*>(field->findObject(CString(".temp-editbox.readout")));
  ASSERT_NE(readout, nullptr);
  EXPECT_FALSE(readout->textModel->readOnly);
  EXPECT_EQ(test::text(readout->textModel->getParagraph(0).text), "Hello");
  field->closeEditBox();
  editor.loop().runPending();

  for (const char* tag : {"ui:window-app-popup-list", "ui:virtual-keyboard", "ui:virtual-keyboard-digital",
                          "ui:virtual-keyboard-freq"}) {
    SCOPED_TRACE(tag);
    // As the window opener makes it, with the alignment its opener gives.
    CAttrMap attributes;
    attributes.findOrInsert(CString("window-alignment"))->value.setFromText("bottom-local-center");
    CView* popup = nullptr;
    ASSERT_EQ(test::takeAllLines(field->createChild(&popup, CString(tag), CString("popup"), true, nullptr, &attributes)),
              "");
    EXPECT_NE(dynamic_cast<CWindowRenderer*>(popup->findObject(CString(".window-renderer"))), nullptr);
    EXPECT_NE(popup->findObject(CString(".window-renderer.cursor-timer")), nullptr);
    popup->release();
  }

  CAttrMap attributes;
  attributes.findOrInsert(CString("window-alignment"))->value.setFromText("bottom-local-center");
  CView* keyboard = nullptr;
  ASSERT_EQ(test::takeAllLines(
                field->createChild(&keyboard, CString("ui:virtual-keyboard"), CString("kb"), true, nullptr, &attributes)),
            "");
  ASSERT_NE(keyboard->findObject(CString(".main.alpha.caps")), nullptr);
  CAttrMap focus;
  focus.findOrInsert(CString("is-tab"))->value.setInt(1);
  ASSERT_EQ(test::takeAllLines(field->runEvent(CString("focus"), focus)), "");
  CObject* key = keyboard->findObject(CString(".main.alpha.row-1.key-q"));
  ASSERT_NE(key, nullptr);
  EXPECT_NE(dynamic_cast<CButton*>(key), nullptr);
  EXPECT_NE(dynamic_cast<CButton*>(keyboard->findObject(CString(".main.alpha.caps"))), nullptr);
  CAttrMap args;
  ASSERT_EQ(test::takeAllLines(key->runEvent(CString("mouse-release"), args)), "");
  // The whole text was selected by the focus; caps starts active.
  EXPECT_EQ(test::text(field->textModel->getParagraph(0).text), "Q");
  for (const std::string& line : console.lines()) EXPECT_EQ(line.find("not found"), std::string::npos) << line;
}

// The preset manager windows: the manager finds its lists and buttons and
// registers with its registry; a confirmation's "OK" sends its event to the
// manager, and an error event opens a message popup with its text.
TEST(UserInterfaceData, PresetManagerWindows) {
  test::ConsoleCapture console;
  test::ProductSharedData shared;
  shared.folders().global();
  shared.folders().local();
  test::HeadlessEditor editor("UserInterface.xml", shared.root());
  ASSERT_EQ(editor.loadError, "");
  auto* main = editor.find<CView>("ui.main-window");
  ASSERT_NE(main, nullptr);
  for (const char* tag : {"ui:win-preset-manager", "ui:win-uicolor-presets"}) {
    SCOPED_TRACE(tag);
    CPresetManager* pm = nullptr;
    ASSERT_EQ(test::takeAllLines(main->createChild(&pm, CString(tag), CString("pm"), true, nullptr)), "");
    for (int i = 0; i < 4; ++i) editor.loop().runPending();
    EXPECT_NE(pm->getListenerId(), -1);
    ASSERT_NE(pm->getBankList(), nullptr);
    // A template's elements take no template: the lists spell out their font.
    EXPECT_NE(pm->getBankList()->textModel->fonts[CTextWrapper::kRegular], nullptr);
    EXPECT_NE(pm->getPresetList()->textModel->fonts[CTextWrapper::kRegular], nullptr);
    EXPECT_EQ(pm->getBankList()->maxParagraphLength, 15);
    EXPECT_EQ(pm->getPresetList()->maxParagraphLength, 28);
    EXPECT_FALSE(pm->getPresetList()->textModel->isCharAccepted('['));
    EXPECT_TRUE(pm->getPresetList()->textModel->isCharAccepted('a'));
    EXPECT_EQ(test::text(pm->getBankList()->textModel->getParagraph(1).text), "Factory ROM");
    EXPECT_NE(pm->findObject(CString(".window-renderer.cursor-timer")), nullptr);
    for (const char* button : {".c.banks.buttons.delete", ".c.presets.buttons.set-default"})
      EXPECT_NE(dynamic_cast<CButton*>(pm->findObject(CString(button))), nullptr) << button;
    // The sort button follows the manager.
    auto* sort = dynamic_cast<CView*>(pm->findObject(CString(".c.presets.buttons.sort")));
    ASSERT_NE(sort, nullptr);
    EXPECT_EQ(sort->getAttrInt("is-hidden"), 1);
    ASSERT_EQ(pm->setAttrInt(CString("is-sort-button-hidden"), 0, 1), nullptr);
    EXPECT_EQ(sort->getAttrInt("is-hidden"), 0);
    // A confirmed command reaches the manager.
    CAttrMap ask;
    for (const auto& [k, v] : {std::pair{"title", "Add?"}, {"title-message", "Sure?"}, {"confirm-event", "bank-add"}})
      ask.findOrInsert(CString(k))->value.setFromText(v);
    ask.findOrInsert(CString("confirm-target"))->value.setFromText(pm->getFullName());
    CView* confirm = nullptr;
    ASSERT_EQ(test::takeAllLines(pm->createChild(&confirm, CString("ui:win-confirmation"), CString("confirm"), true, nullptr, &ask)),
              "");
    EXPECT_EQ(test::text(dynamic_cast<CTextView*>(confirm->findObject(CString(".message")))->textModel->getParagraph(0).text),
              "Sure?");
    const int32_t banks = pm->getSharedBanks().count;
    CAttrMap click;
    ASSERT_EQ(test::takeAllLines(confirm->findObject(CString(".buttons.ok"))->runEvent(CString("mouse-release"), click)), "");
    EXPECT_EQ(pm->getSharedBanks().count, banks + 1);
    for (int i = 0; i < 4; ++i) editor.loop().runPending();
    // An error event asks for its message popup.
    ASSERT_EQ(test::takeAllLines(pm->runCommand(CString("error-bank-save"), nullptr)), "");
    for (int i = 0; i < 8; ++i) editor.loop().runPending();
    CTextView* message = nullptr;
    for (CObject* child : pm->getChildren())
      if (auto* text = dynamic_cast<CTextView*>(child->findObject(CString(".message")))) message = text;
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(test::text(message->textModel->getParagraph(0).text), "File write error.");
    pm->release();
  }
  for (const std::string& line : console.lines()) EXPECT_EQ(line.find("not found"), std::string::npos) << line;
}

} // namespace
} // namespace zel
