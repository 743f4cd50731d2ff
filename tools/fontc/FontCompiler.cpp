/*
 * Reads the list of fonts to build and turns each entry into the bytes of a font resource.
 * readFontList checks the whole list and gives every entry the same set of code points;
 * compileFont then opens one typeface, sizes it by its capital H and renders the code points one
 * by one. Entries don't depend on each other once the list is read, so they can be compiled in any
 * order.
 */
#include "fontc/FontCompiler.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <memory>
#include <set>

#include "Core/CByteBuffer.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "common/ToolError.h"
#include "gfx/FreeTypeFace.h"
#include "gfx/GfxSource.h"

namespace zel::tools {

namespace {

// Enters both the em size and each layer's setup, so the rendered size and the stored scale change
// together.
constexpr double kScale = 2.0;

std::string join(const std::string& dir, const std::string& file) { return dir.empty() ? file : dir + "/" + file; }

// Loads H unscaled, so its height is in font units and needs no size set beforehand. With 2000
// units per em, an H of 1400 units and a height of 10.5, the result is 2 x 10.5 x 2000 / 1400 = 30
// pixels, at which H is 21 pixels tall. The load replaces the face's current glyph.
double emSize(FT_Face face, const std::string& path, double height) {
  if (FT_Load_Char(face, 'H', FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
    throw ToolError(path + ": the typeface has no capital H");
  const double hUnits = double(face->glyph->metrics.horiBearingY);
  if (hUnits <= 0) throw ToolError(path + ": the typeface's capital H has no height");
  return kScale * height * double(face->units_per_EM) / hUnits;
}

} // namespace

std::vector<FontSpec> readFontList(const std::string& sourceName, std::string_view xml) {
  GfxSource source(sourceName, xml);
  const pugi::xml_node root = source.root("fonts");
  source.onlyAttributes(root, {});
  source.onlyElements(root);
  // A set, so an extra that repeats a code point does no harm and the codes come out ascending.
  std::set<uint32_t> codes;
  for (uint32_t c = 0x20; c <= 0x7E; ++c) codes.insert(c);
  for (uint32_t c = 0xA0; c <= 0xFF; ++c) codes.insert(c);
  std::vector<FontSpec> fonts;
  std::set<std::string> files;
  for (const pugi::xml_node& node : root.children()) {
    if (node.type() != pugi::node_element) continue;
    const std::string tag = node.name();
    if (tag == "extra") {
      source.onlyAttributes(node, {"code"});
      codes.insert(uint32_t(source.integer(node, "code", 0, 0x20, 0x10FFFF, true)));
    } else if (tag == "font") {
      source.onlyAttributes(node, {"file", "face", "ascent", "descent", "third", "height"});
      FontSpec entry;
      entry.file = source.text(node, "file");
      if (entry.file.find('/') != std::string::npos || entry.file.find("..") != std::string::npos)
        source.fail(node, "'file' must be a plain file name");
      // Two entries with one file name would claim the same resource, so the second is an error.
      if (!files.insert(entry.file).second) source.fail(node, "'" + entry.file + "' listed twice");
      entry.face = source.text(node, "face");
      if (entry.face.find('/') != std::string::npos) source.fail(node, "'face' must be a file name in the face folder");
      double* metrics[] = {&entry.ascent, &entry.descent, &entry.third, &entry.height};
      const char* names[] = {"ascent", "descent", "third", "height"};
      for (int i = 0; i < 4; ++i) {
        *metrics[i] = source.number(node, names[i], 0, true);
        if (*metrics[i] < 0) source.fail(node, std::string("'") + names[i] + "' is negative");
      }
      if (entry.height <= 0) source.fail(node, "'height' must be above 0");
      fonts.push_back(entry);
    } else {
      source.fail(node, "expected <font> or <extra>");
    }
  }
  // Assigned only after the whole list is read, so an extra placed below a font still reaches it.
  for (FontSpec& f : fonts) f.codes.assign(codes.begin(), codes.end());
  return fonts;
}

double emSizeForHeight(const std::string& facePath, double height) {
  FreeTypeFace face(facePath);
  return emSize(face.get(), facePath, height);
}

std::vector<uint8_t> compileFont(const FontSpec& entry, const std::string& faceDir) {
  const std::string path = join(faceDir, entry.face);
  FreeTypeFace holder(path);
  FT_Face face = holder.get();
  const double em = emSize(face, path, entry.height);
  // At 72 dpi a point is a pixel, so the em goes in directly as 26.6 fixed point: 30 pixels become
  // 1920.
  if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(em * 64.0)), 72, 72))
    throw ToolError(path + ": cannot set the size");

  CFont font;
  for (uint32_t code : entry.codes) {
    if (FT_Get_Char_Index(face, code) == 0) continue; // the typeface lacks it
    if (FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER))
      throw ToolError(path + ": cannot render U+" + std::to_string(code));
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // A blank glyph such as the space has no rows, so its pixel mode doesn't matter. It still gets
    // a layer, because that carries the advance.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows > 0)
      throw ToolError(path + ": glyph U+" + std::to_string(code) + " is not a grey bitmap");
    const int32_t width = int32_t(bitmap.width), rows = int32_t(bitmap.rows);
    std::vector<uint8_t> pixels(size_t(width) * size_t(rows));
    // Rows are copied one by one because FreeType's pitch may be larger than the width, while the
    // layer's rows are packed.
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < width; ++x) pixels[size_t(y) * width + x] = bitmap.buffer[y * bitmap.pitch + x];
    auto* layer = new CImageLayer;
    layer->setup(0, width, rows, slot->bitmap_left, -slot->bitmap_top, 0, 0, 0, 1, -1, pixels.data(), 8, kScale,
                 double(slot->linearHoriAdvance) / 65536.0);
    // The pixels vector ends with this pass of the loop, so the layer gets its own copy of the
    // bytes.
    layer->ownPixels.allocate(int32_t(pixels.size()));
    if (!pixels.empty()) std::copy(pixels.begin(), pixels.end(), layer->ownPixels.getData());
    auto* image = new CImage;
    image->layers.add(layer);
    font.setImage(int32_t(code), image);
  }
  font.ascent = entry.ascent;
  font.descent = entry.descent;
  font.thirdMetric = entry.third;
  font.height = entry.height;

  CWriteSeqBuffer out;
  throwIfError(font.write(out), entry.file);
  CByteBuffer bytes;
  out.takeData(bytes);
  return std::vector<uint8_t>(bytes.getData(), bytes.getData() + bytes.getSize());
}

} // namespace zel::tools
