#pragma once
// The input side of a window's content: turns the native window's raw input
// into the named events of its window object, which route them to the views:
// "mouse-button", "mouse-move", "mouse-wheel", "mouse-xbutton", "mouse-exit",
// "key-press" and "drop-files". Positions become screen points (y
// downwards); "is-alt" is Alt, "is-ctrl" Control, "is-shift" Shift. Button
// codes: 'L', 'R', 2 for the middle button; the two extra buttons (3 and 4)
// raise "mouse-xbutton" with "xbutton" 2 and 1. A left press the window
// system marks as a simulated right click turns into 'R' with
// "is-right-click-simulated". Even click counts are double clicks. Special
// keys become the private code points U+E001 to U+E00E, text keys their
// first code point; key releases, and keys without text, raise nothing.
//
// It also keeps the process-wide key-focus window record, shared by every
// editor of the process: key presses are raised on the window it names,
// whichever window the input came to; with none, a key is left to the host.
// A press in the recorded window takes key focus for it again.
//
// [main thread] Everything; the record is guarded by its own recursive
// mutex.

#include "Core/CAttrValue.h"
#include "Platform/CRawInput.h"

namespace zel {

class CWindowRenderer;

class CWindowContent {
public:
  // Raises the event of a mouse, key, exit or drop input on window; errors
  // are printed. False for a key that no window takes and for a drop that
  // the window does not accept or whose handler failed.
  static bool deliver(CWindowRenderer& window, const CRawInput& input);
  // The argument map of a mouse input and the name of its event; false when
  // it raises nothing (a wheel step below 0.01, a button input without a
  // button).
  static bool mouseEvent(CWindowRenderer& window, const CRawInput& input, CAttrMap& args, const char*& name);
  // The code a key press delivers: the special key's, else the first code
  // point of its text; 0 for none.
  static int32_t keyCode(const CRawInput& input);

  // The key-focus window record. Setting the recorded window does nothing;
  // another one replaces it and its native window takes key focus.
  static void setKeyFocusWindow(CWindowRenderer* window);
  // Clears the record when it holds window, whose native window then gives
  // up key focus.
  static void releaseKeyFocusWindow(CWindowRenderer* window);
  // When window is the recorded one, its native window takes key focus
  // again (the host may have taken it meanwhile).
  static void retakeKeyFocus(CWindowRenderer& window);
  static CWindowRenderer* getKeyFocusWindow();
};

} // namespace zel
