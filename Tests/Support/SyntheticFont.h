#pragma once
// Fonts and an image set made in the test, with whole-pixel advances and
// round metrics, so that lines, glyph positions and layout dumps can be
// worked out by hand. Header-only, so that the fuzz targets can use it.
//
// Regular: ascent 10, descent 4, height 12; advances (pixels at scale 1)
// blank 4, 'i' 2, 'm' 10, every other character 32..126 6, and image 164
// (what characters the font lacks draw) 8.
// Bold: the same metrics, every advance 1 more, stored at layer scale 2
// (advance values doubled), so that the layout's division by the layer
// scale shows.
// Superscript: ascent 6, descent 2, height 8; every advance 4.
// Italic and bold italic are missing: their slots take the regular font.
//
// The image set "is.button" (registered as the resource
// "synthetic:is.button"): range "HR" image 0, the rule (40 x 2); "Icon"
// image 1 (12 x 20, taller than a line); "Small" image 2 (8 x 8 with extra
// width 2 and extra height 1).

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Core/CByteBuffer.h"
#include "Core/CDataSet.h"
#include "Core/CResource.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/CTextWrapper.h"

namespace zel::test {

// One image of one alpha layer of that size, scale and advance.
inline CImage* syntheticImage(int32_t width, int32_t height, double scale, double advance, int32_t extraWidth = 0,
                              int32_t extraHeight = 0) {
  auto* image = new CImage;
  auto* layer = new CImageLayer;
  const std::vector<uint8_t> pixels(size_t(width) * size_t(height), 255);
  layer->setup(0, width, height, 0, 0, extraWidth, extraHeight, 0, 1, 255, pixels.data(), 8, scale, advance);
  layer->ownPixels.allocate(uint32_t(pixels.size()));
  if (!pixels.empty()) std::memcpy(layer->ownPixels.getData(), pixels.data(), pixels.size());
  image->layers.add(layer);
  return image;
}

// The regular advance of a character at scale 1.
inline double syntheticAdvance(uint32_t c) {
  switch (c) {
  case ' ':
    return 4;
  case 'i':
    return 2;
  case 'm':
    return 10;
  default:
    return 6;
  }
}

enum class SyntheticStyle { regular, bold, superscript };

inline CFont* makeSyntheticFont(SyntheticStyle style) {
  auto* font = new CFont;
  const bool sup = style == SyntheticStyle::superscript;
  font->ascent = sup ? 6 : 10;
  font->descent = sup ? 2 : 4;
  font->height = sup ? 8 : 12;
  const double scale = style == SyntheticStyle::bold ? 2.0 : 1.0;
  auto advanceOf = [&](uint32_t c) {
    if (sup) return 4.0;
    const double a = c == 164 ? 8.0 : syntheticAdvance(c);
    return style == SyntheticStyle::bold ? (a + 1.0) * scale : a;
  };
  for (uint32_t c = 32; c <= 126; ++c) font->setImage(int32_t(c), syntheticImage(1, 1, scale, advanceOf(c)));
  font->setImage(164, syntheticImage(1, 1, scale, advanceOf(164)));
  return font;
}

// The three fonts, owned, by the model's slots.
class SyntheticFonts {
public:
  SyntheticFonts()
      : m_regular(makeSyntheticFont(SyntheticStyle::regular)), m_bold(makeSyntheticFont(SyntheticStyle::bold)),
        m_superscript(makeSyntheticFont(SyntheticStyle::superscript)) {}
  ~SyntheticFonts() {
    delete m_regular;
    delete m_bold;
    delete m_superscript;
  }
  SyntheticFonts(const SyntheticFonts&) = delete;
  SyntheticFonts& operator=(const SyntheticFonts&) = delete;

  // By CTextWrapper's slots: bold, bold italic, italic, regular, superscript.
  void applyTo(CTextWrapper& model) const {
    CFont* const slots[CTextWrapper::kFontSlots] = {m_bold, nullptr, nullptr, m_regular, m_superscript};
    model.setFonts(slots);
  }
  CFont* regular() const { return m_regular; }
  CFont* bold() const { return m_bold; }
  CFont* superscript() const { return m_superscript; }

private:
  CFont* m_regular;
  CFont* m_bold;
  CFont* m_superscript;
};

// Enters the data set's bytes into the resource map under name; the bytes
// live as long as the process.
inline void registerSyntheticResource(const char* name, CDataSet& set) {
  static std::deque<std::vector<uint8_t>> blocks;
  static std::deque<std::string> names;
  CByteBuffer bytes;
  if (CError* e = set.saveToMemory(bytes)) {
    delete e;
    return;
  }
  std::vector<uint8_t>& block = blocks.emplace_back(4 + bytes.getSize());
  const uint32_t size = bytes.getSize();
  for (int i = 0; i < 4; ++i) block[size_t(i)] = uint8_t(size >> (8 * i));
  if (size) std::memcpy(block.data() + 4, bytes.getData(), size);
  names.emplace_back(name);
  const CResourceRecord table[] = {{block.data(), names.back().c_str()}, {nullptr, nullptr}};
  fillResourceMap(table);
}

// Registers "synthetic:is.button" (see above).
inline void registerSyntheticButtonSet() {
  CImageSet set;
  set.setImage(0, syntheticImage(40, 2, 1.0, 0.0));
  set.setImage(1, syntheticImage(12, 20, 1.0, 0.0));
  set.setImage(2, syntheticImage(8, 8, 1.0, 0.0, 2, 1));
  set.ranges.findOrInsert(CString("HR"))->value = {0, 0};
  set.ranges.findOrInsert(CString("Icon"))->value = {1, 1};
  set.ranges.findOrInsert(CString("Small"))->value = {2, 2};
  registerSyntheticResource("synthetic:is.button", set);
}

} // namespace zel::test
