#pragma once
// "ui:knob-labels": the value labels a knob shows while hovered, captions
// set on a 252-degree arc around the knob's centre from the bottom left
// (the minimum) over the top to the bottom right, "label-radius" layout
// units from it, over the picture's background. The titles come from the
// value list ".scale"; captions are made from the template "label-tag" as
// the list grows and released as it shrinks, from the list's update (never
// from an area update, where the layout cannot lose a view). With
// "use-small-circles" only every third label gets a caption and no
// background is drawn.
//
// [main thread] Everything but draw.

#include <vector>

#include "Core/CTarget.h"
#include "UI/Controls/CPicture.h"

namespace zel {

class CCaption;
class CValueList;

class CKnobLabels : public CPicture {
public:
  static CObject* create();
  // CView's table, then "scale-values-change".
  static void registerHandlers(CClassTable& table);

  [[nodiscard]] CError* init() override;
  [[nodiscard]] CError* initChilds() override;
  // The picture's, then the labels placed again.
  [[nodiscard]] CError* handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
  void draw(CSectorMap::CSector& sector) override;

  // Rebuilds the labels from the list.
  [[nodiscard]] virtual CError* onScaleValuesChange();
  // Rebuilds when dirty, then places every caption.
  [[nodiscard]] CError* updateLabels();

  // ---- fields
  bool labelsDirty = false;
  double centerX = 0.0, centerY = 0.0; // of the parent view, fractions
  std::vector<CCaption*> labels;       // null for a label without caption; children
  double labelRadius = 0.0;            // layout units
  CTarget<CValueList*> valueList;
  bool useSmallCircles = false;

protected:
  ~CKnobLabels() override = default;

private:
  [[nodiscard]] CError* rebuild();
  void place();
};

} // namespace zel
