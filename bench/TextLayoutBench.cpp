// Text layout: 10,000 paragraphs of 40 to 120 characters with some [B] and
// [C1] runs, in the product's font "base" (regular, bold, superscript as the
// shared data loads them) at scale 1.5, 400 pixels wide, wrapped.
//
// Methods, one of each per iteration in a rotating order, on the thread's
// CPU clock:
//   layout  the model's full layout (every paragraph laid out again and the
//           lines positioned);
//   plain   a plain hand-written layout of the same text: advances from a
//           flat table, the same tags switched, greedy wrap at blanks, glyph
//           records pushed into vectors;
//   key     a letter and a blank typed into paragraph 5,000 (handleKey, then
//           updateLayout, for each), the text and history put back untimed.
//
// Counters: layout/plain (goal <= 3), key/layout (goal <= 0.25), and key_ms
// beside a 60 Hz frame of 16.7 ms.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Core/CResource.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "ProductResourceTables.h"
#include "ThreadClock.h"
#include "UI/CTextWrapper.h"

namespace {

using namespace zel;
using zel::bench::threadNs;

constexpr int32_t kParagraphs = 10000;
constexpr double kScale = 1.5;
constexpr double kWidth = 400.0;

CFont* loadFont(const char* name) {
  auto* font = new CFont;
  if (CError* e = font->loadFromResource(CString(name))) {
    delete e;
    std::abort();
  }
  return font;
}

struct BaseFonts {
  CFont* regular;
  CFont* bold;
  CFont* superscript;
};

const BaseFonts& baseFonts() {
  static const BaseFonts fonts = [] {
    fillResourceMap(g_productResourceTable);
    return BaseFonts{loadFont("../../../Gfx/Fonts/base.fnt"), loadFont("../../../Gfx/Fonts/base_b.fnt"),
                     loadFont("../../../Gfx/Fonts/small.fnt")};
  }();
  return fonts;
}

// Words of 2 to 9 letters; about one paragraph in three has a bold run and
// one in four a coloured one.
std::vector<CString> makeTexts() {
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  std::vector<CString> texts;
  for (int32_t p = 0; p < kParagraphs; ++p) {
    const uint32_t length = 40 + next(81);
    CString t;
    bool bold = false, colour = false;
    while (uint32_t(t.getLength()) < length) {
      if (!t.isEmpty()) t.appendChar(' ');
      if (next(9) == 0) {
        t.append(bold ? "[/B]" : "[B]");
        bold = !bold;
      }
      if (next(12) == 0) {
        t.append(colour ? "[/C1]" : "[C1]");
        colour = !colour;
      }
      const uint32_t word = 2 + next(8);
      for (uint32_t i = 0; i < word; ++i) t.appendChar(char((next(3) == 0 ? 'A' : 'a') + next(26)));
    }
    if (bold) t.append("[/B]");
    if (colour) t.append("[/C1]");
    texts.push_back(t);
  }
  return texts;
}

// The plain layout's glyph and line records.
struct PlainGlyph {
  const CImage* image;
  double advance;
  uint32_t index;
  uint32_t colour;
};
struct PlainLine {
  std::vector<PlainGlyph> glyphs;
  double y;
  double width;
};

class PlainLayout {
public:
  explicit PlainLayout(const BaseFonts& fonts) {
    for (int32_t c = 0; c < 256; ++c) {
      m_regular[c] = glyphOf(fonts.regular, c);
      m_bold[c] = glyphOf(fonts.bold, c);
    }
    m_lineHeight = std::ceil((fonts.regular->ascent * 0.9998 + fonts.regular->descent) * kScale);
  }

  void run(const std::vector<CString>& texts) {
    lines.clear();
    double y = 0.0;
    for (const CString& t : texts) {
      bool bold = false, colour = false;
      PlainLine line{{}, y, 0.0};
      double pen = 0.0;
      int32_t lastBlank = -1;
      const int32_t n = t.getLength();
      for (int32_t k = 0; k < n; ++k) {
        const uint32_t c = t.charAt(k);
        if (c == '[') {
          if (t.charAt(k + 1) == 'B' && t.charAt(k + 2) == ']') { bold = true; k += 2; continue; }
          if (t.charAt(k + 1) == '/' && t.charAt(k + 2) == 'B') { bold = false; k += 3; continue; }
          if (t.charAt(k + 1) == 'C') { colour = true; k += 3; continue; }
          if (t.charAt(k + 1) == '/' && t.charAt(k + 2) == 'C') { colour = false; k += 4; continue; }
        }
        const Glyph& g = (bold ? m_bold : m_regular)[c & 0xFF];
        if (!g.image) continue;
        if (pen + g.advance > m_avail && lastBlank > 0) {
          PlainLine rest{{}, 0.0, 0.0};
          rest.glyphs.assign(line.glyphs.begin() + lastBlank + 1, line.glyphs.end());
          line.glyphs.resize(size_t(lastBlank));
          line.width = 0.0;
          for (const PlainGlyph& pg : line.glyphs) line.width += pg.advance;
          y += m_lineHeight;
          lines.push_back(std::move(line));
          line = std::move(rest);
          line.y = y;
          pen = 0.0;
          for (const PlainGlyph& pg : line.glyphs) pen += pg.advance;
          lastBlank = -1;
        }
        if (c == ' ') lastBlank = int32_t(line.glyphs.size());
        line.glyphs.push_back({g.image, g.advance, uint32_t(k), colour ? 1u : 0u});
        pen += g.advance;
      }
      line.width = pen;
      y += m_lineHeight;
      lines.push_back(std::move(line));
    }
  }

  std::vector<PlainLine> lines;

private:
  struct Glyph {
    const CImage* image = nullptr;
    double advance = 0.0;
  };
  static Glyph glyphOf(const CFont* font, int32_t c) {
    const CImage* image = font->getImage(c);
    if (!image) return {};
    const CImageLayer& layer = *image->layers[0];
    return {image, std::floor(layer.advance * kScale / layer.scale)};
  }

  Glyph m_regular[256];
  Glyph m_bold[256];
  double m_lineHeight = 0.0;
  double m_avail = kWidth;
};

void BM_TextLayout(benchmark::State& state) {
  const BaseFonts& fonts = baseFonts();
  const std::vector<CString> texts = makeTexts();
  CTextWrapper model(nullptr);
  CFont* const slots[CTextWrapper::kFontSlots] = {fonts.bold, nullptr, nullptr, fonts.regular, fonts.superscript};
  model.setFonts(slots);
  model.fallbackScale = kScale;
  model.setWidth(kWidth);
  model.setAlignment(CTextWrapper::kAlignLeft);
  model.setTextWrapped(true);
  for (const CString& t : texts) model.addParagraph(t);
  model.updateLayout();
  PlainLayout plain(fonts);
  plain.run(texts);

  constexpr int32_t kTyped = 5000;
  const CString original = texts[size_t(kTyped)];
  auto placeCaret = [&] {
    model.setPositionFromIndex(kTyped, 10, model.caret, false, true, false);
    model.collapseSelection(false);
  };
  placeCaret();

  double layoutNs = 0, plainNs = 0, keyNs = 0;
  int rotation = 0;
  for (auto _ : state) {
    for (int k = 0; k < 3; ++k) {
      switch ((k + rotation) % 3) {
      case 0: {
        const double start = threadNs();
        model.invalidateLayout();
        model.updateLayout();
        layoutNs += threadNs() - start;
        break;
      }
      case 1: {
        const double start = threadNs();
        plain.run(texts);
        benchmark::DoNotOptimize(plain.lines.data());
        plainNs += threadNs() - start;
        break;
      }
      default: {
        bool done = false;
        const double start = threadNs();
        model.handleKey('x', false, false, done);
        model.updateLayout();
        model.handleKey(' ', false, false, done);
        model.updateLayout();
        keyNs += threadNs() - start;
        model.updateParagraphText(kTyped, original);
        model.resizeUndoList(0);
        model.undoPosition = -1;
        model.updateLayout();
        placeCaret();
        break;
      }
      }
    }
    ++rotation;
  }
  const double n = double(state.iterations());
  state.counters["layout_ms"] = layoutNs / n / 1e6;
  state.counters["plain_ms"] = plainNs / n / 1e6;
  state.counters["key_ms"] = keyNs / n / 1e6;
  state.counters["frame_ms"] = 1000.0 / 60.0;
  state.counters["layout/plain"] = layoutNs / plainNs;
  state.counters["key/layout"] = keyNs / layoutNs;
}

BENCHMARK(BM_TextLayout)->Unit(benchmark::kMillisecond);

} // namespace
