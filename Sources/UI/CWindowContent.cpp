#include "UI/CWindowContent.h"

#include <cmath>
#include <mutex>

#include "Core/CTreeMap.h"
#include "Platform/CNativeWindow.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"

namespace zel {

namespace {

std::recursive_mutex g_keyFocusMutex;
CWindowRenderer* g_keyFocusWindow = nullptr;

struct SpecialKeyCode {
  CSpecialKey key;
  int32_t code;
};

const SpecialKeyCode kSpecialKeys[] = {
    {CSpecialKey::backspace, 0xE004}, {CSpecialKey::tab, 0xE005},      {CSpecialKey::enter, 0xE006},
    {CSpecialKey::keypadEnter, 0xE006}, {CSpecialKey::escape, 0xE001}, {CSpecialKey::deleteKey, 0xE003},
    {CSpecialKey::home, 0xE007},      {CSpecialKey::end, 0xE008},      {CSpecialKey::pageUp, 0xE009},
    {CSpecialKey::pageDown, 0xE00A},  {CSpecialKey::left, 0xE00B},     {CSpecialKey::right, 0xE00C},
    {CSpecialKey::up, 0xE00D},        {CSpecialKey::down, 0xE00E},
};

void setInt(CAttrMap& args, const char* name, int32_t value) { args.findOrInsert(CString(name))->value.setInt(value); }

void setDouble(CAttrMap& args, const char* name, double value) {
  args.findOrInsert(CString(name))->value.setDouble(value);
}

// The input's position in screen points.
CScreenPoint screenPosition(CWindowRenderer& window, const CRawInput& input) {
  CScreenPoint p = input.position;
  if (window.nativeWindow) {
    const CScreenRect r = window.nativeWindow->contentRectOnScreen();
    p.x += r.x;
    p.y += r.y;
  }
  return p;
}

bool run(CWindowRenderer& window, const char* name, CAttrMap* args) {
  CError* e = args ? window.runEvent(CString(name), *args) : window.runEvent(CString(name));
  if (!e) return true;
  printError(e);
  delete e;
  return false;
}

bool deliverKey(CWindowRenderer& window, const CRawInput& input) {
  std::lock_guard<std::recursive_mutex> guard(g_keyFocusMutex);
  CWindowRenderer* focus = g_keyFocusWindow;
  // While no window of the editor holds the keyboard, a key that came to a
  // window the editor opened is that window's (Escape in a popup nothing
  // was clicked in); the editor's own window leaves it to the host.
  CView* root = window.getRootView();
  if (!focus && root && dynamic_cast<CView*>(root->getParent())) focus = &window;
  if (!focus) return false;
  if (!input.down) return true;
  const int32_t code = CWindowContent::keyCode(input);
  // A dead key has no text yet: nothing to deliver.
  if (code == 0) return true;
  CAttrMap args;
  setInt(args, "keycode", code);
  setInt(args, "is-alt", input.alt ? 1 : 0);
  setInt(args, "is-ctrl", input.control ? 1 : 0);
  setInt(args, "is-shift", input.shift ? 1 : 0);
  run(*focus, "key-press", &args);
  return true;
}

bool deliverDrop(CWindowRenderer& window, const CRawInput& input) {
  if (!window.getAttrBool("is-drop-files-enabled") || input.paths.empty()) return false;
  CAttrMap args;
  for (size_t i = 0; i < input.paths.size(); ++i) {
    CString path;
    path.fromUTF8(input.paths[i].c_str());
    // A path stays text, whatever it looks like.
    args.findOrInsert(CString::fromInt(int32_t(i)))->value.setRawText(path);
  }
  setInt(args, "count", int32_t(input.paths.size()));
  const CScreenPoint p = screenPosition(window, input);
  setDouble(args, "x", p.x);
  setDouble(args, "y", p.y);
  return run(window, "drop-files", &args);
}

} // namespace

int32_t CWindowContent::keyCode(const CRawInput& input) {
  if (input.special != CSpecialKey::none) {
    for (const SpecialKeyCode& k : kSpecialKeys)
      if (k.key == input.special) return k.code;
    return 0;
  }
  if (input.text.empty()) return 0;
  CString text;
  text.fromUTF8(input.text.c_str());
  return text.getLength() > 0 ? int32_t(text.charAt(0)) : 0;
}

bool CWindowContent::mouseEvent(CWindowRenderer& window, const CRawInput& input, CAttrMap& args, const char*& name) {
  const bool wheel = input.kind == CRawInputKind::wheel;
  const bool move = input.kind == CRawInputKind::move;
  if (wheel && !(std::fabs(input.wheelStep) >= 0.01)) return false;
  if (!wheel && !move && input.button == CMouseButton::none) return false;
  int32_t button = '?';
  if (!wheel && !move) {
    switch (input.button) {
    case CMouseButton::left: button = 'L'; break;
    case CMouseButton::right: button = 'R'; break;
    case CMouseButton::middle: button = 2; break;
    // The side buttons as the window event numbers them: "back" is 3 and
    // "xbutton" 2 (a list steps back), "forward" 4 and "xbutton" 1.
    case CMouseButton::extra1: button = 3; break;
    case CMouseButton::extra2: button = 4; break;
    case CMouseButton::none: break;
    }
    if (button == 'L' && input.down && input.simulatedRight) {
      setInt(args, "is-right-click-simulated", 1);
      button = 'R';
    }
    setInt(args, "button", button);
    setInt(args, "is-button-down", input.down ? 1 : 0);
    setInt(args, "is-double-click", input.clicks > 0 && input.clicks % 2 == 0 ? 1 : 0);
  }
  if (wheel) setInt(args, "delta", input.wheelStep > 0 ? 1 : -1);
  const CScreenPoint p = screenPosition(window, input);
  setDouble(args, "x", p.x);
  setDouble(args, "y", p.y);
  setInt(args, "is-button-l", (input.buttonsHeld & kButtonLeftBit) ? 1 : 0);
  setInt(args, "is-button-r", (input.buttonsHeld & kButtonRightBit) ? 1 : 0);
  setInt(args, "is-alt", input.alt ? 1 : 0);
  setInt(args, "is-ctrl", input.control ? 1 : 0);
  setInt(args, "is-shift", input.shift ? 1 : 0);
  if (button == 4 || button == 3) {
    setInt(args, "xbutton", button == 4 ? 1 : 2);
    name = "mouse-xbutton";
  } else {
    name = wheel ? "mouse-wheel" : move ? "mouse-move" : "mouse-button";
  }
  return true;
}

bool CWindowContent::deliver(CWindowRenderer& window, const CRawInput& input) {
  switch (input.kind) {
  case CRawInputKind::button:
  case CRawInputKind::move:
  case CRawInputKind::wheel: {
    // The host may have taken the keyboard back while a view here kept key
    // focus (a click in the host's own window): a press takes it again.
    if (input.kind == CRawInputKind::button && input.down) retakeKeyFocus(window);
    CAttrMap args;
    const char* name = nullptr;
    if (mouseEvent(window, input, args, name)) run(window, name, &args);
    return true;
  }
  case CRawInputKind::exit:
    run(window, "mouse-exit", nullptr);
    return true;
  case CRawInputKind::key:
    return deliverKey(window, input);
  case CRawInputKind::drop:
    return deliverDrop(window, input);
  default:
    return true;
  }
}

void CWindowContent::setKeyFocusWindow(CWindowRenderer* window) {
  std::lock_guard<std::recursive_mutex> guard(g_keyFocusMutex);
  if (window == g_keyFocusWindow) return;
  g_keyFocusWindow = window;
  if (window && window->nativeWindow) window->nativeWindow->takeKeyFocus();
}

void CWindowContent::releaseKeyFocusWindow(CWindowRenderer* window) {
  std::lock_guard<std::recursive_mutex> guard(g_keyFocusMutex);
  if (!window || window != g_keyFocusWindow) return;
  g_keyFocusWindow = nullptr;
  if (window->nativeWindow) window->nativeWindow->releaseKeyFocus();
}

void CWindowContent::retakeKeyFocus(CWindowRenderer& window) {
  std::lock_guard<std::recursive_mutex> guard(g_keyFocusMutex);
  if (&window == g_keyFocusWindow && window.nativeWindow) window.nativeWindow->takeKeyFocus();
}

CWindowRenderer* CWindowContent::getKeyFocusWindow() {
  std::lock_guard<std::recursive_mutex> guard(g_keyFocusMutex);
  return g_keyFocusWindow;
}

} // namespace zel
