// Text drawing: a line of 60 Latin-1 glyphs from the font's scaled, coded
// layers (the copies made before timing), against FreeType rendering the
// same characters from the same typeface at the same pixel size, unhinted,
// and blending each bitmap through its coverage with the bitmap's own
// rounded blend. Scales 1, 1.5 and 2 (base.fnt, DejaVu Sans).
//
// Counter ft/glyphs: FreeType's time over the font's (goal: >= 3). Both
// methods run once per iteration, in an order that rotates, on the thread's
// CPU clock.

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Core/CResource.h"
#include "Interleave.h"
#include "Other/CFont.h"
#include "Other/CShadeRamp.h"
#include "ProductResourceTables.h"
#include "Support/GlyphLine.h"
#include "UI/CLinearBitmap.h"
#include "UI/LinearBitmapPixels.h"
#include "fontc/FontCompiler.h"

namespace {

using namespace zel;
using zel::bench::interleave;

const CFont& baseFont() {
  static CFont* font = [] {
    fillResourceMap(g_productResourceTable);
    auto* f = new CFont;
    if (CError* e = f->loadFromResource(CString("../../../Gfx/Fonts/base.fnt"))) {
      delete e;
      std::abort();
    }
    return f;
  }();
  return *font;
}

// FreeType's direct road: each glyph rendered anew and blended through its
// coverage, the pen advancing by the unhinted advance.
void drawWithFreeType(FT_Face face, CLinearBitmap& bitmap, const std::u32string& text, int32_t x, int32_t baseline,
                      const uint8_t colour[4]) {
  double pen = x;
  for (char32_t c : text) {
    if (FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER)) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& g = slot->bitmap;
    const int32_t left = int32_t(std::lround(pen)) + slot->bitmap_left, top = baseline - slot->bitmap_top;
    for (int32_t row = 0; row < int32_t(g.rows); ++row) {
      const int32_t y = top + row;
      if (y < 0 || y >= bitmap.getHeight()) continue;
      for (int32_t col = 0; col < int32_t(g.width); ++col) {
        const int32_t px = left + col;
        const uint8_t cover = g.buffer[row * g.pitch + col];
        if (px < 0 || px >= bitmap.getWidth() || cover == 0) continue;
        uint8_t* d = bitmap.pixelAt(px, y);
        const int32_t op = (cover * 32768 + 127) / 255;
        for (int k = 0; k < 4; ++k) d[k] = blendByte(d[k], colour[k], op);
      }
    }
    pen += slot->linearHoriAdvance / 65536.0;
  }
}

void BM_GlyphLine(benchmark::State& state) {
  const double scale = double(state.range(0)) / 2.0;
  const CFont& font = baseFont();
  CShadeRamp ramp;
  ramp.buildLinear(240, 236, 220);
  const uint8_t colour[4] = {240, 236, 220, 255}; // shade 255 of the ramp
  CLinearBitmap bitmap;
  zel::dropError(bitmap.resize(int32_t(900 * scale), int32_t(40 * scale), true));
  const int32_t baseline = int32_t(std::lround(font.ascent * scale));
  test::drawGlyphLine(bitmap, font, test::latin1Line(), scale, 4, baseline, ramp); // copies warm

  FT_Library library = nullptr;
  FT_Face face = nullptr;
  const std::string facePath = std::string(ZEL_FONT_FACE_DIR) + "/DejaVuSans.ttf";
  if (FT_Init_FreeType(&library) || FT_New_Face(library, facePath.c_str(), 0, &face)) {
    state.SkipWithError("FreeType cannot open DejaVu Sans");
    return;
  }
  const double em = tools::emSizeForHeight(facePath, font.height) * scale / 2.0;
  FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(em * 64.0)), 72, 72);

  const std::vector<std::function<void()>> methods{
      [&] { test::drawGlyphLine(bitmap, font, test::latin1Line(), scale, 4, baseline, ramp); },
      [&] { drawWithFreeType(face, bitmap, test::latin1Line(), 4, baseline, colour); },
  };
  constexpr int kRepeats = 8;
  const std::vector<double> ns = interleave(state, methods, kRepeats);
  const double lines = double(state.iterations()) * kRepeats;
  state.counters["glyphs_us"] = ns[0] / 1000.0 / lines;
  state.counters["ft_us"] = ns[1] / 1000.0 / lines;
  state.counters["ft/glyphs"] = ns[1] / ns[0];
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

BENCHMARK(BM_GlyphLine)->Arg(2)->Arg(3)->Arg(4)->ArgName("scale_x2");

} // namespace
