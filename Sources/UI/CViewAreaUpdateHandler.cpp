#include "UI/CViewAreaUpdateHandler.h"

#include <cmath>
#include <cstdint>

#include "Core/CConsole.h"
#include "UI/CViewAreaGraph.h"

namespace zel {

namespace {

CString twoDecimals(double v) {
  const double hundredths = CViewAreaGraph::roundHalfAway(v * 100);
  // Beyond what an int64 holds (or not a number) the printf form stands in.
  if (!(std::fabs(hundredths) < 9.2e18)) {
    char text[64];
    snprintf(text, sizeof text, "%.2f", v);
    return CString(text);
  }
  return CString::fromFixedPoint(int64_t(hundredths), 2);
}

} // namespace

CString CViewAreaUpdateHandler::rectText(const CViewAreaRect& r) {
  CString text("(");
  text += twoDecimals(r.x);
  text += " ";
  text += twoDecimals(r.y);
  text += "; ";
  text += twoDecimals(r.width);
  text += " x ";
  text += twoDecimals(r.height);
  text += ")";
  return text;
}

CError* CViewAreaUpdateHandler::handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) {
  if (!debug) return nullptr;
  const bool same = CViewAreaGraph::nearlyEqual(clip.x, total.x) && CViewAreaGraph::nearlyEqual(clip.y, total.y) &&
                    CViewAreaGraph::nearlyEqual(clip.width, total.width) &&
                    CViewAreaGraph::nearlyEqual(clip.height, total.height);
  consoleWriteFormat(g_emptyString, "handleViewAreaUpdate \"%s\" Total=%s Clip=%s", name.narrowCopy().getText(),
                     rectText(total).getText(), same ? "no" : rectText(clip).getText());
  return nullptr;
}

} // namespace zel
