#pragma once
// A small view class over CViewBase for the view-layer tests (header-only,
// so that the fuzz targets can use it too): it records what the layers ask
// of CView (invalidateSectors, updateHover), reads the view clock from the
// installed main loop and sets up its colour table as CView does
// (CViewColors::setUpForView): a root view needs "ui.palette".
//
// Tags: "test:view" and "test:window-shared-data" (an empty
// CWindowSharedData for "ui.window-shared-data").

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Core/CCreatorTable.h"
#include "Other/CDynamicPalette.h"
#include "Platform/CMainLoop.h"
#include "UI/CViewBase.h"
#include "UI/CViewColors.h"
#include "UI/CWindowSharedData.h"

namespace zel::test {

class TestView : public CViewBase {
public:
  static CObject* create() { return createObject<TestView>(); }
  static void registerHandlers(CClassTable& table) {
    CViewBaseCtlEvents::registerHandlers(table);
    ZEL_ATTR_HANDLER(table, "color", TestView, attrColor);
    ZEL_EVENT_HANDLER(table, "dynamic-palette-updated", TestView, onPaletteUpdated);
    ZEL_EVENT_HANDLER(table, "test-count", TestView, onCount);
    ZEL_EVENT_HANDLER_ARGS(table, "test-record", TestView, onRecord);
    ZEL_EVENT_HANDLER(table, "focus-lost", TestView, onFocusLost);
    ZEL_EVENT_HANDLER_ARGS(table, "test-release", TestView, onRelease);
  }

  [[nodiscard]] CError* init() override {
    if (CError* e = CViewBase::init()) return ZEL_PASS_ERROR(e, getFullName());
    if (CError* e = CViewColors::setUpForView(this, colors, sharedColors)) return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  }

  void invalidateSectors(const CViewAreaRect& rect, CViewBasePlacement* view) override {
    sectorCalls.push_back(view->getShortName().narrowCopy().getText() + std::string(" ") + std::to_string(rect.x) + " " +
                          std::to_string(rect.y) + " " + std::to_string(rect.width) + " " + std::to_string(rect.height));
  }
  [[nodiscard]] CError* updateHover() override {
    ++hoverUpdates;
    return nullptr;
  }
  [[nodiscard]] CError* updateDisabledState() override {
    ++disabledUpdates;
    return CViewBase::updateDisabledState();
  }
  double getTime() override {
    return std::chrono::duration<double>(CMainLoop::get().now().time_since_epoch()).count();
  }
  CViewColors* getViewColors() override { return colors.get(); }

  [[nodiscard]] CError* attrColor(CAttrValue& value) {
    if (colors && !sharedColors) colors->setBaseName(value.getString());
    return nullptr;
  }
  [[nodiscard]] CError* onPaletteUpdated() {
    if (colors) colors->markDirty();
    return nullptr;
  }

  [[nodiscard]] CError* onCount() {
    ++counted;
    return nullptr;
  }
  // Keeps the arguments as "key=text" joined by ';' in key order.
  [[nodiscard]] CError* onRecord(CAttrMap& args) {
    std::string line;
    for (auto* node = args.first(); node; node = args.next(node)) {
      if (!line.empty()) line += ";";
      line += std::string(node->key.narrowCopy().getText()) + "=" + node->value.getString().narrowCopy().getText();
    }
    recorded.push_back(line);
    return nullptr;
  }
  // Releases the object named by the argument "path".
  [[nodiscard]] CError* onRelease(CAttrMap& args) {
    auto* node = args.find(CString("path"));
    if (CObject* o = node ? findObject(node->value.getString()) : nullptr) o->release();
    return nullptr;
  }
  [[nodiscard]] CError* onFocusLost() {
    ++focusLost;
    return nullptr;
  }

  std::vector<std::string> sectorCalls;
  std::vector<std::string> recorded;
  int counted = 0;
  int focusLost = 0;
  int hoverUpdates = 0;
  int disabledUpdates = 0;
  std::shared_ptr<CViewColors> colors;
  bool sharedColors = false;

protected:
  ~TestView() override = default;
};

class TestWindowSharedData : public CWindowSharedData {
public:
  static CObject* create() { return createObject<TestWindowSharedData>(); }
  static void registerHandlers(CClassTable& table) { CObject::registerHandlers(table); }

protected:
  ~TestWindowSharedData() override = default;
};

inline const CCreatorRecord g_testViewCreatorTable[] = {
    {"test:view", &TestView::create, &TestView::registerHandlers},
    {"test:window-shared-data", &TestWindowSharedData::create, &TestWindowSharedData::registerHandlers},
    {"", nullptr, nullptr},
};

} // namespace zel::test
