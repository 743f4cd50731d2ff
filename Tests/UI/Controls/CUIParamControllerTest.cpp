// The parameter controller on an open headless window and an in-process
// audio side (ParamControlFixture): shift, scale and absolute drags with
// their limits, rounding and vetoes, wheel steps, resets, one-shot
// scaling, the update timer, the active audio groups and the undo records
// that each gesture leaves.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Core/CCreatorTable.h"
#include "Support/ConsoleCapture.h"
#include "Support/ObjectTree.h"
#include "Support/ParamControlFixture.h"
#include "UI/CGlobalSettings.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/Controls/CControlSurfaceExtern.h"
#include "UI/Controls/CUIParamController.h"

namespace zel {
namespace {

using test::Log;
using test::only;

// A surface that vetoes the elements listed in its "vetoed" ("1;3").
class VetoSurface : public CControlSurfaceExtern {
public:
  bool isElementScaled(CUIParam*, uint32_t element) override {
    CStringArray vetoed;
    getAttrString("vetoed").split(vetoed, ';', true, true);
    for (const CString* v : vetoed)
      if (v->toInt(-1) == int32_t(element)) return false;
    return true;
  }

protected:
  ~VetoSurface() override = default;
};

const CCreatorRecord kSurfaces[] = {
    {"test:veto-surface", &createObject<VetoSurface>, &CView::registerHandlers},
    {"", nullptr, nullptr},
};


using Args = std::vector<std::pair<const char*, const char*>>;

// Runs the controller's event with the arguments as text; the error's lines.
std::string run(CUIParamController* controller, const char* event, const Args& entries = {}) {
  CAttrMap args;
  for (const auto& [name, value] : entries) args.findOrInsert(name)->value.setFromText(value);
  return test::takeAllLines(controller->runEvent(CString(event), args));
}

// A UI parameter on "live" with the values given (normalised), a
// controller, the drag precision 0.005 and the pointer in the control.
struct SRig : test::ParamControlFixture {
  explicit SRig(std::initializer_list<double> values = {0.5}, const test::AttributeList& attributes = {},
                const char* bridge = "live") {
    test::registerOnce(kSurfaces);
    settings = find<CGlobalSettings>("global-settings");
    settings->dragPrecision = 0.005;
    settings->mouseWheelPrecision = 0.05;
    param = addParam("ui-param", bridge);
    int32_t e = 0;
    for (double v : values) setValue(param, e++, v);
    controller = addController(attributes);
    move(40, 30);
    requests();
  }
  double at(int32_t element, int32_t group = -1) { return value(param, element, group); }
  CGlobalSettings* settings = nullptr;
  CUIParam* param = nullptr;
  CUIParamController* controller = nullptr;
};

TEST(CUIParamController, ShiftDrags) {
  struct SCase {
    const char* name;
    const char* vertical;
    double dx, dy;
    bool invert;
    double expected;
  } const cases[] = {
      {"20 px down lowers", "true", 0, 20, false, 0.4},
      {"20 px up raises", "true", 0, -20, false, 0.6},
      {"inverted", "true", 0, 20, true, 0.6},
      {"horizontal: rightwards rises", "false", 20, 0, false, 0.6},
      {"horizontal: leftwards falls", "false", -20, 0, false, 0.4},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    SRig rig({0.5}, {{"is-vertical", k.vertical}});
    ASSERT_NE(rig.controller, nullptr);
    rig.controller->beginDrag(CUIParamController::kShift, 0, 1, nullptr, false, false);
    rig.move(40 + k.dx, 30 + k.dy);
    rig.controller->moveDrag(false, k.invert, true);
    EXPECT_NEAR(rig.at(0), k.expected, 1e-9);
    rig.controller->endDrag();
  }
}

// Elements at 0.2 and 0.6 scale around 0.4, the readout showing the factor.
TEST(CUIParamController, ScaleDragsAndTheReadout) {
  struct SCase {
    double d;
    double first, second;
    const char* title;
  } const cases[] = {{0.5, 0.3, 0.5, "50%"}, {1.2, 0.44, 0.36, "-20%"}, {0.0, 0.2, 0.6, "100%"}};
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.title);
    SRig rig({0.2, 0.6}, {{"scale-readout", "^scale-frame.scale"}});
    ASSERT_EQ(rig.load(R"(<core:object name="scale-frame" is-hidden="1"><core:object name="scale"/></core:object>)"), "");
    CObject* frame = rig.control->findChild(CString("scale-frame"));
    ASSERT_EQ(run(rig.controller, "start-scale", {{"element", "0"}, {"element-count", "2"}}), "");
    EXPECT_NEAR(rig.controller->referenceValue, 0.4, 1e-12);
    EXPECT_EQ(test::text(frame->findChild(CString("scale"))->getAttrString("title")), "100%");
    EXPECT_EQ(frame->getAttrInt("is-hidden"), 0);
    rig.move(40, 30 + k.d / 0.005);
    ASSERT_EQ(run(rig.controller, "advance-scale"), "");
    EXPECT_NEAR(rig.at(0), k.first, 1e-9);
    EXPECT_NEAR(rig.at(1), k.second, 1e-9);
    EXPECT_EQ(test::text(frame->findChild(CString("scale"))->getAttrString("title")), k.title);
    ASSERT_EQ(run(rig.controller, "finish-scale"), "");
    EXPECT_EQ(frame->getAttrInt("is-hidden"), 1);
  }

  // Without a readout the gesture runs all the same.
  SRig rig({0.2, 0.6});
  ASSERT_EQ(run(rig.controller, "start-scale", {{"element", "0"}, {"element-count", "2"}}), "");
  rig.move(40, 130);
  rig.controller->moveDrag(false, false, false);
  EXPECT_NEAR(rig.at(0), 0.3, 1e-9);
  rig.controller->endDrag();
}

TEST(CUIParamController, SurfaceVetoesAnElement) {
  SRig rig({0.2, 0.6, 0.8}, {{"control-surface", "^surface"}});
  ASSERT_EQ(rig.load(R"(<test:veto-surface name="surface" vetoed="1" update-fps="0"/>)"), "");
  rig.controller->beginDrag(CUIParamController::kScale, 0, 3, nullptr, false, false);
  rig.move(40, 130);
  rig.controller->moveDrag(false, false, false);
  // Reference 0.5 over all elements; element 1 keeps its value and is not written.
  EXPECT_NEAR(rig.at(0), 0.35, 1e-9);
  EXPECT_NEAR(rig.at(1), 0.6, 1e-9);
  EXPECT_NEAR(rig.at(2), 0.65, 1e-9);
  const Log changes = only(rig.requests(), "change-param");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_NE(changes[0].find(" 0+1 "), std::string::npos) << changes[0];
  EXPECT_NE(changes[1].find(" 2+1 "), std::string::npos) << changes[1];
  rig.controller->endDrag();
}

// A value past an end fixes the drag's limit there: the way back starts at once.
TEST(CUIParamController, LimitStopsAccumulating) {
  SRig rig({0.95});
  rig.controller->beginDrag(CUIParamController::kShift, 0, 1, nullptr, false, false);
  rig.move(40, 30 - 14); // 1.02
  rig.controller->moveDrag(false, false, true);
  EXPECT_NEAR(rig.at(0), 1.0, 1e-9);
  rig.move(40, 30 - 34);
  rig.controller->moveDrag(false, false, true);
  rig.move(40, 30 - 24);
  rig.controller->moveDrag(false, false, true);
  EXPECT_NEAR(rig.at(0), 0.97, 1e-9);
  rig.controller->endDrag();

  // Without limiting the offset runs on.
  rig.controller->beginDrag(CUIParamController::kShift, 0, 1, nullptr, false, false);
  rig.move(40, 30 + 14); // 0.97 - 0.07
  rig.controller->moveDrag(false, false, false);
  rig.move(40, 30 + 200);
  rig.controller->moveDrag(false, false, false);
  rig.move(40, 30 + 190);
  rig.controller->moveDrag(false, false, false);
  EXPECT_NEAR(rig.at(0), 0.02, 1e-9);
  rig.controller->endDrag();
}

// "steps" runs from -4 to 4 in whole steps.
TEST(CUIParamController, SteppedValuesRoundHalfAwayFromZero) {
  const struct {
    double plain, expected;
  } cases[] = {{2.5, 3}, {-2.5, -3}, {1.4, 1}, {-0.4, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.plain);
    SRig rig({0.5}, {}, "steps");
    rig.controller->beginDrag(CUIParamController::kShift, 0, 1, nullptr, false, false);
    // Up raises: d = -(plain / 8).
    rig.move(40, 30 - k.plain / 8 / 0.005);
    rig.controller->moveDrag(false, false, true);
    EXPECT_EQ(rig.param->getValue(0)[0], k.expected);
    rig.controller->endDrag();
  }
}

TEST(CUIParamController, AbsoluteDrags) {
  SRig rig({0.2, 0.9});
  rig.controller->beginDrag(CUIParamController::kAbsolute, -1, -1, nullptr, false, false);
  rig.move(40, 200);
  rig.controller->moveDrag(false, false, true);
  EXPECT_NEAR(rig.at(0), 0.2, 1e-9);
  rig.controller->setDragValue(0.3);
  EXPECT_NEAR(rig.at(0), 0.3, 1e-9);
  EXPECT_NEAR(rig.at(1), 0.3, 1e-9);
  rig.controller->endDrag();
  // Outside a gesture: nothing.
  rig.controller->setDragValue(0.7);
  EXPECT_NEAR(rig.at(0), 0.3, 1e-9);
}

TEST(CUIParamController, WheelSteps) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct SCase {
    const char* name;
    const char* bridge;
    bool fine;
    double delta;
    double expected; // plain for "steps", normalised for "live"
    size_t records;
  } const cases[] = {
      {"stepped up", "steps", false, 0.02, 1, 1},
      {"stepped down", "steps", false, -0.02, -1, 1},
      {"stepped: no sign, no step", "steps", false, 0.0, 0, 0},
      {"stepped: too small", "steps", false, 0.005, 0, 0},
      {"stepped: no number", "steps", false, nan, 0, 0},
      {"continuous", "live", false, 1.0, 0.55, 1},
      {"continuous fine", "live", true, -1.0, 0.45, 1},
      {"continuous: no number", "live", false, nan, 0.5, 0},
      {"continuous: zero", "live", false, 0.0, 0.5, 0},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    SRig rig({0.5}, {}, k.bridge);
    rig.settings->shiftKeyPrecision = 0.1;
    if (std::string(k.bridge) == "live") rig.settings->mouseWheelPrecision = 0.05 / (k.fine ? 0.1 : 1.0);
    rig.controller->applyWheel(0, 1, k.fine, k.delta);
    if (std::string(k.bridge) == "steps") EXPECT_EQ(rig.param->getValue(0)[0], k.expected);
    else EXPECT_NEAR(rig.at(0), k.expected, 1e-9);
    const Log requests = rig.requests();
    EXPECT_EQ(only(requests, "submit-undo-data").size(), k.records);
    if (k.records) {
      EXPECT_EQ(only(requests, "create-undo-data").at(0).substr(0, 19), "create-undo-data u2");
    }
  }
}

TEST(CUIParamController, WheelStepsOnOneElementMerge) {
  SRig rig({0.5, 0.5});
  rig.controller->applyWheel(1, 1, false, 1.0);
  rig.controller->applyWheel(1, 1, false, 1.0);
  rig.controller->applyWheel(0, 2, false, 1.0);
  const Log creates = only(rig.requests(), "create-undo-data");
  ASSERT_EQ(creates.size(), 3u);
  for (int i = 0; i < 2; ++i) EXPECT_NE(creates[i].find("merge=1 1"), std::string::npos) << creates[i];
  EXPECT_NE(creates[2].find("merge=1 -1"), std::string::npos) << creates[2];
  EXPECT_NEAR(rig.at(1), 0.65, 1e-9);
}

TEST(CUIParamController, WheelDuringADrag) {
  // After the first move the edit is open: the wheel does nothing.
  SRig rig;
  rig.controller->beginDrag(CUIParamController::kShift, 0, 1, nullptr, false, false);
  rig.move(40, 40);
  rig.controller->moveDrag(false, false, true);
  rig.controller->applyWheel(0, 1, false, 1.0);
  EXPECT_NEAR(rig.at(0), 0.45, 1e-9);
  rig.controller->endDrag();

  // Before it the step lands and the start value follows it.
  SRig early;
  early.controller->beginDrag(CUIParamController::kShift, 0, 1, nullptr, false, false);
  early.controller->applyWheel(0, 1, false, 1.0);
  EXPECT_NEAR(early.at(0), 0.55, 1e-9);
  early.move(40, 40);
  early.controller->moveDrag(false, false, true);
  EXPECT_NEAR(early.at(0), 0.5, 1e-9);
  early.controller->endDrag();
}

// Queued values: each tick writes the last one, the end of the drag the rest.
TEST(CUIParamController, UpdateTimerPacesTheWrites) {
  SRig rig({0.5}, {{"update-fps", "30"}});
  ASSERT_NE(rig.controller->updateTimer, nullptr);
  EXPECT_EQ(test::text(rig.controller->updateTimer->getShortName()), "update-timer");
  rig.controller->beginDrag(CUIParamController::kShift, 0, 1, nullptr, false, false);
  rig.move(40, 40);
  rig.controller->moveDrag(false, false, true);
  rig.move(40, 50);
  rig.controller->moveDrag(false, false, true);
  EXPECT_EQ(only(rig.requests(), "change-param").size(), 0u);
  rig.editor.loop().advance(std::chrono::milliseconds(40));
  Log changes = only(rig.requests(), "change-param");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_NEAR(rig.at(0), 0.4, 1e-9);
  rig.move(40, 60);
  rig.controller->moveDrag(false, false, true);
  rig.controller->endDrag();
  const Log requests = rig.requests();
  EXPECT_EQ(only(requests, "change-param").size(), 1u);
  EXPECT_EQ(only(requests, "submit-undo-data"), (Log{"submit-undo-data u1 Live change (Main)"}));
  EXPECT_NEAR(rig.at(0), 0.35, 1e-9);

  // A rate of 0 stops the timer; a missing template is an error and leaves none.
  ASSERT_EQ(test::takeAllLines(rig.controller->setUpdateFps(0)), "");
  EXPECT_EQ(rig.controller->updateTimer, nullptr);
  EXPECT_EQ(rig.controller->findChild(CString("update-timer")), nullptr);
  test::setText(rig.controller, "timer-tag", "ui:no-timer");
  const std::string error = test::takeAllLines(rig.controller->setUpdateFps(10));
  EXPECT_NE(error.find("Run-time template 'ui:no-timer' does not exist."), std::string::npos) << error;
  EXPECT_NE(error.find("CUIParamController"), std::string::npos) << error;
  EXPECT_EQ(rig.controller->updateTimer, nullptr);
  EXPECT_EQ(rig.controller->findChild(CString("update-timer")), nullptr);
}

TEST(CUIParamController, CountParameter) {
  struct SCase {
    double count;
    int32_t elements;
  } const cases[] = {{2.5, 3}, {0.0, 0}, {-3.0, 0}};
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.count);
    SRig rig({0.2, 0.6, 0.2, 0.6}, {{"ui-param-count", "^count"}});
    ASSERT_EQ(rig.load(R"(<ui:param-bridge name="keep-bridge" interface-client="ui.interface-client" param="plugin.modMain.keep"/>)",
                       rig.editor.root()->findObject(CString("ui"))),
              "");
    rig.poll();
    ASSERT_EQ(rig.load(R"(<ui:ui-param name="count" bridge="ui.keep-bridge" group-selector="0"/>)"), "");
    auto* count = dynamic_cast<CUIParam*>(rig.control->findChild(CString("count")));
    ASSERT_NE(count, nullptr);
    CUIParamValue plain;
    plain[0] = k.count;
    count->setValue(0, -1, plain);
    EXPECT_EQ(rig.controller->getElementCount(), k.elements);
    rig.controller->setScale(-1, -1, 0.0);
    // Scaled by 0 around the middle of the driven elements (0.4).
    for (int32_t e = 0; e < 4; ++e) EXPECT_NEAR(rig.at(e), e < k.elements ? 0.4 : (e % 2 ? 0.6 : 0.2), 1e-9) << e;
    rig.controller->beginDrag(CUIParamController::kScale, -1, -1, nullptr, false, false);
    EXPECT_EQ(rig.controller->startValues.count, k.elements);
    if (!k.elements) {
      EXPECT_EQ(rig.controller->referenceValue, 0.5);
    }
    rig.controller->endDrag();
  }
}

TEST(CUIParamController, OneShotScaling) {
  SRig rig({0.2, 0.6});
  struct SCase {
    const char* name;
    Args args;
    double first, second;
    size_t records;
  } const cases[] = {
      {"no factor: nothing", {{"element", "0"}, {"element-count", "2"}}, 0.2, 0.6, 0},
      {"no number: nothing", {{"scale", "x"}}, 0.2, 0.6, 0},
      {"halved around 0.4", {{"scale", "0.5"}, {"element", "0"}, {"element-count", "2"}}, 0.3, 0.5, 1},
      {"all elements", {{"scale", "2"}}, 0.2, 0.6, 1},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(run(rig.controller, "scale", k.args), "");
    EXPECT_NEAR(rig.at(0), k.first, 1e-9);
    EXPECT_NEAR(rig.at(1), k.second, 1e-9);
    EXPECT_EQ(only(rig.requests(), "submit-undo-data").size(), k.records);
  }
  rig.controller->setScale(0, 2, std::numeric_limits<double>::infinity());
  EXPECT_EQ(rig.requests(), Log{});
}

TEST(CUIParamController, Resets) {
  SRig rig({0.7, 0.9}, {{"use-first-element-reset", "true"}});
  rig.controller->resetToDefault(-1, -1);
  const Log resets = only(rig.requests(), "reset-param");
  ASSERT_EQ(resets.size(), 2u);
  EXPECT_NE(resets[0].find(" g0 e0 ") , std::string::npos) << resets[0];
  EXPECT_NE(resets[0].find("first=1"), std::string::npos) << resets[0];
  rig.poll();
  EXPECT_NEAR(rig.at(0), 0.5, 1e-9);
  EXPECT_NEAR(rig.at(1), 0.5, 1e-9);
  rig.controller->resetToDefault(0, 0);
  EXPECT_EQ(rig.requests(), Log{});
}

// A slave whose master drives the same bridge leaves the edit to the master.
TEST(CUIParamController, SlaveOnTheMastersBridge) {
  SRig rig({0.5, 0.5});
  CUIParamController* slave = rig.addController({}, "slave");
  rig.requests();
  rig.controller->beginDrag(CUIParamController::kShift, 0, 1, nullptr, false, false);
  slave->beginDrag(CUIParamController::kShift, 1, 1, rig.controller, false, false);
  rig.move(40, 50);
  rig.controller->moveDrag(false, false, true);
  // The linked drag takes the master's step, as the knob hands it on.
  slave->drag.trackedValues.front()->stepY = rig.controller->drag.trackedValues.front()->stepY;
  slave->moveDrag(false, false, true);
  EXPECT_FALSE(slave->editOpen);
  EXPECT_NEAR(rig.at(0), 0.4, 1e-9);
  EXPECT_NEAR(rig.at(1), 0.4, 1e-9);
  slave->endDrag();
  rig.controller->endDrag();
  // Both changes in the master's record.
  const Log requests = rig.requests();
  EXPECT_EQ(only(requests, "change-param").size(), 2u);
  EXPECT_EQ(only(requests, "submit-undo-data"), (Log{"submit-undo-data u1 Live change (Main)"}));
}

// With the multi-change display shown, items name the groups by number from 1.
TEST(CUIParamController, ActiveGroupsMirrorTheChange) {
  SRig rig({0.5}, {{"active-audio-groups", "^groups"}});
  ASSERT_EQ(rig.load(R"(<ui:value-list-manual name="groups"/>)"), "");
  auto* groups = dynamic_cast<CValueList*>(rig.control->findChild(CString("groups")));
  ASSERT_NE(groups, nullptr);
  CStringArray items;
  items.add("Main;1");
  items.add("Third;3");
  items.add("No number");
  ASSERT_EQ(test::takeAllLines(groups->setValues(items)), "");
  for (int32_t g : {1, 2}) test::ParamControlFixture::setValue(rig.param, 0, 0.3, g);
  rig.requests();
  rig.controller->setMultiChangeShown(true);
  rig.controller->beginDrag(CUIParamController::kShift, 0, 1, nullptr, false, false);
  rig.move(40, 10); // +0.1
  rig.controller->moveDrag(false, false, true);
  rig.controller->endDrag();
  EXPECT_NEAR(rig.at(0, 0), 0.6, 1e-9);
  EXPECT_NEAR(rig.at(0, 1), 0.3, 1e-9);
  EXPECT_NEAR(rig.at(0, 2), 0.4, 1e-9);
  const Log changes = only(rig.requests(), "change-param");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_NE(changes[0].find(" g0 "), std::string::npos) << changes[0];
  EXPECT_NE(changes[1].find(" g2 "), std::string::npos) << changes[1];

  // A reset resets the groups shown; once the display hid, the own group only.
  rig.controller->resetToDefault(0, 1);
  EXPECT_EQ(only(rig.requests(), "reset-param").size(), 2u);
  rig.controller->setMultiChangeShown(false);
  rig.controller->resetToDefault(0, 1);
  const Log resets = only(rig.requests(), "reset-param");
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_NE(resets[0].find(" g0 "), std::string::npos) << resets[0];
}

// One drag is one record, named after what changed; none stays open after unlinking.
TEST(CUIParamController, OneRecordPerDrag) {
  SRig rig;
  const int32_t pending = rig.base.base->getPendingUndoCount();
  rig.controller->beginDrag(CUIParamController::kShift, 0, 1, nullptr, false, false);
  for (int y : {35, 40, 45, 50}) {
    rig.move(40, y);
    rig.controller->moveDrag(false, false, true);
  }
  rig.controller->endDrag();
  const Log requests = rig.requests();
  EXPECT_EQ(only(requests, "change-param").size(), 4u);
  EXPECT_EQ(only(requests, "submit-undo-data"), (Log{"submit-undo-data u1 Live change (Main)"}));
  EXPECT_EQ(only(requests, "create-undo-data"), (Log{"create-undo-data u2  merge=0 -1"}));

  // A drag that changes nothing submits nothing.
  rig.controller->beginDrag(CUIParamController::kShift, 0, 1, nullptr, false, false);
  rig.controller->endDrag();
  EXPECT_EQ(only(rig.requests(), "submit-undo-data"), Log{});

  EXPECT_EQ(rig.base.base->getPendingUndoCount(), pending);
  rig.controller->release();
  rig.poll();
  EXPECT_EQ(rig.requests(), (Log{"remove-undo-data u2"}));
  EXPECT_EQ(rig.base.base->getPendingUndoCount(), pending - 1);
}

// Without a client the drag's edit makes the UI parameter's own record;
// without the settings the precisions are those of a setting at 0.
TEST(CUIParamController, WithoutClientOrSettings) {
  SRig rig({0.5}, {{"interface-client", "ui.nothing"}});
  EXPECT_FALSE(rig.controller->combining);
  test::ConsoleCapture console;
  rig.find<CGlobalSettings>("global-settings")->release();
  rig.controller->beginDrag(CUIParamController::kShift, 0, 1, nullptr, false, false);
  rig.move(40, 32); // 2 px at 0.05
  rig.controller->moveDrag(false, false, true);
  rig.controller->endDrag();
  EXPECT_NEAR(rig.at(0), 0.4, 1e-9);
  const Log requests = rig.requests();
  EXPECT_EQ(only(requests, "create-undo-data"), (Log{"create-undo-data u1 Live change (Main) merge=0 -1"}));
  EXPECT_EQ(only(requests, "submit-undo-data"), (Log{"submit-undo-data u1 "}));
  rig.controller->applyWheel(0, 1, false, 1.0);
  EXPECT_NEAR(rig.at(0), 0.6, 1e-9);
}

} // namespace
} // namespace zel
