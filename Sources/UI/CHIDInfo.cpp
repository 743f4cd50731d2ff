#include "UI/CHIDInfo.h"

#include <algorithm>

#include "Core/AttrArgs.h"
#include "Platform/CWindowSystem.h"
#include "UI/CHIDInfoUpdateHandler.h"

namespace zel {

namespace {

} // namespace

void CHIDInfo::updateFromEvent(CAttrMap& args, bool positionOnly) {
  mouse = {argDouble(args, "x"), argDouble(args, "y")};
  if (!positionOnly) {
    leftDown = argBool(args, "is-button-l");
    rightDown = argBool(args, "is-button-r");
    updateModifiers(args);
  }
  event = mouse;
}

void CHIDInfo::updateModifiers(CAttrMap& args) {
  altDown = argBool(args, "is-alt");
  ctrlDown = argBool(args, "is-ctrl");
  shiftDown = argBool(args, "is-shift");
}

void CHIDInfo::readSystemState(bool readPosition, bool copyPosition) {
  const CDeviceState state = CWindowSystem::get().deviceState();
  if (readPosition) mouse = state.pointer;
  altDown = state.alt;
  ctrlDown = state.control;
  shiftDown = state.shift;
  leftDown = (state.buttons & kButtonLeftBit) != 0;
  rightDown = (state.buttons & kButtonRightBit) != 0;
  if (readPosition && copyPosition) event = mouse;
}

void CHIDInfo::addHandler(CHIDInfoUpdateHandler* handler) {
  if (handler && std::find(handlers.begin(), handlers.end(), handler) == handlers.end()) handlers.push_back(handler);
}

void CHIDInfo::removeHandler(CHIDInfoUpdateHandler* handler) {
  auto it = std::find(handlers.begin(), handlers.end(), handler);
  if (it != handlers.end()) handlers.erase(it);
}

void CHIDInfo::programMove(const CScreenPoint& p) {
  mouse = event = p;
  // A handler may end its drag and leave the list while it is told.
  const std::vector<CHIDInfoUpdateHandler*> told = handlers;
  for (CHIDInfoUpdateHandler* handler : told)
    if (std::find(handlers.begin(), handlers.end(), handler) != handlers.end()) handler->onHIDInfoUpdate();
}

} // namespace zel
