#pragma once
// "ui:frame-base" and "ui:shadow": a panel. In flat mode it fills its
// rectangle with the colour of image 5 of its image-set range; in border
// mode ("has-borders", or "has-corners-only" for the corners alone) it
// assembles a border from the range's pieces:
//
//   6 top-left     3 top edge      7 top-right      (3 again right of a caption)
//   1 left edge    8 centre        2 right edge
//   4 bottom-left  0 bottom edge   5 bottom-right
//
// with the centre filled in image 5's colour ("has-center") or tiled with
// image 8 ("is-textured-background"). Corners wider (taller) than the frame
// share the room half and half. A caption named by "path-caption" that has
// a title splits the top edge around itself with a gap of 5 units a side;
// the frame follows its "title-changed". Edges tile along their length,
// the textured ones shifted by "textured-background-offset-x" units.
//
// Options read once, at init: "has-borders", "has-center",
// "has-corners-only", "is-fixed-frame" (lay out over the clip rectangle),
// "is-ignore-color-opacity", "is-textured-background",
// "textured-background-offset-x", "second-layer-color" (the palette colour
// of colour slot 1), "path-caption". The layout runs lazily, at the first
// isDrawable after a change of area or caption.
//
// [main thread] Everything but draw, which runs on [any thread] of the paint
// pass and only reads what isDrawable prepared.

#include <cstdint>

#include "Core/CTarget.h"
#include "UI/CPreparedImage.h"
#include "UI/CView.h"

namespace zel {

class CShadeRamp;

class CFrame : public CView {
public:
  // Pieces are addressed by column a (0 left, 1 middle, 2 right, 3 the top
  // edge right of the caption) and row b (0 top, 1 middle, 2 bottom).
  static constexpr int32_t kPieces = 12;
  // The image of each piece within the range; -1 where there is none.
  static int32_t pieceImage(int32_t a, int32_t b);

  CFrame() = default;

  // The creator of "ui:frame-base" and "ui:shadow".
  static CObject* create();
  // The view's table, then "caption-changed".
  static void registerHandlers(CClassTable& table);

  // CView::init, the caption link, the options, the piece layers.
  [[nodiscard]] CError* init() override;
  // 1 when the last isDrawable found an opaque fill, else 0.
  double getOpaqueCoverage(const CBitmapRect& rect) override;
  // Marks the layout dirty.
  [[nodiscard]] CError* handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
  // [any thread] The fill and the prepared pieces.
  void draw(CSectorMap::CSector& sector) override;
  // The fill colour, the layout when dirty and the piece images; false
  // only for a flat frame without a colour.
  bool isDrawable() override;

  [[nodiscard]] virtual CError* onCaptionChanged();
  // The pieces' rectangles into their layers.
  virtual void layoutPieces();
  // The pieces' aligned origins.
  virtual void alignPieces();

  // Whether piece (a, b) is drawn in the frame's mode.
  bool takesPart(int32_t a, int32_t b) const;
  bool isBorderMode() const { return hasBorders || hasCornersOnly; }

  // ---- fields
  CTarget<CView*> caption;
  const CShadeRamp* fillColor = nullptr; // the palette's
  uint32_t fillShade = 0;
  CPreparedImage pieceImages[kPieces]; // a + 4b
  int32_t pieceLayers[kPieces] = {};   // 3a + b
  struct Origin {
    int32_t x = 0;
    int32_t y = 0;
  } pieceOrigins[kPieces]; // 3a + b
  bool hasBorders = false;
  bool hasCenter = false;
  bool hasCornersOnly = false;
  bool fixedFrame = false;
  bool piecesValid = false;
  bool ignoreColorOpacity = false;
  bool texturedBackground = false;
  bool layoutDirty = true;
  int32_t texturedOffsetX = 0; // layout units
  bool opaque = false;

protected:
  ~CFrame() override = default;
};

} // namespace zel
