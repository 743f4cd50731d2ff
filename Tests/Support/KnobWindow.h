#pragma once
// The bed of the drag and input-device state tests: a 400 x 300 headless
// main window at (0, 100) on the screen with the view "knob" (20, 10, 40,
// 40).

#include <gtest/gtest.h>

#include <string>

#include "Support/HeadlessEditor.h"
#include "Support/ObjectTree.h"
#include "UI/CHIDInfo.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace zel::test {

class KnobWindowTest : public testing::Test {
protected:
  void SetUp() override {
    root = editor.addView("main", nullptr, 0, 0, 400, 300);
    root->viewArea->totalRect = root->viewArea->clipRect;
    setText(root, "window-alignment", "center");
    knob = editor.addView("knob", root, 20, 10, 40, 40);
    knob->viewArea->totalRect = knob->viewArea->clipRect;
    std::string error;
    window = editor.openWindow(root, error, {{"is-main-window", "true"}});
    ASSERT_EQ(error, "");
    window->nativeWindow->setFrame({0, 100, 400, 300});
    ASSERT_EQ(takeAllLines(window->updateActualPosition(true)), "");
  }

  CHIDInfo& hid() { return editor.shared()->hidInfo; }

  HeadlessEditor editor;
  EditorView* root = nullptr;
  EditorView* knob = nullptr;
  CWindowRenderer* window = nullptr;
};

} // namespace zel::test
