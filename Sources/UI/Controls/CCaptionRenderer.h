#pragma once
// The text engine of a caption: one line of a bitmap font's glyphs and
// inline images ("[IMG=set#range]" or "[IMG=set#range:colour]"), measured
// for the layout and laid out as runs before every paint, each run carrying
// a tinted copy that the window's prepare jobs make, so that drawing only
// blits. An outline (four one-pixel passes) and a soft shadow (one pass per
// unit of UI scale, down and to the right) go under the text when a shadow
// colour is set.
//
// The text has no escape: every other '[' is malformed, draws nothing up to
// the next ']' and logs "Errors in caption: ..." once for that text (a text
// shown for long would otherwise log at every paint).
//
// [main thread] Everything but draw, which runs on [any thread] of the paint
// pass and only reads the runs.

#include <cstdint>

#include "Core/CString.h"
#include "UI/CSectorMap.h"
#include "UI/Controls/CCaptionRun.h"

namespace zel {

class CCaption;
class CFont;
class CFontObject;
class CImageLayer;
class CShadeRamp;

class CCaptionRenderer {
public:
  // Runs kept inside the renderer before any storage is taken.
  static constexpr int32_t kInlineRuns = 4;

  CCaptionRenderer() = default;
  ~CCaptionRenderer();
  CCaptionRenderer(const CCaptionRenderer&) = delete;
  CCaptionRenderer& operator=(const CCaptionRenderer&) = delete;

  // What the text holds at i: a glyph or an image layer to draw (null:
  // nothing) and, for an image, the palette colour it names ("Text" for the
  // text colour). i moves to the last character used; the walk goes on at
  // i + 1.
  const CImageLayer* nextGlyph(int32_t& i, bool& isImage, CString& colour);
  // The pen's step for what nextGlyph gave at i, in pixels at scale k:
  // glyphs floor, the last character of the text rounded (to 1/1000 with
  // subPixel); images rounded.
  double advance(const CImageLayer& layer, bool isImage, bool isLast, bool subPixel, double k) const;
  // The text's size in pixels at the owner's UI scale; 0 x 0 without a
  // font or text.
  void measure(double& width, double& height, bool subPixel);
  // Rebuilds the runs: outline and shadow passes, then the text. False
  // without a font.
  bool layout();
  // One pass of runs offset by (dx, dy), every run in passColour when given.
  void layoutPass(double dx, double dy, const CShadeRamp* passColour);
  // [any thread] Blits the runs in order, clipped to the sector.
  void draw(CSectorMap::CSector& sector) const;

  int32_t getRunCount() const { return runCount; }
  const CCaptionRun& getRun(int32_t i) const { return runs[i]; }
  // The font's regular style; null without one.
  CFont* regularFont() const;

  // ---- fields
  int32_t textColorSlot = -1;
  int32_t shadowColorSlot = -1; // -1: no outline, no shadow
  CFontObject* font = nullptr;  // not owned
  double rightSideGap = 0.0;    // layout units
  CString text;
  int32_t alignH = -1; // -1 left, 0 centre, 1 right
  int32_t alignV = -1; // -1 top, 0 centre, 1 bottom
  double textWidth = 0.0; // pixels, of the last compact-size update
  double textHeight = 0.0;
  double areaX = 0.0; // window pixels
  double areaY = 0.0;
  double areaWidth = 0.0;
  double areaHeight = 0.0;
  double innerRightBorder = 0.0;
  double scale = 0.0; // the UI scale of the last area update
  CCaption* owner = nullptr;

private:
  // fn(layer, isImage, colour, isLast) for everything the text draws, in order.
  template <class Fn>
  void forEachGlyph(Fn&& fn) {
    const int32_t n = text.getLength();
    CString colour;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t at = i;
      bool isImage = false;
      if (const CImageLayer* layer = nextGlyph(i, isImage, colour)) fn(*layer, isImage, colour, at == n - 1);
    }
  }
  CCaptionRun& appendRun();
  // Logs a malformed text unless it was the last one logged.
  void reportMalformed();

  CCaptionRun inlineRuns[kInlineRuns];
  CCaptionRun* runs = inlineRuns;
  int32_t runCount = 0;
  int32_t runCapacity = kInlineRuns;
  CString loggedText;
};

} // namespace zel
