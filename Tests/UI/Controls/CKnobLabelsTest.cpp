// The knob's labels over a 74 x 74 knob-like parent with the data's centre:
// where the captions sit on the arc, how they follow the value list as it
// grows and shrinks, the small-circle mode.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Core/CStringArray.h"
#include "Support/ObjectTree.h"
#include "Support/ParamControlFixture.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaScale.h"
#include "UI/Controls/CCaption.h"
#include "UI/Controls/CKnobLabels.h"

namespace zel {
namespace {

struct SLabelsRig : test::ParamControlFixture {
  SLabelsRig() {
    EXPECT_EQ(load(R"(<template name="test:label" creator="ui:caption" title=""/>)", editor.root()), "");
    EXPECT_EQ(load(R"(<ui:view name="knob" center-x="0.5" center-y="0.4527027027027027"/>)"), "");
    knob = find<CView>("main.control.knob");
    if (knob) knob->viewArea->clipRect = knob->viewArea->totalRect = {20, 10, 74, 74};
  }
  CKnobLabels* add(bool smallCircles, std::initializer_list<const char*> titles) {
    const std::string xml = std::string(R"(<ui:knob-labels name="labels" label-radius="38.5" label-tag="test:label" use-small-circles=")") +
                            (smallCircles ? "true" : "false") + R"("><ui:value-list-manual name="scale"/></ui:knob-labels>)";
    EXPECT_EQ(load(xml, knob), "");
    labels = find<CKnobLabels>("main.control.knob.labels");
    if (!labels) return nullptr;
    labels->viewArea->clipRect = labels->viewArea->totalRect = {20, 10, 74, 74};
    setTitles(titles);
    return labels;
  }
  void setTitles(std::initializer_list<const char*> titles) {
    CStringArray texts;
    for (const char* t : titles) texts.add(t);
    EXPECT_EQ(test::takeAllLines(find<CValueList>("main.control.knob.labels.scale")->setValues(texts)), "");
    editor.loop().runPending(); // releases run bridged
  }
  // The caption's centre relative to the labels view, in pixels.
  static void centre(CCaption* c, double& x, double& y) {
    double w = 0, h = 0;
    c->measureText(w, h, true);
    x = c->viewArea->getQuantity(CViewArea::qOuterBorderLeft) + w / 2;
    y = c->viewArea->getQuantity(CViewArea::qOuterBorderTop) + h / 2;
  }
  CView* knob = nullptr;
  CKnobLabels* labels = nullptr;
};

int captions(CObject* parent) {
  int n = 0;
  for (CObject* child : parent->getChildren()) n += dynamic_cast<CCaption*>(child) != nullptr;
  return n;
}

constexpr double kCx = 37.0, kCy = 0.4527027027027027 * 74; // 33.5

struct Point {
  double x, y;
};

// The caption centred straight above the knob centre at the radius (pixels).
void expectAbove(CCaption* c, double radius, Point centre = {kCx, kCy}) {
  ASSERT_NE(c, nullptr);
  double x = 0, y = 0;
  SLabelsRig::centre(c, x, y);
  EXPECT_NEAR(x, centre.x, 0.5);
  EXPECT_NEAR(y, centre.y - radius, 1.0);
}

TEST(CKnobLabels, SevenTitlesOnTheArc) {
  SLabelsRig rig;
  CKnobLabels* labels = rig.add(false, {"0", "1", "2", "3", "4", "5", "6"});
  ASSERT_NE(labels, nullptr);
  ASSERT_EQ(labels->labels.size(), 7u);
  for (size_t k = 0; k < 7; ++k) {
    ASSERT_NE(labels->labels[k], nullptr);
    EXPECT_EQ(labels->labels[k]->getAttrString("title").compare(CString(std::to_string(k).c_str())), 0);
    const double a = 6.283185307179586 * (0.15 + 0.7 * double(k) / 6) - 6.283185307179586 / 4;
    double x = 0, y = 0;
    SLabelsRig::centre(labels->labels[k], x, y);
    // Whole pixels: within a pixel of the exact point.
    EXPECT_NEAR(x, kCx - std::cos(a) * 38.5, 1.0) << k;
    EXPECT_NEAR(y, kCy - std::sin(a) * 38.5, 1.0) << k;
    EXPECT_EQ(labels->labels[k]->viewArea->getQuantity(CViewArea::qOuterBorderLeft),
              std::round(labels->labels[k]->viewArea->getQuantity(CViewArea::qOuterBorderLeft)));
  }
  // The middle one straight above the centre.
  expectAbove(labels->labels[3], 38.5);
}

TEST(CKnobLabels, FollowsTheListAsItShrinksAndGrows) {
  SLabelsRig rig;
  CKnobLabels* labels = rig.add(false, {"a", "b", "c", "d", "e", "f", "g"});
  ASSERT_NE(labels, nullptr);
  CCaption* first = labels->labels[0];
  rig.setTitles({"a", "b", "c", "d", "E"});
  ASSERT_EQ(labels->labels.size(), 5u);
  EXPECT_EQ(labels->labels[0], first);
  EXPECT_EQ(captions(labels), 5);
  EXPECT_EQ(labels->labels[4]->getAttrString("title").compare(CString("E")), 0);
  rig.setTitles({"a", "b", "c", "d", "e", "f", "g"});
  ASSERT_EQ(labels->labels.size(), 7u);
  EXPECT_EQ(labels->labels[0], first);
  EXPECT_EQ(captions(labels), 7);
  // One title: straight above.
  rig.setTitles({"only"});
  ASSERT_EQ(labels->labels.size(), 1u);
  expectAbove(labels->labels[0], 38.5);
}

// At scale 1 on pixel ratio 2 the label sits 77 pixels above the centre
// of a knob 148 pixels wide.
TEST(CKnobLabels, RadiusFollowsTheScale) {
  SLabelsRig rig;
  rig.root->viewArea->scale->pixelRatio = 2;
  rig.root->viewArea->scale->uiScale = 2;
  rig.knob->viewArea->clipRect = rig.knob->viewArea->totalRect = {40, 20, 148, 148};
  CKnobLabels* labels = rig.add(false, {"only"});
  ASSERT_NE(labels, nullptr);
  labels->viewArea->clipRect = labels->viewArea->totalRect = {40, 20, 148, 148};
  rig.setTitles({"top"});
  ASSERT_EQ(labels->labels.size(), 1u);
  expectAbove(labels->labels[0], 77, {74, 0.4527027027027027 * 148});
}

TEST(CKnobLabels, SmallCirclesCaptionEveryThird) {
  SLabelsRig rig;
  CKnobLabels* labels = rig.add(true, {"0", "1", "2", "3", "4", "5", "6"});
  ASSERT_NE(labels, nullptr);
  ASSERT_EQ(labels->labels.size(), 7u);
  for (size_t k = 0; k < 7; ++k) EXPECT_EQ(labels->labels[k] != nullptr, k % 3 == 0) << k;
}

} // namespace
} // namespace zel
