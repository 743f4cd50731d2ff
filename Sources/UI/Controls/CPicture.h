#pragma once
// "ui:picture": draws image 0 of its current image-set range (the range of
// "image-set-range", or of the active view state), tinted by its colour
// slots, placed by two alignments within its own paint layer or where its
// alignment target ("pic-alignment-target") places its own image, optionally
// cropped to its rectangle inset by the "crop" borders and tiled across the
// layer. Its natural size ("compact-width", "compact-height") is the image's.
//
// Options read once, at init: "pic-alignment-h" ("center", "right", else
// left), "pic-alignment-v" ("center", "bottom", else top), "crop" ("0" is
// off; any other text, absent included, is on with the border syntax's
// insets), "is-tiling-x", "is-tiling-y". The class table is CView's.
//
// The crop insets stay in layout units and are scaled by the root's UI scale
// at every area update, so a change of scale moves them too. With an
// alignment target the draw point is where the target places its image in
// its own layer 1, the one layer every view has.
//
// [main thread] Everything but draw, which runs on [any thread] of the paint
// pass and only reads what isDrawable and the area update prepared.

#include <cstdint>

#include "Core/CTarget.h"
#include "UI/CPreparedImage.h"
#include "UI/CView.h"

namespace zel {

class CPicture : public CView {
public:
  CPicture() = default;

  // The creator of "ui:picture"; its class table is CView's.
  static CObject* create();

  // CView::init, then the options above; with crop adds the crop layer.
  [[nodiscard]] CError* init() override;
  // The crop layer's rectangle and the draw point.
  [[nodiscard]] CError* handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
  // Prepares image 0 of the range; always drawable.
  bool isDrawable() override;
  // [any thread] The prepared image at the draw point, into the paint layer.
  void draw(CSectorMap::CSector& sector) override;
  // The layout's re-measure: updateCompactSize.
  [[nodiscard]] CError* remeasure() override;
  // "compact-width" and "compact-height" from image 0's size (0 x 0 without one).
  [[nodiscard]] virtual CError* updateCompactSize();

  // ---- fields
  int32_t drawX = 0; // window pixels
  int32_t drawY = 0;
  CTarget<CView*> alignmentTarget;
  int32_t alignH = -1; // -1 left, 0 centre, +1 right
  int32_t alignV = -1; // -1 top, 0 centre, +1 bottom
  // Layout units; multiplied by the root's UI scale when the layer is placed.
  double cropBottom = 0.0;
  double cropLeft = 0.0;
  double cropRight = 0.0;
  double cropTop = 0.0;
  CPreparedImage prepared;
  bool crop = false;
  bool tileX = false;
  bool tileY = false;
  int32_t paintLayer = 1;

protected:
  ~CPicture() override = default;
};

} // namespace zel
