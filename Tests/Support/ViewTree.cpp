/*
 * Turns a piece of data-set text into a live view tree and lets a test drive it. The constructor
 * registers the creator tables, which a load needs to make the elements by tag; load then wraps
 * the body in an event bridge called "ui", under which the lookups search. Layout, rendering and
 * time are separate steps that the test runs itself, and errors come back as text for it to
 * compare.
 */
#include "Support/ViewTree.h"

#include <gtest/gtest.h>

#include "Core/CEventRegistry.h"
#include "OtherCreatorTable.h"
#include "UI/CStdEventBridge.h"
#include "UICreatorTable.h"

namespace zel::test {

ViewTree::ViewTree() : root(new CEventRegistry()), m_shared(root.get()) {
  registerOnce(g_otherCreatorTable);
  registerOnce(g_uiEventBridgeCreatorTable);
  registerOnce(g_uiCreatorTable);
  registerOnce(g_testViewCreatorTable);
}

std::string ViewTree::load(const std::string& body) {
  // Root views need a palette: an empty one unless the body brings its own.
  const bool ownPalette = body.find("<ui:dynamic-palette name=\"palette\"") != std::string::npos;
  const std::string xml = "<data-set><ui:ui-event-bridge name=\"ui\">"
                          "<test:window-shared-data name=\"window-shared-data\"/>"
                          "<core:object name=\"window\"/>" +
                          std::string(ownPalette ? "" : "<ui:dynamic-palette name=\"palette\"/>") + body +
                          "</ui:ui-event-bridge></data-set>";
  return takeAllLines(loadBytes(root.get(), compileText(xml), true));
}

CObject* ViewTree::object(const char* path) { return root->findObject(CString((std::string("ui.") + path).c_str())); }

TestView* ViewTree::view(const char* path) {
  TestView* v = dynamic_cast<TestView*>(object(path));
  EXPECT_NE(v, nullptr) << path;
  return v;
}

// A missing root view fails the test inside view and gives "no root" here, so it can't pass for
// the empty text of a layout without errors.
std::string ViewTree::update(const char* rootPath) {
  TestView* v = view(rootPath);
  if (!v) return "no root";
  return takeMessage(v->viewArea->update());
}

void ViewTree::render() {
  CObject* window = object("window");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(takeAllLines(window->sendEvent(CString("render"))), "");
}

// The cast cuts off any part of a second finer than the loop's own tick.
void ViewTree::advance(double seconds) {
  loop.advance(std::chrono::duration_cast<CMainLoop::Duration>(std::chrono::duration<double>(seconds)));
}

std::string attr(CObject* object, const char* name) {
  auto* node = object->getAttributes().find(CString(name));
  return node ? text(node->value.getString()) : "<absent>";
}

std::string setAttr(CObject* object, const char* name, const char* value) {
  return takeMessage(object->setAttribute(CString(name), CString(value), 1));
}

} // namespace zel::test
