// A text view painted sector by sector on paint threads: four threads at
// once give the bytes one thread gives, from the records prepared once on the
// main thread.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Other/CShadeRamp.h"
#include "Support/TextViewBed.h"
#include "UI/CLinearBitmap.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewColors.h"

namespace zel {
namespace {

constexpr int32_t kSectorW = 100, kSectorH = 50;

// The four quadrants of a 200 x 100 window, each painted into its own
// bitmap by threads threads.
std::vector<std::vector<uint8_t>> paintQuadrants(CTextView* v, int32_t threads) {
  CSectorMap::CSector sectors[4];
  CLinearBitmap bitmaps[4];
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(test::takeAllLines(bitmaps[i].resize(kSectorW, kSectorH, true)), "");
    sectors[i].windowRect = {(i % 2) * kSectorW, (i / 2) * kSectorH, kSectorW, kSectorH};
    sectors[i].localRect = sectors[i].drawRect = {0, 0, kSectorW, kSectorH};
    sectors[i].target = &bitmaps[i];
  }
  if (threads == 1) {
    for (CSectorMap::CSector& s : sectors) v->paint(s);
  } else {
    std::vector<std::thread> workers;
    for (int32_t i = 0; i < 4; ++i) workers.emplace_back([&, i] { v->paint(sectors[i]); });
    for (std::thread& t : workers) t.join();
  }
  std::vector<std::vector<uint8_t>> out;
  for (CLinearBitmap& b : bitmaps) {
    const uint8_t* p = b.getPixels();
    out.emplace_back(p, p + size_t(kSectorW) * kSectorH * 4);
  }
  return out;
}

TEST(CTextViewPaintThreads, FourThreadsPaintWhatOnePaints) {
  test::TextViewBed bed;
  bed.valueList("items", {"first item", "second [C1]item[/C1]", "[N/A]third", "fourth item", "fifth", "sixth"});
  CTextView* v = bed.view("list", {{"text-source", "ui.items"}, {"is-paragraph-selectable", "1"},
                                  {"is-paragraph-hoverable", "1"}, {"paragraph-spacing", "2"},
                                  {"paragraph-hover-color", "/Hover"}, {"paragraph-select-color", "/Select"},
                                  {"paragraph-select-text-color", "/SelectText"}},
                          {10, 5, 180, 90});
  test::TextViewBed::relayout(v);
  CShadeRamp ramps[4];
  ramps[0].buildLinear(32, 64, 160);
  ramps[1].buildLinear(0, 192, 0);
  ramps[2].buildLinear(255, 0, 0);
  ramps[3].buildLinear(255, 255, 255);
  for (int32_t i = 0; i < 4; ++i) v->colors->setRawColor(i, &ramps[i]);
  v->textModel->selectParagraph(1);
  ASSERT_EQ(test::TextViewBed::run(v, "mouse-move", {{"x", "5"}, {"y", "55"}}), "");
  ASSERT_TRUE(v->isDrawable());
  bed.editor.shared()->prepareImages(0);

  const auto one = paintQuadrants(v, 1);
  const auto four = paintQuadrants(v, 4);
  ASSERT_EQ(one.size(), four.size());
  for (size_t i = 0; i < one.size(); ++i) EXPECT_TRUE(one[i] == four[i]) << "sector " << i;
  // Every quadrant got some of the view.
  for (const auto& sector : one)
    EXPECT_NE(std::count(sector.begin(), sector.end(), uint8_t(0)), std::ptrdiff_t(sector.size()));
}

} // namespace
} // namespace zel
