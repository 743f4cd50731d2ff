#include "Support/HeadlessEditor.h"

#include <gtest/gtest.h>

#include "Core/CCreatorTable.h"
#include "Core/CEventRegistry.h"
#include "OtherCreatorTable.h"
#include "Support/DataSetLoad.h"
#include "Support/ProductWrapper.h"
#include "UI/CStdEventBridge.h"
#include "UICreatorTable.h"
#include "UI/CIntervalTimer.h"
#include "UI/CSectorMap.h"
#include "UI/CUpdateTimer.h"
#include "UI/CViewArea.h"

namespace zel::test {

namespace {

const CCreatorRecord kEditorCreators[] = {
    {"test:editor-closer", &EditorCloser::create, &CObject::registerHandlers},
    {"test:editor-opener", &EditorOpener::create, &CObject::registerHandlers},
    {"test:editor-view", &EditorView::create, &CView::registerHandlers},
    {"test:editor-window", &CWindowRenderer::create, &CObject::registerHandlers},
    {"", nullptr, nullptr},
};

} // namespace

CError* EditorView::record(const char* event) {
  if (log) log->push_back(text(getShortName()) + " " + event);
  if (during) during(event);
  if (failOn == event) return ZEL_ERROR(nullptr, getFullName(), "@zelstr_EditorView_record_Fail Failed on %1.", CString(event));
  return nullptr;
}

CError* EditorView::recordInput(const char* event, CAttrMap* args, const char* detail) {
  lastArgs.clear();
  std::string line = event;
  if (args)
    for (auto* node = args->first(); node; node = args->next(node)) {
      lastArgs[text(node->key)] = text(node->value.getString());
      if (detail && node->key.equals(detail)) line += " " + text(node->value.getString());
    }
  return record(line.c_str());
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

CError* EditorOpener::queueOpenRequest(const CString& parentPath, const CString& windowTag, const CString& objectName,
                                       CAttrMap* args, const CString& waitForPath, bool showError) {
  auto& copy = attributes.emplace_back();
  if (args)
    for (auto* node = args->first(); node; node = args->next(node))
      copy[text(node->key)] = text(node->value.getString());
  requests.push_back(text(parentPath) + " " + text(windowTag) + " " + text(objectName) + " " + text(waitForPath) + " " +
                     (showError ? "1" : "0"));
  return nullptr;
}

CError* paintWholeWindow(CWindowRenderer* window) {
  const CScreenRect r = window->nativeWindow->contentRectOnScreen();
  CAttrMap args;
  args.findOrInsert(CString("x"))->value.setDouble(0);
  args.findOrInsert(CString("y"))->value.setDouble(0);
  args.findOrInsert(CString("width"))->value.setDouble(r.w);
  args.findOrInsert(CString("height"))->value.setDouble(r.h);
  return window->runEvent(CString("paint"), args);
}

HeadlessEditor::HeadlessEditor() : HeadlessEditor("EditorFixture.xml", nullptr) {
  EXPECT_EQ(loadError, "");
}

HeadlessEditor::HeadlessEditor(const char* dataSet, CObject* sharedRoot, CWindowSystem* desktop, int32_t channels)
    : m_previousWindows(CWindowSystem::install(desktop ? desktop : &m_windows)), m_root(new CEventRegistry(), &CStdEventBridge::create),
      m_sharedRoot(sharedRoot ? sharedRoot : m_root.get()) {
  ensureCoreCreators();
  registerOnce(g_uiCreatorTable);
  registerOnce(g_otherCreatorTable);
  registerOnce(g_uiEventBridgeCreatorTable);
  registerOnce(kEditorCreators);
  ensureResourceMap();
  if (sharedRoot) {
    m_instance = std::make_unique<ProductWrapper>();
    EXPECT_EQ(m_instance->start(channels, 48000.0), "");
    m_instanceRoot = m_instance->getInstanceRoot();
    EXPECT_EQ(m_root->setAttrPointer(CString("BaseConnectorRootPtr"), &m_instanceRoot, 1), nullptr);
  }
  loadError = takeAllLines(m_root->loadXMLData(CString(dataSet), 1));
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
  CAttrMap pending;
  if (!parent) pending.findOrInsert(CString("is-root-view"))->value.setFromText("true");
  EditorView* view = nullptr;
  EXPECT_EQ(takeAllLines(owner->createChild(&view, CString("test:editor-view"), CString(name), false, &pending)), "");
  view->viewArea->clipRect = {x, y, w, h};
  view->log = &events;
  return view;
}

CWindowRenderer* HeadlessEditor::addWindow(CView* rootView, const CScreenRect& screenRect) {
  auto* window = static_cast<CWindowRenderer*>(m_root.add("window-renderer", rootView, "test:editor-window"));
  setText(rootView, "window", (text(rootView->getFullName()) + ".window-renderer").c_str());
  window->screenRect = screenRect;
  return window;
}

CWindowRenderer* HeadlessEditor::openWindow(CView* rootView, std::string& error,
                                            std::initializer_list<std::pair<const char*, const char*>> attributes) {
  CObject* child = nullptr;
  error = takeAllLines(rootView->addChild(&child, CString("ui:window-renderer"), CString("window-renderer"), 0));
  auto* window = dynamic_cast<CWindowRenderer*>(child);
  if (!window) return nullptr;
  for (const auto& [name, value] : attributes) setText(window, name, value);
  CError* e = window->init();
  if (!e) e = window->initAttributes();
  CAttrMap fps;
  fps.findOrInsert(CString("fps"))->value.setInt(40);
  CUpdateTimer* timer = nullptr;
  CIntervalTimer* interval = nullptr;
  if (!e) e = window->createChild(&timer, CString("ui:update-timer"), CString("render-timer"), false, nullptr, &fps);
  if (!e) e = window->createChild(&timer, CString("ui:update-timer"), CString("deactivate-timer"), false, nullptr, &fps);
  if (!e)
    e = window->createChild(&interval, CString("ui:interval-timer"), CString("update-actual-pos-timer"), false, nullptr);
  if (!e) e = window->initChilds();
  if (!e) e = window->runEvent(CString("content-ready"));
  error = takeAllLines(e);
  return window;
}

EventLog HeadlessEditor::takeEvents() {
  EventLog taken;
  taken.swap(events);
  return taken;
}

CRawInput pointerInput(CRawInputKind kind, double x, double y, CMouseButton button, bool down, uint32_t held) {
  CRawInput in;
  in.kind = kind;
  in.position = {x, y};
  in.button = button;
  in.down = down;
  in.clicks = 1;
  in.buttonsHeld = held;
  return in;
}

void HeadlessEditor::inject(CHeadlessWindow* window, const CRawInput& in) {
  const CScreenRect frame = window->contentRectOnScreen();
  const CScreenPoint at{frame.x + in.position.x, frame.y + in.position.y};
  shared()->hidInfo.mouse = at;
  m_windows.setPointer(at);
  window->inject(in);
}

} // namespace zel::test
