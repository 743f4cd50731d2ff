// The input-device state read from the window system where no event of the
// editor saw it change: at a window's activation (pointer, buttons and
// modifiers) and at the start of a drag (buttons and modifiers; the drag
// starts where the event that began it was).

#include <gtest/gtest.h>

#include <string>

#include "Platform/CHeadlessWindow.h"
#include "Support/ConsoleCapture.h"
#include "Support/HeadlessEditor.h"
#include "Support/KnobWindow.h"
#include "UI/CDragInfo.h"
#include "UI/CHIDInfo.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"

namespace zel {
namespace {

using test::takeAllLines;

using CHIDInfoTest = test::KnobWindowTest;

// What the window system reports from now on.
void systemState(test::HeadlessEditor& editor, CScreenPoint pointer, uint32_t buttons, bool shift, bool control,
                 bool alt) {
  CDeviceState state;
  state.pointer = pointer;
  state.buttons = buttons;
  state.shift = shift;
  state.control = control;
  state.alt = alt;
  editor.windows().setDeviceState(state);
}

TEST_F(CHIDInfoTest, ActivationReadsTheSystem) {
  systemState(editor, {123, 145}, kButtonRightBit, true, false, true);
  CRawInput activate;
  activate.kind = CRawInputKind::activate;
  static_cast<CHeadlessWindow*>(window->nativeWindow)->inject(activate);
  EXPECT_EQ(hid().mouse.x, 123);
  EXPECT_EQ(hid().mouse.y, 145);
  EXPECT_EQ(hid().event.x, 123);
  EXPECT_EQ(hid().event.y, 145);
  EXPECT_TRUE(hid().shiftDown);
  EXPECT_TRUE(hid().altDown);
  EXPECT_FALSE(hid().ctrlDown);
  EXPECT_TRUE(hid().rightDown);
  EXPECT_FALSE(hid().leftDown);
}

// Shift and Control pressed while the pointer was outside the editor: the
// drag begun by the next press sees them; its start point is the press's.
TEST_F(CHIDInfoTest, DragStartSeesModifiersChangedOutside) {
  hid().mouse = hid().event = {30, 130};
  systemState(editor, {300, 300}, kButtonLeftBit, true, true, false);
  CDragInfo drag;
  ASSERT_EQ(takeAllLines(drag.beginDrag(knob, nullptr, false, false, false)), "");
  EXPECT_TRUE(hid().shiftDown);
  EXPECT_TRUE(hid().ctrlDown);
  EXPECT_TRUE(hid().leftDown);
  EXPECT_EQ(hid().mouse.x, 30);
  EXPECT_EQ(hid().mouse.y, 130);
  EXPECT_EQ(drag.startPoint.x, 30);
  EXPECT_EQ(drag.startPoint.y, 30);
  drag.endDrag();
}

} // namespace
} // namespace zel
