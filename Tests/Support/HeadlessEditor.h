#pragma once
// The editor's test bed: a manual main loop and the headless window system
// installed while it lives, the editor's creators registered, and the test
// user interface "EditorFixture.xml" loaded into a fresh root, which owns
// the editor's event bridge (bridged calls run as the loop advances) ("ui" with the
// shared window data, its closer, the global settings and the templates of
// timer groups and interval timers). Tests add views and windows to it.
//
// Tags of the test classes: "test:editor-view" (a view that records the
// focus and hover events it gets), "test:editor-window" (a window object)
// "test:editor-closer" and "test:editor-opener" (a window closer and opener
// that record their requests).

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/CHeadlessWindow.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "Platform/CRawInput.h"
#include "Support/DataSetLoad.h"
#include "Support/ManualMainLoop.h"
#include "Support/ObjectTree.h"
#include "UI/CView.h"
#include "UI/CWindowCloser.h"
#include "UI/CWindowOpener.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace zel::test {

class ProductWrapper;

// "<short name> <event>" lines, shared by every EditorView.
using EventLog = std::vector<std::string>;

class EditorView : public CView {
public:
  static CObject* create() { return createObject<EditorView>(); }

  // Where the events go; null: nowhere.
  EventLog* log = nullptr;
  // The event whose handler fails, and what runs inside a handler.
  std::string failOn;
  std::function<void(const std::string& event)> during;

  [[nodiscard]] CError* record(const char* event);
  [[nodiscard]] CError* onBlur() override { return record("blur"); }
  [[nodiscard]] CError* onFocus(CAttrMap& args) override {
    return record(args.find(CString("is-tab"))->value.getInt() ? "focus tab" : "focus");
  }
  [[nodiscard]] CError* onMouseEnter() override { return record("mouse-enter"); }
  [[nodiscard]] CError* onMouseExit() override { return record("mouse-exit"); }
  [[nodiscard]] CError* onMouseEnterTop() override { return record("mouse-enter-top"); }
  [[nodiscard]] CError* onMouseExitTop() override { return record("mouse-exit-top"); }
  [[nodiscard]] CError* onMouseTopExit() override { return record("mouse-top-exit"); }
  // Input from the routing: "<event>", with a detail for keys ("key-press
  // 97"), wheel steps ("mouse-wheel -1"), extra buttons
  // ("mouse-xbutton-press 2") and drops ("drop-files 2"); the arguments of
  // the last one are kept as text.
  std::map<std::string, std::string> lastArgs;
  [[nodiscard]] CError* recordInput(const char* event, CAttrMap* args, const char* detail = nullptr);
  [[nodiscard]] CError* onKeyPress(CAttrMap& args) override { return recordInput("key-press", &args, "keycode"); }
  [[nodiscard]] CError* onKeyRelease(CAttrMap& args) override { return recordInput("key-release", &args, "keycode"); }
  [[nodiscard]] CError* onMouseCancel() override { return recordInput("mouse-cancel", nullptr); }
  [[nodiscard]] CError* onMouseCancelR() override { return recordInput("mouse-cancel-r", nullptr); }
  [[nodiscard]] CError* onMouseMove(CAttrMap& args) override { return recordInput("mouse-move", &args); }
  [[nodiscard]] CError* onMousePress(CAttrMap& args) override { return recordInput("mouse-press", &args); }
  [[nodiscard]] CError* onMousePressR(CAttrMap& args) override { return recordInput("mouse-press-r", &args); }
  [[nodiscard]] CError* onMouseRelease(CAttrMap& args) override { return recordInput("mouse-release", &args); }
  [[nodiscard]] CError* onMouseReleaseR(CAttrMap& args) override { return recordInput("mouse-release-r", &args); }
  [[nodiscard]] CError* onMouseWheel(CAttrMap& args) override { return recordInput("mouse-wheel", &args, "delta"); }
  [[nodiscard]] CError* onMouseXbuttonPress(CAttrMap& args) override { return recordInput("mouse-xbutton-press", &args, "xbutton"); }
  [[nodiscard]] CError* onMouseXbuttonRelease(CAttrMap& args) override {
    return recordInput("mouse-xbutton-release", &args, "xbutton");
  }
  [[nodiscard]] CError* onDropFiles(CAttrMap& args) override { return recordInput("drop-files", &args, "count"); }

protected:
  ~EditorView() override = default;
};

class EditorCloser : public CWindowCloser {
public:
  static CObject* create() { return createObject<EditorCloser>(); }
  int32_t newQueue(const CString& initiator) override;
  void addWindow(int32_t queue, const CString& rootView) override;
  [[nodiscard]] CError* startQueue(int32_t queue) override;

  // "new <initiator>", "add <root view>", "start" lines.
  std::vector<std::string> calls;

protected:
  ~EditorCloser() override = default;
};

class EditorOpener : public CWindowOpener {
public:
  static CObject* create() { return createObject<EditorOpener>(); }
  [[nodiscard]] CError* queueOpenRequest(const CString& parentPath, const CString& windowTag, const CString& objectName,
                           CAttrMap* attributes, const CString& waitForPath, bool showError) override;

  // "<parent> <tag> <name> <wait-for> <show-error>" lines.
  std::vector<std::string> requests;
  // Each request's attributes as text, by name.
  std::vector<std::map<std::string, std::string>> attributes;

protected:
  ~EditorOpener() override = default;
};

// A pointer input at a point of a window's content: one click, the buttons
// held.
CRawInput pointerInput(CRawInputKind kind, double x, double y, CMouseButton button, bool down, uint32_t held);

// Raises "paint" on an open window for the whole of its content, as the
// window system asks for a frame.
[[nodiscard]] CError* paintWholeWindow(CWindowRenderer* window);

class HeadlessEditor {
public:
  HeadlessEditor();
  // The data set instead of the fixture (the product's "UserInterface.xml"
  // with "shared::" paths), sharedRoot the shared root meanwhile (null:
  // the editor's own root). With a shared root (the product's shared data)
  // the editor talks to an instance of the product, started for it, as in a
  // host. The creators of the event bridge are registered too. Loading
  // errors are left in loadError. desktop: the window system
  // installed meanwhile instead of the headless one (the X11 tests).
  // channels: the instance's inputs and outputs.
  HeadlessEditor(const char* dataSet, CObject* sharedRoot, CWindowSystem* desktop = nullptr, int32_t channels = 2);
  ~HeadlessEditor();
  HeadlessEditor(const HeadlessEditor&) = delete;
  HeadlessEditor& operator=(const HeadlessEditor&) = delete;

  CObject* root() const { return m_root.get(); }
  CWindowSharedData* shared() const;
  CHeadlessWindowSystem& windows() { return m_windows; }
  ManualMainLoop& loop() { return m_loop; }
  // The product's instance the editor talks to; null without a shared root.
  ProductWrapper* instance() const { return m_instance.get(); }
  template <class T>
  T* find(const char* path) const {
    return dynamic_cast<T*>(m_root->findObject(CString(path)));
  }

  // A view named name under parent (a root view under "ui" when null), made
  // as data makes it, its clip rectangle set to (x, y, w, h).
  EditorView* addView(const char* name, CView* parent, double x = 0, double y = 0, double w = 0, double h = 0);
  // A root view under owner in the object tree (a popup's under a view).
  EditorView* addRootView(const char* name, CObject* owner, double w = 0, double h = 0);
  // A window object under the root view, named by the root's "window", at
  // the screen rectangle.
  CWindowRenderer* addWindow(CView* rootView, const CScreenRect& screenRect = {});
  // A "ui:window-renderer" under the root view with its render, deactivate
  // and position timers, initialised with the attributes (name, value
  // pairs) and opened by "content-ready"; the error text ("" on success)
  // goes to error.
  CWindowRenderer* openWindow(CView* rootView, std::string& error,
                              std::initializer_list<std::pair<const char*, const char*>> attributes = {});
  // The events logged so far, then cleared.
  EventLog takeEvents();
  // One raw input delivered to a window at its position in the content, the
  // pointer moved there first (on the screen and in the shared input state).
  void inject(CHeadlessWindow* window, const CRawInput& in);

  EventLog events;
  std::string loadError;

private:
  EditorView* addIn(const char* name, CObject* owner, CView* parent, double x, double y, double w, double h);

  ManualMainLoop m_loop;
  CHeadlessWindowSystem m_windows;
  CWindowSystem* m_previousWindows;
  // The instance the product's editor finds through "BaseConnectorRootPtr"
  // (this field's address); it outlives the editor's tree.
  std::unique_ptr<ProductWrapper> m_instance;
  CObject* m_instanceRoot = nullptr;
  RootObject m_root;
  SharedRootScope m_sharedRoot{m_root.get()};
};

} // namespace zel::test
