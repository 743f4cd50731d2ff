#include "Support/HeadlessEditor.h"

#include <gtest/gtest.h>

#include "Core/CCreatorTable.h"
#include "Core/CEventRegistry.h"
#include "Support/DataSetLoad.h"
#include "UI/CStdEventBridge.h"
#include "UI/CGlobalSettings.h"
#include "UI/CIntervalTimer.h"
#include "UI/CSectorMap.h"
#include "UI/CUpdateTimer.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/CViewArea.h"
#include "UICreatorTable.h"

namespace zel::test {

namespace {

const CCreatorRecord kEditorCreators[] = {
    {"test:editor-closer", &EditorCloser::create, &CObject::registerHandlers},
    {"test:editor-view", &EditorView::create, &EditorView::registerHandlers},
    {"test:editor-window", &CWindowRenderer::create, &CObject::registerHandlers},
    {"ui:global-settings", &CGlobalSettings::create, &CGlobalSettings::registerHandlers},
    {"ui:interval-timer", &CIntervalTimer::create, &CIntervalTimer::registerHandlers},
    {"ui:update-timer", &CUpdateTimer::create, &CUpdateTimer::registerHandlers},
    {"ui:update-timer-group", &CUpdateTimerGroup::create, &CUpdateTimerGroup::registerHandlers},
    {"ui:window-shared-data", &CWindowSharedData::create, &CObject::registerHandlers},
    {"", nullptr, nullptr},
};

} // namespace

void EditorView::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_EVENT_HANDLER(table, "blur", EditorView, onBlur);
  ZEL_EVENT_HANDLER_ARGS(table, "focus", EditorView, onFocus);
  ZEL_EVENT_HANDLER(table, "mouse-enter", EditorView, onMouseEnter);
  ZEL_EVENT_HANDLER(table, "mouse-enter-top", EditorView, onMouseEnterTop);
  ZEL_EVENT_HANDLER(table, "mouse-exit", EditorView, onMouseExit);
  ZEL_EVENT_HANDLER(table, "mouse-exit-top", EditorView, onMouseExitTop);
  ZEL_EVENT_HANDLER(table, "mouse-top-exit", EditorView, onMouseTopExit);
}

CError* EditorView::record(const char* event) {
  if (log) log->push_back(text(getShortName()) + " " + event);
  if (during) during(event);
  if (failOn == event) return ZEL_ERROR(nullptr, getFullName(), "@zelstr_EditorView_record_Fail Failed on %1.", CString(event));
  return nullptr;
}

int32_t EditorCloser::newQueue(const CString& initiator) {
  calls.push_back("new " + text(initiator));
  return 7;
}

void EditorCloser::addWindow(int32_t queue, const CString& rootView) {
  calls.push_back("add " + std::to_string(queue) + " " + text(rootView));
}

CError* EditorCloser::startQueue(int32_t queue) {
  calls.push_back("start " + std::to_string(queue));
  return nullptr;
}

HeadlessEditor::HeadlessEditor()
    : m_previousWindows(CWindowSystem::install(&m_windows)), m_root(new CEventRegistry(), &CStdEventBridge::create) {
  ensureCoreCreators();
  registerOnce(kEditorCreators);
  registerOnce(g_uiCreatorTable);
  ensureResourceMap();
  EXPECT_EQ(takeAllLines(m_root->loadXMLData(CString("EditorFixture.xml"), 1)), "");
}

HeadlessEditor::~HeadlessEditor() {
  m_root.get()->release();
  m_root.forget();
  CWindowSystem::install(m_previousWindows);
}

CWindowSharedData* HeadlessEditor::shared() const { return find<CWindowSharedData>("ui.window-shared-data"); }

EditorView* HeadlessEditor::addView(const char* name, CView* parent, double x, double y, double w, double h) {
  return addIn(name, parent ? static_cast<CObject*>(parent) : m_root->findObject(CString("ui")), parent, x, y, w, h);
}

EditorView* HeadlessEditor::addRootView(const char* name, CObject* owner, double w, double h) {
  return addIn(name, owner, nullptr, 0, 0, w, h);
}

EditorView* HeadlessEditor::addIn(const char* name, CObject* owner, CView* parent, double x, double y, double w,
                                  double h) {
  EditorView* view = static_cast<EditorView*>(m_root.add(name, owner, "test:editor-view"));
  view->parentCView = parent;
  view->rootCView = parent ? parent->rootCView : view;
  view->viewArea = new CViewArea(nullptr, parent ? parent->viewArea : nullptr, false);
  view->viewArea->clipRect = {x, y, w, h};
  view->sharedData = shared();
  view->log = &events;
  if (!parent) view->sectorMap = new CSectorMap();
  return view;
}

CWindowRenderer* HeadlessEditor::addWindow(CView* rootView, const CScreenRect& screenRect) {
  auto* window = static_cast<CWindowRenderer*>(m_root.add("window-renderer", rootView, "test:editor-window"));
  setText(rootView, "window", ".window-renderer");
  window->screenRect = screenRect;
  return window;
}

EventLog HeadlessEditor::takeEvents() {
  EventLog taken;
  taken.swap(events);
  return taken;
}

} // namespace zel::test
