#pragma once
// "ui:spotlight-base": a round light of one palette colour ("color", at
// "brightness") blended over whatever lies under the view, its strength
// falling off like exp(-(1.5 d / radius)^2) from the centre and levelling
// at a floor beyond 1.764 radius. The falloff comes from a 101-entry table
// indexed by the squared distance, rebuilt only when the strength (the
// colour's opacity times "brightness") changes.
//
// Geometry, read again after every area update: "center-x", "center-y"
// from the view's top-left corner, plus "offset-x", "offset-y", and
// "radius". A length is in layout units, or "n%" of a reference: the
// view's (with "use-window-size-center" the root view's) width or height
// for the centre, the view's own left or top for the offsets, the larger
// side of the view for the radius. Text that is no number counts as 0.
//
// Nothing is drawn without a palette colour or unless the radius is finite
// and above 0; the strength is kept to 0..1 (weights up to 32768).
//
// The weights of the last few rectangles drawn (window pixels, up to
// kCachedPixels each) are kept, so that the light over a control redrawn
// every frame costs only its blend; a change of the geometry or the table
// drops them.
//
// [main thread] Everything but draw, which runs on [any thread] of the paint
// pass and only reads what isDrawable prepared.

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/CUnfairLock.h"
#include "UI/CView.h"

namespace zel {

class CShadeRamp;

class CSpotlightBase : public CView {
public:
  static constexpr int32_t kTableSize = 101;
  // The rectangles whose weights are kept, and the largest kept.
  static constexpr size_t kCachedRects = 4;
  static constexpr int64_t kCachedPixels = 32768;

  CSpotlightBase() = default;

  // The creator of "ui:spotlight-base"; its class table is CView's.
  static CObject* create();

  // CView::init, then "brightness", the colour and "use-window-size-center".
  [[nodiscard]] CError* init() override;
  // Marks the geometry for the next isDrawable.
  [[nodiscard]] CError* handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
  // Brings the geometry and the table up to date; always true.
  bool isDrawable() override;
  // [any thread] The light over the sector's part being redrawn.
  void draw(CSectorMap::CSector& sector) override;

  // A length attribute in pixels: units times the UI scale, or "n%" of
  // reference.
  double length(const CString& text, double reference) const;
  // [any thread] The light into the bitmap pixels of clip, whose pixel
  // (x, y) lies at window pixel (x - dx, y - dy); the light's centre at
  // window pixel (cx, cy), its colour (r, g, b).
  void drawPixels(CLinearBitmap& bitmap, int32_t dx, int32_t dy, const CBitmapRect& clip, double cx, double cy,
                  const uint8_t light[3]) const;
  // [any thread] The weights of count pixels from window pixel (x, y)
  // rightwards, the light's centre at window pixel (cx, cy).
  void weights(int32_t x, int32_t y, int32_t count, double cx, double cy, int32_t* out) const;
  // [any thread] count pixels blended toward the light by their weights
  // (0..32768); the fourth bytes stay. The AVX2 kernel where the processor
  // has it, else the SSE2 one; both give the same bytes.
  static void blendRow(uint8_t* row, const int32_t* weight, int32_t count, const uint8_t light[3]);
  static void blendRowSSE2(uint8_t* row, const int32_t* weight, int32_t count, const uint8_t light[3]);
  // False, with nothing written, where the processor lacks AVX2.
  static bool blendRowAVX2(uint8_t* row, const int32_t* weight, int32_t count, const uint8_t light[3]);

  // ---- fields
  double table[kTableSize] = {};
  double brightness = 0.0;
  double centerX = 0.5; // pixels from the view's left
  double centerY = 0.5; // pixels from the view's top
  const CShadeRamp* color = nullptr; // the palette's
  bool geometryDirty = true;
  double radius = 0.0;
  bool useWindowSizeCenter = false;
  double lastStrength = -1.0;
  // Taken by isDrawable for draw: the view's top-left corner (window pixels).
  double viewLeft = 0.0;
  double viewTop = 0.0;

protected:
  ~CSpotlightBase() override = default;

private:
  struct CWeights {
    CBitmapRect rect; // window pixels
    std::vector<int32_t> values;
  };
  void updateGeometry();
  void updateTable();
  // [any thread] The weights of rect (window pixels), kept or made.
  std::shared_ptr<const CWeights> weightsOf(const CBitmapRect& rect, double cx, double cy) const;
  void dropWeights();

  double steps[kTableSize - 1] = {};
  mutable CUnfairLock weightsLock;
  mutable std::vector<std::shared_ptr<const CWeights>> kept; // newest last
};

} // namespace zel
