#include "Support/AreaTree.h"

#include <algorithm>
#include <cstdio>

namespace zel::test {

CError* AreaTree::Handler::handleViewAreaUpdate(const CViewAreaRect& totalRect, const CViewAreaRect& clipRect) {
  if (CError* e = CViewAreaUpdateHandler::handleViewAreaUpdate(totalRect, clipRect)) return ZEL_PASS_ERROR(e, g_emptyString);
  m_tree.m_reports.push_back(m_id);
  ++reports;
  if (failReports > 0) {
    --failReports;
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_AreaTree_report_Failed Report of %1 failed.", CString(m_id.c_str()));
  }
  total = totalRect;
  clip = clipRect;
  return nullptr;
}

CError* AreaTree::Handler::remeasure() {
  ++remeasures;
  if (onRemeasure) onRemeasure();
  if (failRemeasures > 0) {
    --failRemeasures;
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_AreaTree_remeasure_Failed Re-measure of %1 failed.",
                     CString(m_id.c_str()));
  }
  return nullptr;
}

AreaTree::AreaTree(bool scrollableRoot, double uiScale, double pixelRatio) {
  auto h = std::make_unique<Handler>(*this, "root");
  h->name = "root";
  m_root = new CViewArea(h.get(), nullptr, scrollableRoot);
  if (uiScale != 1 || pixelRatio != 1) m_root->setUIScale(uiScale, pixelRatio);
  m_handlers["root"] = std::move(h);
  m_areas["root"] = m_root;
  m_order.push_back("root");
}

AreaTree::~AreaTree() {
  // Children first: the reverse of creation order.
  for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) delete m_areas.at(*it);
}

CViewArea* AreaTree::add(CViewArea* parent, const std::string& id, int32_t placement, bool scrollable) {
  auto h = std::make_unique<Handler>(*this, id);
  h->name = CString(id.c_str());
  CViewArea* a = new CViewArea(h.get(), parent, scrollable);
  if (placement != CViewArea::placeNone) a->setPlacement(placement);
  m_handlers[id] = std::move(h);
  m_areas[id] = a;
  m_order.push_back(id);
  return a;
}

void AreaTree::remove(CViewArea* area) {
  for (auto& [id, a] : m_areas) {
    if (a != area) continue;
    delete a;
    m_order.erase(std::find(m_order.begin(), m_order.end(), id));
    m_handlers.erase(id);
    m_areas.erase(id);
    return;
  }
}

std::string AreaTree::update() {
  CString text;
  takeErrorText(m_root->update(), text, false);
  return text.narrowCopy().getText();
}

std::vector<std::string> AreaTree::takeReports() {
  std::vector<std::string> out;
  out.swap(m_reports);
  return out;
}

std::string rectString(const CViewAreaRect& r) {
  char text[160];
  snprintf(text, sizeof text, "(%.17g %.17g; %.17g x %.17g)", r.x, r.y, r.width, r.height);
  return text;
}

std::vector<std::string> AreaTree::rects() const {
  std::vector<std::string> out;
  for (const std::string& id : m_order) {
    const CViewArea* a = m_areas.at(id);
    out.push_back(id + " " + rectString(a->totalRect) + " " + rectString(a->clipRect));
  }
  return out;
}

std::vector<std::string> AreaTree::reported() const {
  std::vector<std::string> out;
  for (const std::string& id : m_order) {
    const Handler& h = *m_handlers.at(id);
    out.push_back(id + " " + rectString(h.total) + " " + rectString(h.clip));
  }
  return out;
}

uint32_t AreaTree::relayouts() const {
  uint32_t n = 0;
  for (const auto& [id, a] : m_areas) n += a->relayoutCount;
  return n;
}

bool AreaTree::setsEmpty() const {
  const CViewAreaGraph& g = *m_root->graph;
  for (const CViewAreaGraph::AreaSet* s : {g.getRelayoutSet(), g.getChangedSet(), g.getRemeasureSet()})
    if (s && s->areas.count > 0) return false;
  return true;
}

} // namespace zel::test
