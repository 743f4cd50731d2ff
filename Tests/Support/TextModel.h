#pragma once
// A text model without a view over the synthetic fonts, and its state as
// plain strings, for the text model's tests and fuzz target. Header-only.

#include <string>
#include <vector>

#include "Core/CStringArray.h"
#include "Support/SyntheticFont.h"
#include "UI/CTextWrapper.h"

namespace zel::test {

// A model of the given width at the scale, left-aligned and wrapping unless
// told otherwise, holding the paragraphs.
class TextModel {
public:
  explicit TextModel(double width = 100.0, double scale = 1.0) : model(nullptr) {
    fonts.applyTo(model);
    model.fallbackScale = scale;
    model.setWidth(width);
    model.setAlignment(CTextWrapper::kAlignLeft);
    model.setTextWrapped(true);
  }
  TextModel(const TextModel&) = delete;
  TextModel& operator=(const TextModel&) = delete;

  void set(const std::vector<std::u32string>& texts) {
    model.clearParagraphs();
    for (const std::u32string& t : texts) model.addParagraph(of(t));
  }
  static CString of(const std::u32string& t) {
    CString s;
    for (char32_t c : t) s.appendCodePoint(uint32_t(c));
    return s;
  }
  static std::string utf8(const CString& s) {
    const CByteBuffer b = s.toUTF8();
    return std::string(reinterpret_cast<const char*>(b.getData()), b.getSize() - 1);
  }
  // The stored texts, as UTF-8.
  std::vector<std::string> texts() {
    std::vector<std::string> r;
    for (int32_t i = 0; i < model.getParagraphCount(); ++i) r.push_back(utf8(model.getParagraph(i).text));
    return r;
  }
  // The dump after a layout (the metrics lines come before the dump's own
  // update).
  std::vector<std::string> dump() {
    model.updateLayout();
    CStringArray lines;
    model.dumpLayout(lines);
    std::vector<std::string> r;
    for (const CString* l : lines) r.push_back(utf8(*l));
    return r;
  }
  // Each line of paragraph p as "x:width:[indices of its glyphs]".
  std::vector<std::string> lines(int32_t p) {
    model.updateLayout();
    std::vector<std::string> r;
    for (const CTextLine* line : model.getParagraph(p).lines) {
      std::string s = fmt(line->x) + ":" + fmt(line->width) + ":";
      for (int32_t g = 0; g < line->glyphs.count; ++g) s += (g ? "," : "") + std::to_string(line->glyphs[g].index);
      r.push_back(s);
    }
    return r;
  }
  static std::string fmt(double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }

  SyntheticFonts fonts;
  CTextWrapper model;
};

} // namespace zel::test
