#pragma once
// The product's editor in process, as a host shows it: "UserInterface.xml"
// joined to a running instance of the product (a 7.1 track), its main
// window open and active in the headless window system, with raw input at
// a point of any of its windows, the windows the editor opens by their
// templates, and the stored banks and schemes a user may have.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CAudioInterfaceClient.h"
#include "Other/CParamInterfaceClientConnectorUni.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CRawInput.h"
#include "Support/AudioDataSet.h"
#include "Support/ConsoleCapture.h"
#include "Support/ErrorLines.h"
#include "Support/HeadlessEditor.h"
#include "Support/ObjectTree.h"
#include "Support/ProductWrapper.h"
#include "Support/WindowPixels.h"
#include "UI/CTextLine.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"

namespace zel::test {

class ProductEditorBed : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(editor.loadError, "");
    window = editor.find<CWindowRenderer>("ui.main-window.window-renderer");
    main = editor.find<CView>("ui.main-window");
    ASSERT_TRUE(window && main && window->nativeWindow);
    native = static_cast<CHeadlessWindow*>(window->nativeWindow);
    connector = editor.find<CParamInterfaceClientConnectorUni>("ui.interface-client-connector");
    client = editor.find<CAudioInterfaceClient>("ui.interface-client");
    ASSERT_TRUE(connector && client);
    ASSERT_EQ(takeAllLines(main->viewArea->update()), "");
    CRawInput active;
    active.kind = CRawInputKind::activate;
    native->inject(active);
    settle();
  }

  // The preferences shared by the maker's editors live in the global store,
  // the product's own (scale, last version check) in the local one.
  static CObject* withGlobalStore(ProductSharedData& data) {
    data.folders().global();
    data.folders().local();
    return data.root();
  }

  // Updates from the audio side reach the editor, bridged calls and due
  // windows run.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(takeAllLines(connector->pollBaseData()), "");
      editor.loop().advance(std::chrono::milliseconds(250));
      editor.loop().runPending();
      EXPECT_EQ(takeAllLines(window->runEvent(CString("render-timer"))), "");
      EXPECT_EQ(takeAllLines(main->viewArea->update()), "");
      EXPECT_EQ(takeAllLines(paintWholeWindow(window)), "");
    }
  }

  CView* view(const std::string& path) { return editor.find<CView>(("ui.main-window." + path).c_str()); }
  // A view's rectangle in the window's content points.
  CScreenRect rectOf(const std::string& path) {
    CView* v = view(path);
    EXPECT_NE(v, nullptr) << path;
    if (!v) return {};
    const CViewAreaRect& r = v->viewArea->totalRect;
    return {r.x, r.y, r.width, r.height};
  }

  // One raw input at a point of the content, the pointer there first.
  void input(CRawInputKind kind, double x, double y, CMouseButton button = CMouseButton::none, bool down = false,
             double wheel = 0, uint32_t held = 0, CHeadlessWindow* target = nullptr, bool control = false) {
    CRawInput in = pointerInput(kind, x, y, button, down, held);
    in.wheelStep = wheel;
    in.control = control;
    editor.inject(target ? target : native, in);
  }
  void click(double x, double y, CMouseButton b = CMouseButton::left, CHeadlessWindow* target = nullptr) {
    const uint32_t bit = b == CMouseButton::left ? kButtonLeftBit : b == CMouseButton::right ? kButtonRightBit : 0;
    input(CRawInputKind::move, x, y, CMouseButton::none, false, 0, 0, target);
    input(CRawInputKind::button, x, y, b, true, 0, bit, target);
    input(CRawInputKind::button, x, y, b, false, 0, 0, target);
  }
  void drag(double x, double y, double dy, bool control = false, CMouseButton b = CMouseButton::left) {
    const uint32_t bit = b == CMouseButton::left ? kButtonLeftBit : kButtonRightBit;
    input(CRawInputKind::move, x, y, CMouseButton::none, false, 0, 0, nullptr, control);
    input(CRawInputKind::button, x, y, b, true, 0, bit, nullptr, control);
    for (int k = 1; k <= 4; ++k) input(CRawInputKind::move, x, y + dy * k / 4, CMouseButton::none, false, 0, bit, nullptr, control);
    input(CRawInputKind::button, x, y + dy, b, false, 0, 0, nullptr, control);
  }
  void wheel(double x, double y, double steps) {
    input(CRawInputKind::move, x, y);
    input(CRawInputKind::wheel, x, y, CMouseButton::none, false, steps);
  }
  void key(const std::string& text, CSpecialKey special = CSpecialKey::none, bool control = false) {
    for (bool down : {true, false}) {
      CRawInput in;
      in.kind = CRawInputKind::key;
      in.down = down;
      in.text = text;
      in.special = special;
      in.control = control;
      native->inject(in);
    }
  }

  // The audio side's current value of "plugin.modMain." + name.
  double audio(const std::string& name, int32_t element = 0) {
    CAudioParam* p = editor.instance()->param(name.c_str());
    EXPECT_NE(p, nullptr) << name;
    return p ? p->getValue(0, element) : NAN;
  }
  int32_t history() { return client->getUndoNames().count; }

  // The window a popup toggle of `tag` opened from the main window's tree,
  // or null.
  CWindowRenderer* opened(const char* tag) {
    auto* entry = main->popupWindows.find(CString(tag));
    return entry ? editor.find<CWindowRenderer>(text(entry->value).c_str()) : nullptr;
  }
  // The settings window, opened by a click on its button.
  CWindowRenderer* openSettings() {
    const CScreenRect r = rectOf("header.settings");
    click(r.x + r.w / 2, r.y + r.h / 2);
    settle();
    return opened("ui:win-settings");
  }
  // A window opened straight from the settings button's place.
  CWindowRenderer* openWindow(const char* tag) {
    CAttrMap params;
    params.findOrInsert(CString("popup-tag"))->value.setFromText(tag);
    EXPECT_EQ(takeAllLines(view("header.settings")->runEvent(CString("popup-toggle"), params)), "");
    settle();
    return opened(tag);
  }
  // A click in the middle of a view of another window.
  void clickIn(CWindowRenderer* w, const char* path) {
    auto* v = dynamic_cast<CView*>(w->getRootView()->findObject(CString(path)));
    ASSERT_NE(v, nullptr) << path;
    const CViewAreaRect& r = v->viewArea->totalRect;
    click(r.x + r.width / 2, r.y + r.height / 2, CMouseButton::left, static_cast<CHeadlessWindow*>(w->nativeWindow));
  }
  // The list of the popup opener opened, and the popup's window; null
  // (with a failure) when none is open.
  CTextView* popupList(CView* opener, CWindowRenderer** popupWindow = nullptr) {
    EXPECT_NE(opener->localPopupName, nullptr) << "the list pops up";
    auto* popup =
        opener->localPopupName ? editor.find<CWindowRenderer>(text(*opener->localPopupName).c_str()) : nullptr;
    EXPECT_NE(popup, nullptr);
    if (popupWindow) *popupWindow = popup;
    auto* list = popup ? dynamic_cast<CTextView*>(popup->getRootView()->findObject(CString(".list"))) : nullptr;
    EXPECT_NE(list, nullptr);
    return list;
  }
  std::vector<uint8_t> pixels() { return windowPixels(window); }
  // The window drawn afresh: no sector starts from a cache.
  std::vector<uint8_t> fullRedraw() { return fullRedrawPixels(window); }
  // The first and last framebuffer rows where two frames differ; "" when
  // they are equal.
  std::string differingRows(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return "other sizes";
    const size_t row = size_t(native->framebuffer().width()) * 4;
    size_t first = a.size(), last = 0;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) {
        first = std::min(first, i / row);
        last = i / row;
      }
    return first > last ? "" : std::to_string(first) + "-" + std::to_string(last);
  }
  void expectCleanConsole() {
    for (const std::string& line : console.lines()) {
      EXPECT_EQ(line.find("not found"), std::string::npos) << line;
      EXPECT_EQ(line.find("rror"), std::string::npos) << line;
    }
  }

  ConsoleCapture console; // before anything loads
  ProductSharedData shared;
  // A 7.1 track: eight strips.
  HeadlessEditor editor{"UserInterface.xml", withGlobalStore(shared), nullptr, 8};
  CWindowRenderer* window = nullptr;
  CView* main = nullptr;
  CHeadlessWindow* native = nullptr;
  CParamInterfaceClientConnectorUni* connector = nullptr;
  CAudioInterfaceClient* client = nullptr;
};

// A bank list item: the banks, each a name and its presets' stored names;
// presets without entries, so that loading one gives every parameter its
// default and names the program.
inline CByteBuffer bankListItem(const std::vector<std::pair<std::string, std::vector<std::string>>>& banks) {
  CArray<CAudioPresetBank*> list;
  for (const auto& [name, presets] : banks) {
    auto* bank = new CAudioPresetBank();
    bank->name = CString(name.c_str());
    for (const std::string& preset : presets) appendNewPreset(bank->presets)->name = CString(preset.c_str());
    list.add(bank);
  }
  CWriteSeqBuffer out;
  EXPECT_EQ(takeAllLines(CAudioPresetBank::saveList(out, list)), "");
  for (CAudioPresetBank* bank : list) delete bank;
  CByteBuffer bytes;
  out.takeData(bytes);
  return bytes;
}

// The shared banks of the local store: `banks` banks "Bank <i>" of `presets`
// presets "B<i> P<j>" each (numbers from 1).
inline void storeSharedBanks(ProductSharedData& shared, int32_t banks, int32_t presets) {
  std::vector<std::pair<std::string, std::vector<std::string>>> list;
  for (int32_t b = 1; b <= banks; ++b) {
    list.push_back({"Bank " + std::to_string(b), {}});
    for (int32_t p = 1; p <= presets; ++p)
      list.back().second.push_back("5l8l:B" + std::to_string(b) + " P" + std::to_string(p));
  }
  EXPECT_EQ(
      takeAllLines(shared.folders().local().store(CString("shared-banks"), bankListItem(list), nullptr, kAppDataList)),
      "");
}

// The middle of the first line of paragraph i of a list in its window's
// points; whether the list shows it.
inline bool paragraphPoint(CTextView* list, int32_t i, double& x, double& y) {
  const CViewAreaRect& total = list->viewArea->totalRect;
  const CViewAreaRect& clip = list->viewArea->clipRect;
  CTextWrapper& model = *list->textModel;
  model.updateLayout();
  const CTextLine* line = nullptr;
  for (auto* n = model.lineMap.first(); n && !line; n = model.lineMap.next(n))
    if (int32_t(n->value->paragraph) == i) line = n->value;
  if (!line) return false;
  x = clip.x + clip.width / 2;
  y = total.y + line->y + line->height / 2;
  return y > clip.y && y < clip.y + clip.height;
}

} // namespace zel::test
