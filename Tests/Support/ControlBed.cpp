#include "Support/ControlBed.h"

#include <gtest/gtest.h>

#include "Other/CFont.h"
#include "Other/CImageSet.h"
#include "Other/CShadeRamp.h"
#include "Support/DataSetLoad.h"
#include "Support/ObjectTree.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaScale.h"
#include "UI/CWindowSharedData.h"

namespace zel::test {

ControlBed::ControlBed(int32_t width, int32_t height) {
  root = editor.addView("main", nullptr, 0, 0, width, height);
  root->viewArea->totalRect = root->viewArea->clipRect;
  sector.windowRect = {0, 0, width, height};
  sector.localRect = sector.drawRect = {0, 0, width, height};
  EXPECT_EQ(takeAllLines(bitmap.resize(width, height, true)), "");
  sector.target = &bitmap;
}

CView* ControlBed::addView(const char* tag, const char* name, const Attributes& attributes, CView* parent,
                           std::string* error) {
  CAttrMap pending;
  for (const auto& [k, v] : attributes) pending.findOrInsert(CString(k))->value.setFromText(v.c_str());
  CView* view = nullptr;
  const std::string e =
      takeAllLines((parent ? parent : root)->createChild(&view, CString(tag), CString(name), false, &pending));
  if (error)
    *error = e;
  else
    EXPECT_EQ(e, "") << tag << " " << name;
  return view;
}

void ControlBed::setScale(double uiScale, double pixelRatio) {
  root->viewArea->scale->pixelRatio = pixelRatio;
  root->viewArea->scale->uiScale = uiScale * pixelRatio;
}

void ControlBed::place(CView* view, const CViewAreaRect& r) {
  view->viewArea->totalRect = view->viewArea->clipRect = r;
  EXPECT_EQ(takeAllLines(view->handleViewAreaUpdate(r, r)), "");
}

void ControlBed::load(const std::string& xml) {
  EXPECT_EQ(takeAllLines(loadBytes(editor.root(), compileText(xml), false, 0)), "");
}

void ControlBed::loadFont(const char* name, CFont& font) {
  const std::string path = m_dir / (std::string(name) + ".fnt");
  EXPECT_EQ(takeAllLines(font.saveToFile(CString(path.c_str()))), "");
  load(std::string("<data-set><font name='") + name + "'><core:object name='regular' is-font-style='true' file='" +
       path + "'/></font></data-set>");
}

void ControlBed::loadImageSet(const char* name, CImageSet& set) {
  const std::string path = m_dir / (std::string(name) + ".is");
  EXPECT_EQ(takeAllLines(set.saveToFile(CString(path.c_str()))), "");
  load(std::string("<data-set><imageset name='") + name + "' file='" + path + "'/></data-set>");
}

bool ControlBed::paint(std::initializer_list<CView*> views, uint8_t r, uint8_t g, uint8_t b) {
  CShadeRamp ground;
  ground.buildLinear(r, g, b);
  bitmap.fillRect(sector.localRect, ground, 255, 1.0);
  bool all = true;
  std::vector<CView*> drawn;
  for (CView* v : views)
    if (v->isDrawable())
      drawn.push_back(v);
    else
      all = false;
  editor.shared()->prepareImages(0);
  for (CView* v : drawn) v->paint(sector);
  return all;
}

std::string ControlBed::rgb(int32_t x, int32_t y) const {
  const uint8_t* p = bitmap.pixelAt(x, y);
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

} // namespace zel::test
