#pragma once
// A user-interface tree for the view-layer tests: a root with an event
// registry standing in as the shared root, the framework's, the product's
// other and editor creator tags and the test view tags, a manual main loop
// for the view clock, and data-set text loaded under "ui" (an event bridge
// owner on the test's thread, so that events reach the views) beside the
// "ui.window-shared-data" and the window object "ui.window" that the root
// views name in their "window" attribute.

#include <string>

#include "Core/CObject.h"
#include "Support/DataSetLoad.h"
#include "Support/ManualMainLoop.h"
#include "Support/ObjectTree.h"
#include "Support/TestView.h"

namespace zel::test {

class ViewTree {
public:
  ViewTree();
  ViewTree(const ViewTree&) = delete;
  ViewTree& operator=(const ViewTree&) = delete;

  // Compiles `<data-set><ui:ui-event-bridge name="ui">` + the shared data, the
  // window, an empty palette "ui.palette" unless the body has one + body +
  // the closing tags and loads it into the root; the load's error lines,
  // empty on success.
  std::string load(const std::string& body);
  // The view at a path under "ui" ("main.a"); fails the test when missing.
  TestView* view(const char* path);
  // The object at a path under "ui"; null when missing.
  CObject* object(const char* path);
  // Runs one layout update of the root view "ui.main"; the error text.
  std::string update(const char* rootPath = "main");
  // Sends "render" from the window object, as a frame does.
  void render();
  // Moves the view clock on by seconds.
  void advance(double seconds);

  ManualMainLoop loop;
  RootObject root;

private:
  SharedRootScope m_shared;
};

// The text of an object's own attribute; "<absent>" when it has none.
std::string attr(CObject* object, const char* name);

// Stores text as an attribute at once; the error's first line ("" for none).
std::string setAttr(CObject* object, const char* name, const char* value);

} // namespace zel::test
