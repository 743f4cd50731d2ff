#pragma once
// A bench for one control at a time: the headless editor with a root view,
// controls made by tag as the data makes them (attributes pending until
// their setters run), placed as the layout places them, at a UI scale, and
// painted into a bitmap of the root's size through the paint pass's own
// steps (isDrawable, the prepare jobs, paint). Fonts and image sets the
// test builds are saved to a temporary folder and loaded into the tree.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Support/HeadlessEditor.h"
#include "Support/TempDir.h"
#include "UI/CLinearBitmap.h"
#include "UI/CSectorMap.h"

namespace zel {
class CFont;
class CImageSet;
} // namespace zel

namespace zel::test {

using Attributes = std::vector<std::pair<const char*, std::string>>;

class ControlBed {
public:
  // A root view of width x height pixels.
  explicit ControlBed(int32_t width = 200, int32_t height = 100);

  // A view of the tag under parent (the root when null); the error text of
  // its creation ("" on success) goes to error when given, else must be "".
  template <class T>
  T* add(const char* tag, const char* name, const Attributes& attributes = {}, CView* parent = nullptr,
         std::string* error = nullptr) {
    return dynamic_cast<T*>(addView(tag, name, attributes, parent, error));
  }
  CView* addView(const char* tag, const char* name, const Attributes& attributes, CView* parent, std::string* error);
  // The root's UI scale (visual scale times pixel ratio).
  void setScale(double uiScale, double pixelRatio = 1.0);
  // As the layout reports a rectangle: total and clip r.
  static void place(CView* view, const CViewAreaRect& r);
  // Saves the font (the set) to the temporary folder and loads it under the
  // tree root as "font" (the style "regular") ("imageset") object name.
  void loadFont(const char* name, CFont& font);
  void loadImageSet(const char* name, CImageSet& set);
  // Fills the bitmap with (r, g, b), then paints the views in order as the
  // pass does; false when a view was not drawable.
  bool paint(std::initializer_list<CView*> views, uint8_t r = 0, uint8_t g = 0, uint8_t b = 0);
  // "r,g,b" of the bitmap's pixel.
  std::string rgb(int32_t x, int32_t y) const;

  HeadlessEditor editor;
  EditorView* root;
  CLinearBitmap bitmap;
  CSectorMap::CSector sector;

private:
  void load(const std::string& xml);
  TempDir m_dir;
};

} // namespace zel::test
