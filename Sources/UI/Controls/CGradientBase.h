#pragma once
// "ui:gradient-base": a vertical gradient over whatever lies under the view,
// with three stops at the top edge, the middle and the bottom edge. In
// multiplier mode ("mult-top", "mult-center", "mult-bottom") it scales the
// red, green and blue of every pixel by the row's multiplier, weighted by
// the view's draw opacity; in colour mode ("is-rgb-mode"; "color-top",
// "color-center", "color-bottom" as 0xRRGGBB integers) it fills each row
// with the colour between the stops, solid. An opacity of 0 draws nothing.
//
// Rows outside the view's rectangle take the colour of its nearer edge;
// multiplied components stay within 0..255. The class table is CView's;
// the options are read once, at init.
//
// The multiplier mode's per-row factors are kept between frames for the
// rows the view covers, made again when its place, height (size and scale),
// opacity or multipliers (style) differ from what they were made for.
//
// [main thread] Everything but draw, which runs on [any thread] of the paint
// pass and only reads what init and isDrawable prepared.

#include <cstdint>
#include <vector>

#include "UI/CView.h"

namespace zel {

class CGradientBase : public CView {
public:
  CGradientBase() = default;

  // The creator of "ui:gradient-base"; its class table is CView's.
  static CObject* create();

  // CView::init, then the options.
  [[nodiscard]] CError* init() override;
  // Takes the view's rectangle and draw opacity for draw; always drawable.
  bool isDrawable() override;
  // [any thread] The gradient over the sector's part being redrawn.
  void draw(CSectorMap::CSector& sector) override;

  // [any thread] The gradient into the bitmap rows of clip, whose row y
  // lies at window row y - dy; the view spans rows top to top +
  // height of the window, drawn at opacity op (the factors made afresh).
  void drawRows(CLinearBitmap& bitmap, int32_t dy, const CBitmapRect& clip, double top, double height,
                double op) const;
  // [any thread] The red, green and blue of w pixels times the row's 16.16
  // factor f (0 to 256.0), rounded down and kept to 255; the fourth bytes
  // stay. The AVX2 kernel where the processor has it, else the SSE2 one;
  // both give the same bytes.
  static void scaleRow(uint8_t* p, int32_t w, int32_t f);
  static void scaleRowSSE2(uint8_t* p, int32_t w, int32_t f);
  // False, with nothing written, where the processor lacks AVX2.
  static bool scaleRowAVX2(uint8_t* p, int32_t w, int32_t f);
  // Makes the kept factors fit the current place, height, opacity and
  // multipliers; true when they had to be made again.
  bool updateRowTables();

  // ---- fields
  uint8_t colorTop[3] = {};
  uint8_t colorCenter[3] = {};
  uint8_t colorBottom[3] = {};
  bool rgbMode = false;
  double multTop = 0.0;
  double multCenter = 0.0;
  double multBottom = 0.0;
  // Taken by isDrawable for draw: window pixels and the draw opacity.
  double viewTop = 0.0;
  double viewHeight = 0.0;
  double opacity = 0.0;

protected:
  ~CGradientBase() override = default;

private:
  // What the kept factors were made for.
  struct CTableKey {
    double top = 0.0, height = 0.0, op = 0.0, mult[3] = {0.0, 0.0, 0.0};
    bool operator==(const CTableKey&) const = default;
  };
  // drawRows with the kept factors, made for the current inputs.
  void drawKeptRows(CLinearBitmap& bitmap, int32_t dy, const CBitmapRect& clip) const;

  CTableKey tableKey;
  bool tablesValid = false;
  int32_t tableFirstRow = 0;
  int32_t tableRowCount = 0;
  // 16.16 factors from one row above the view to one below it (rows
  // further out take the nearer one's).
  std::vector<int32_t> rowFactors;
};

} // namespace zel
