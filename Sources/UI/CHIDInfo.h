#pragma once
// The input-device state of one editor, kept by its window shared data: the
// pointer in screen points (origin at the top left of the main screen), the
// buttons and modifier keys as the last routed input reported them, and the
// handlers that hear of the program's pointer moves (registered drags, each
// once, not owned). Every routed input event refreshes it before it is
// routed, so hit tests and view coordinates use the event's own position.
//
// "is-alt" is the Alt key, "is-ctrl" the Control key (the shortcut key on
// this platform).
//
// [main thread] Everything; nothing locks.

#include <vector>

#include "Core/CAttrValue.h"
#include "Platform/CRawInput.h"

namespace zel {

class CHIDInfoUpdateHandler;

class CHIDInfo {
public:
  // "x" and "y" (0.0 when absent) become the pointer; unless positionOnly,
  // "is-button-l" and "is-button-r" the buttons, and the modifiers follow.
  // The event position becomes the pointer.
  void updateFromEvent(CAttrMap& args, bool positionOnly);
  // "is-alt", "is-ctrl", "is-shift" (false when absent).
  void updateModifiers(CAttrMap& args);
  // From the window system now: the pointer when readPosition, the buttons
  // and modifiers always; the event position follows the pointer when both
  // flags are set.
  void readSystemState(bool readPosition, bool copyPosition);

  // Appends the handler unless it is listed.
  void addHandler(CHIDInfoUpdateHandler* handler);
  // Removes the handler's entry; the later ones move down.
  void removeHandler(CHIDInfoUpdateHandler* handler);
  // The program moved the pointer to p: pointer and event position become p
  // and every handler is told, in list order.
  void programMove(const CScreenPoint& p);

  bool altDown = false;
  bool ctrlDown = false;
  bool leftDown = false;
  bool rightDown = false;
  bool shiftDown = false;
  CScreenPoint mouse;
  CScreenPoint event;
  std::vector<CHIDInfoUpdateHandler*> handlers;
};

} // namespace zel
