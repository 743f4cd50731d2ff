// CWindowRenderer's position memory: "winpos-" string items in the global or
// local application data store. A top window keeps its screen position in
// points; a window that belongs to another keeps its offset from that
// window in unscaled units, so it comes back beside it at any scale.
//
// Ids come from the data and stored texts from disk: an item name the store
// refuses stores and reads nothing (logged once a window), and a stored part
// that is no 64-bit integer or lies beyond a million points is ignored.

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "Core/CAppData.h"
#include "Core/CConsole.h"
#include "Core/RoundSaturated.h"
#include "Platform/CWindowSystem.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"

namespace zel {

namespace {

constexpr double kMaxStoredPoints = 1000000.0;

void logLine(CObject* object, const char* text) {
  const CString& name = object->getFullName();
  if (name.isEmpty())
    consoleWriteFormat(g_emptyString, "%s", text);
  else
    consoleWriteFormat(g_emptyString, "%s // %s", text, name.narrowCopy().getText());
}

// A stored part: a 64-bit integer within a million points; false otherwise.
bool readPart(const std::string& part, double& out) {
  int64_t v = 0;
  const char* end = part.data() + part.size();
  const auto [at, ec] = std::from_chars(part.data(), end, v);
  if (ec != std::errc() || at != end || part.empty()) return false;
  if (std::fabs(double(v)) > kMaxStoredPoints) return false;
  out = double(v);
  return true;
}

const CViewAreaScale* scaleOf(CWindowRenderer* window) {
  CView* root = window->getRootView();
  return root && root->viewArea ? root->viewArea->scale : nullptr;
}

} // namespace

// The item name, or false when the store would refuse it (logged once).
static bool positionItemName(CWindowRenderer& window, CWindowRenderer* parent, CString& name, bool& logged) {
  name = CString("winpos-");
  if (parent && parent->getRootView()) name += parent->getRootView()->getAttrString("window-position-id") + "-";
  name += window.getRootView()->getAttrString("window-position-id");
  if (CAppData::isValidItemName(name)) return true;
  if (!logged) {
    logged = true;
    logLine(&window, "Window position ID is not a valid item name; the position is not kept.");
  }
  return false;
}

void CWindowRenderer::storeWindowPosition() {
  if (!isPositionStored || !mouseSeen || !getRootView()) return;
  CWindowRenderer* parent = getParentWindow();
  CString name;
  if (!positionItemName(*this, parent, name, positionIdLogged)) return;
  dropError(updateActualPosition(true));
  CScreenPoint pos = actualPos;
  if (parent) {
    dropError(parent->updateActualPosition(true));
    const CViewAreaScale* scale = scaleOf(parent);
    const double k = scale && scale->uiScale != 0 ? scale->pixelRatio / scale->uiScale : 1.0;
    pos = {(pos.x - parent->actualPos.x) * k, (pos.y - parent->actualPos.y) * k};
  }
  const CString text = CString::fromInt64(roundSaturated<int64_t>(pos.x)) + " " +
                       CString::fromInt64(roundSaturated<int64_t>(pos.y));
  CAppData* store = isPositionStoredGlobally ? g_appDataGlobal : g_appDataLocal;
  if (store) dropError(store->writeString(name, text, this));
}

CError* CWindowRenderer::restoreWindowPosition() {
  if (!isPositionStored || !rootView || !rootView->getAttrBool("is-window-position-storing-enabled")) return nullptr;
  CWindowRenderer* parent = getParentWindow();
  if (parent && (!parent->getRootView() || parent->getRootView()->getAttrString("window-position-id").isEmpty())) {
    logLine(this, "Parent window position ID is empty.");
    return nullptr;
  }
  if (rootView->getAttrString("window-position-id").isEmpty())
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CWindowRenderer_restoreWindowPosition_NoWinPosId Window position ID is empty.");
  CString name;
  if (!positionItemName(*this, parent, name, positionIdLogged)) return nullptr;
  CAppData* store = isPositionStoredGlobally ? g_appDataGlobal : g_appDataLocal;
  if (!store) return nullptr;
  const std::string text = store->readString(name, CString()).narrowCopy().getText();
  if (text.empty()) return nullptr;
  CScreenRect screen;
  if (parent) {
    dropError(parent->updateActualPosition(true));
    if (!CWindowSystem::get().visibleFrameAt(parent->actualPos, screen)) return nullptr;
  }
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t blank = text.find(' ', start);
    parts.push_back(text.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  if (parts.size() != 2) return nullptr;
  CScreenPoint pos{};
  const bool hasX = readPart(parts[0], pos.x), hasY = readPart(parts[1], pos.y);
  if (parent) {
    const CViewAreaScale* scale = scaleOf(parent);
    const double k = scale ? scale->invPixelRatio * scale->uiScale : 1.0;
    pos = {pos.x * k + parent->actualPos.x, pos.y * k + parent->actualPos.y};
  }
  // A part that cannot be trusted leaves that axis where the window is.
  if (!hasX) pos.x = requestedPos.x;
  if (!hasY) pos.y = requestedPos.y;
  if (!parent && !CWindowSystem::get().visibleFrameAt(pos, screen)) return nullptr;
  double w = 0, h = 0;
  getClientSize(w, h);
  const double x = std::max(screen.x, std::min(pos.x, screen.x + screen.w - w));
  const double y = std::max(screen.y, std::min(pos.y, screen.y + screen.h - h));
  if (CError* e = setAttrInt(CString("x"), roundSaturated<int32_t>(x), 1)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = setAttrInt(CString("y"), roundSaturated<int32_t>(y), 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
