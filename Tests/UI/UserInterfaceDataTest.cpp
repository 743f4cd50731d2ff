// The product's "UserInterface.xml" loads headless beside the product's
// shared data (its views take their image sets from there): the shared
// objects with the window closer and opener, the palette's colours every
// view needs, and the main window's renderer with its timers, the render
// timer at the stored frame rate (40 for one outside 1 to 240); the preset
// popup activating a preset picked in it.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/StreamFields.h"
#include "Core/CEventRegistry.h"
#include "Core/CWriteSeqBuffer.h"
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
#include "UI/CDynListPresets.h"
#include "UI/CGlobalSettings.h"
#include "UI/CPluginControl.h"
#include "UI/CPresetManager.h"
#include "UI/CStdEventBridge.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CUpdateTimer.h"
#include "UI/CView.h"
#include "UI/CViewCommand.h"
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
    EXPECT_EQ(window->renderTimer->getInterval(), 25) << "40 frames a second";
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

// Clicks the paragraph of a list view at its middle, as the pointer does.
std::string clickParagraph(CTextView* list, int32_t index) {
  list->textModel->updateLayout();
  const CTextParagraph& p = list->textModel->getParagraph(index);
  if (p.lines.count == 0) return "no lines";
  CAttrMap at;
  at.findOrInsert(CString("x"))->value.setDouble(8.0);
  at.findOrInsert(CString("y"))->value.setDouble(p.lines[0]->y + p.lines[0]->height / 2);
  std::string lines;
  for (const char* event : {"mouse-move", "mouse-press", "mouse-release"})
    lines += test::takeAllLines(list->runEvent(CString(event), at));
  return lines;
}

// The preset popup lists the banks with the shared ones of the local
// store; a bank opens its presets beside it, and a preset picked there is
// activated at the audio side, and the popup closes. Its preset list
// follows the registry only while the popup is open.
TEST(UserInterfaceData, PresetPopupActivatesThePickedPreset) {
  test::ProductSharedData shared;
  shared.folders().global();
  {
    CAudioPresetBank bank;
    bank.name = CString("Mixes");
    appendNewPreset(bank.presets)->name = CString("5l8l:Wide");
    CWriteSeqBuffer out;
    ASSERT_EQ(writeU32(out, 1), nullptr);
    ASSERT_EQ(bank.save(out), nullptr);
    CByteBuffer bytes;
    out.takeData(bytes);
    CAppData& local = shared.folders().local();
    ASSERT_EQ(test::takeAllLines(local.store(CString("shared-banks"), bytes, nullptr, kAppDataList)), "");
  }
  test::HeadlessEditor editor("UserInterface.xml", shared.root());
  ASSERT_EQ(editor.loadError, "");
  CObject* instanceRoot = editor.instance()->getInstanceRoot();
  auto* base = dynamic_cast<CParamInterfaceBase*>(instanceRoot->findObject(CString("plugin.interface-base")));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->getRegistryListenerCount(), 1);
  auto* main = editor.find<CView>("ui.main-window");
  ASSERT_NE(main, nullptr);

  // Opened as the header's button opens it: the popup tag alone.
  CView* popup = nullptr;
  ASSERT_EQ(test::takeAllLines(main->createChild(&popup, CString("ui:window-presets-popup"), CString("presets-popup"),
                                                 true, nullptr)),
            "");
  EXPECT_NE(popup->findObject(CString(".window-renderer.cursor-timer")), nullptr);
  EXPECT_EQ(base->getRegistryListenerCount(), 2);
  auto* presets = dynamic_cast<CDynListPresets*>(popup->findObject(CString(".presets")));
  auto* list = dynamic_cast<CTextView*>(popup->findObject(CString(".list")));
  ASSERT_NE(presets, nullptr);
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < 4; ++i) {
    editor.loop().advance(std::chrono::milliseconds(40));
    editor.loop().runPending();
  }
  ASSERT_EQ(test::takeAllLines(popup->viewArea->update()), "");
  auto* window = dynamic_cast<CWindowRenderer*>(popup->findObject(CString(".window-renderer")));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isOpen);
  ASSERT_EQ(list->textModel->getParagraphCount(), 3);
  EXPECT_EQ(test::text(list->textModel->getParagraph(2).text), "Mixes");

  // "Factory ROM" opens its presets; the second sets the LFE channel to 2.
  CAudioParam* lfe = editor.instance()->param("modQXRMod.lfe-chn-index");
  ASSERT_NE(lfe, nullptr);
  EXPECT_EQ(lfe->getValue(0, 0), 3.0);
  ASSERT_EQ(clickParagraph(list, 1), "");
  for (int i = 0; i < 4; ++i) {
    editor.loop().advance(std::chrono::milliseconds(250));
    editor.loop().runPending();
  }
  CTextView* sub = nullptr;
  for (CObject* child : list->getChildren())
    if (auto* s = dynamic_cast<CTextView*>(child->findObject(CString(".list")))) sub = s;
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(test::text(sub->rootCView->getAttrString("window-alignment")), "right");
  ASSERT_EQ(test::takeAllLines(sub->rootCView->viewArea->update()), "");
  ASSERT_EQ(sub->textModel->getParagraphCount(), 4);
  EXPECT_EQ(test::text(sub->textModel->getParagraph(1).text), "2.1 Mastering");
  ASSERT_EQ(clickParagraph(sub, 1), "");
  EXPECT_EQ(lfe->getValue(0, 0), 2.0);
  // The pick closes the popup with its lists; its preset list lets the
  // registry go.
  for (int i = 0; i < 4; ++i) {
    editor.loop().advance(std::chrono::milliseconds(250));
    editor.loop().runPending();
  }
  EXPECT_EQ(editor.find<CView>("ui.main-window.presets-popup"), nullptr);
  EXPECT_EQ(base->getRegistryListenerCount(), 1);
}

// A stored frame rate outside 1 to 240 (a 0, a text, a wild number) paints
// and polls at 40 frames a second: the main window's and a popup's render
// timers and the client connector's timer.
TEST(UserInterfaceData, StoredFrameRateOutsideItsRangeReadsAs40) {
  test::ConsoleCapture console;
  test::ProductSharedData shared;
  CAppData& global = shared.folders().global();
  ASSERT_EQ(test::takeAllLines(global.writeString(CString("frames-per-second"), CString("0"), nullptr)), "");
  test::HeadlessEditor editor("UserInterface.xml", shared.root());
  ASSERT_EQ(editor.loadError, "");
  auto* main = editor.find<CView>("ui.main-window");
  ASSERT_NE(main, nullptr);
  CAttrMap attributes;
  attributes.findOrInsert(CString("window-alignment"))->value.setFromText("bottom-local-center");
  CView* popup = nullptr;
  ASSERT_EQ(test::takeAllLines(main->createChild(&popup, CString("ui:window-app-popup-list"), CString("popup"), true,
                                                 nullptr, &attributes)),
            "");
  const std::vector<CUpdateTimer*> timers{
      editor.find<CUpdateTimer>("ui.main-window.window-renderer.render-timer"),
      dynamic_cast<CUpdateTimer*>(popup->findObject(CString(".window-renderer.render-timer"))),
      editor.find<CUpdateTimer>("ui.interface-client-connector.timer")};
  for (CUpdateTimer* timer : timers) ASSERT_NE(timer, nullptr);
  CObject* fps = editor.root()->findObject(CString("ui.global-data.frames-per-second"));
  ASSERT_NE(fps, nullptr);
  const struct {
    const char* stored;
    int32_t interval;
  } cases[] = {{nullptr, 25}, {"60", 17}, {"text", 25}, {"240", 4}, {"241", 25}, {"1", 1000}, {"-3", 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "at load");
    if (c.stored) {
      ASSERT_EQ(test::takeAllLines(fps->setAttribute(CString("frames-per-second"), CString(c.stored), 1)), "");
    }
    for (CUpdateTimer* timer : timers) EXPECT_EQ(timer->getInterval(), c.interval) << test::text(timer->getFullName());
  }
  bool told = false;
  for (const std::string& line : console.lines())
    told = told || line.find("Frame rate 'text' is outside 1 to 240 frames a second; 40 is used.") != std::string::npos;
  EXPECT_TRUE(told);
  popup->release();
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
    // Each command's parameters are a holder of its own, not the command:
    // a holder named as its command is never found, and the command runs
    // without them (a delete that does not ask, an insert that appends).
    std::function<void(CObject*)> checkCommands = [&](CObject* parent) {
      for (CObject* child : parent->getChildren()) {
        if (auto* command = dynamic_cast<CViewCommand*>(child)) {
          const CString path = command->getAttrString("run-event-params");
          if (path.isEmpty()) continue;
          CObject* params = command->findObject(path);
          EXPECT_TRUE(params && !dynamic_cast<CViewCommand*>(params))
              << test::text(command->getFullName()) << " -> " << test::text(path);
        }
        checkCommands(child);
      }
    };
    checkCommands(pm);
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
