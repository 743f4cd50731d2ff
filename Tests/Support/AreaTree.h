#pragma once
// A tree of view areas built by calling the setters directly, with one
// recording update handler per area: what each area was told (rectangles,
// re-measures) and in which order, and handlers that fail on demand.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "UI/CViewArea.h"

namespace zel::test {

class AreaTree {
public:
  class Handler : public CViewAreaUpdateHandler {
  public:
    Handler(AreaTree& tree, std::string id) : m_tree(tree), m_id(std::move(id)) {}
    [[nodiscard]] CError* handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
    [[nodiscard]] CError* remeasure() override;

    const std::string& id() const { return m_id; }
    CViewAreaRect total, clip;
    int reports = 0;
    int remeasures = 0;
    // The next n reports or re-measures fail with an error.
    int failReports = 0;
    int failRemeasures = 0;
    // Runs inside remeasure, before it returns.
    std::function<void()> onRemeasure;

  private:
    AreaTree& m_tree;
    std::string m_id;
  };

  // A root area named "root"; ui scale and pixel ratio are set before
  // anything else when they are not 1.
  explicit AreaTree(bool scrollableRoot = false, double uiScale = 1, double pixelRatio = 1);
  ~AreaTree();
  AreaTree(const AreaTree&) = delete;
  AreaTree& operator=(const AreaTree&) = delete;

  CViewArea* root() const { return m_root; }
  // A child area named id, with the placement set when it is not 0.
  CViewArea* add(CViewArea* parent, const std::string& id, int32_t placement = CViewArea::placeInline,
                 bool scrollable = false);
  // Destroys a leaf area (and its handler).
  void remove(CViewArea* area);
  CViewArea* area(const std::string& id) const { return m_areas.at(id); }
  Handler& handler(const std::string& id) const { return *m_handlers.at(id); }

  // One update; the error text ("" for success), the error deleted.
  std::string update();
  // The ids of the reports since the last call, in order.
  std::vector<std::string> takeReports();
  // Every area's total and clip rectangle as "id total clip" lines.
  std::vector<std::string> rects() const;
  // What every handler was last told, as "id total clip" lines.
  std::vector<std::string> reported() const;
  // How often relayout ran on any area of the tree.
  uint32_t relayouts() const;
  // The graph's sets hold nothing (repaint set aside).
  bool setsEmpty() const;

private:
  friend class Handler;
  std::map<std::string, std::unique_ptr<Handler>> m_handlers;
  std::map<std::string, CViewArea*> m_areas;
  std::vector<std::string> m_order; // creation order
  std::vector<std::string> m_reports;
  CViewArea* m_root;
};

// "(x y; w x h)" with the values as %.17g.
std::string rectString(const CViewAreaRect& r);

} // namespace zel::test
