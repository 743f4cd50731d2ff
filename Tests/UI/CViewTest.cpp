// The view class: the tree dump and the answer to a close request.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/ConsoleCapture.h"
#include "Support/HeadlessEditor.h"
#include "UI/CView.h"
#include "UI/CViewColors.h"
#include "UI/Resources/CImageSetObject.h"

namespace zel {
namespace {

using Log = std::vector<std::string>;

TEST(CView, DumpViewTree) {
  test::HeadlessEditor editor;
  test::EditorView* root = editor.addView("main", nullptr);
  test::EditorView* knob = editor.addView("knob", root);
  test::setText(knob, "hint", "Gain");
  CObject* plain = nullptr;
  ASSERT_EQ(test::takeAllLines(knob->addChild(&plain, CString("core:object"), CString("data"), 0)), "");
  test::setText(plain, "rate", "2");
  test::ConsoleCapture console;
  CStringArray extra;
  extra.add("extra line");
  ASSERT_EQ(test::takeAllLines(root->dumpViewTree(nullptr, 0, &extra)), "");
  Log lines = console.lines();
  // Each area's placement is five lines; keep their first words.
  for (std::string& line : lines)
    if (line.find("* ") != std::string::npos) line = line.substr(0, line.find(':'));
  const Log expected = {
      "<main> // ui.main",
      "    extra line",
      "    * COMPACT-SIZE",
      "    * CLIP-AREA",
      "    * INNER-BORDER",
      "    * OUTER-BORDER",
      "    * PLACEMENT",
      "    full-name=\"ui.main\"",
      "    is-root-view=\"true\"",
      "    <knob>    ",
      "        * COMPACT-SIZE",
      "        * CLIP-AREA",
      "        * INNER-BORDER",
      "        * OUTER-BORDER",
      "        * PLACEMENT",
      "        full-name=\"ui.main.knob\"",
      "        hint=\"Gain\"",
      "        <data>    ",
      "            full-name=\"ui.main.knob.data\"",
      "            rate=\"2\"",
      "        </data>    ",
      "    </knob>    ",
      "</main>",
  };
  EXPECT_EQ(lines, expected);
}

TEST(CView, PreCloseWindowConfirms) {
  test::HeadlessEditor editor;
  test::EditorView* root = editor.addView("main", nullptr);
  CAttrMap args;
  EXPECT_EQ(test::takeMessage(root->onPreCloseWindow(args)), "Unable to find object '' ('') at ui.main.");
}

} // namespace
} // namespace zel

namespace zel {
namespace {

// A window closer that records the answers it gets.
class AnswerLog : public CObject {
public:
  static CObject* create() { return createObject<AnswerLog>(); }
  static void registerHandlers(CClassTable& table) {
    CObject::registerHandlers(table);
    ZEL_EVENT_HANDLER_ARGS(table, "confirm-close-window", AnswerLog, onConfirm);
  }
  [[nodiscard]] CError* onConfirm(CAttrMap& args) {
    answers.push_back(std::to_string(args.find(CString("queue-id"))->value.getInt()) + " " +
                      test::text(args.find(CString("window"))->value.getString()));
    return nullptr;
  }
  std::vector<std::string> answers;

protected:
  ~AnswerLog() override = default;
};

const CCreatorRecord kAnswerCreators[] = {
    {"test:answer-log", &AnswerLog::create, &AnswerLog::registerHandlers},
    {"", nullptr, nullptr},
};

TEST(CView, PreCloseWindowAnswersTheCloser) {
  test::registerOnce(kAnswerCreators);
  test::HeadlessEditor editor;
  test::EditorView* root = editor.addView("main", nullptr);
  CObject* log = nullptr;
  ASSERT_EQ(test::takeAllLines(editor.root()->addChild(&log, CString("test:answer-log"), CString("closer"), 0)), "");
  auto* closer = static_cast<AnswerLog*>(log);
  CAttrMap args;
  args.findOrInsert(CString("window-closer"))->value.setFromText("closer");
  ASSERT_EQ(test::takeAllLines(root->onPreCloseWindow(args)), "");
  args.findOrInsert(CString("queue-id"))->value.setInt(4);
  ASSERT_EQ(test::takeAllLines(root->onPreCloseWindow(args)), "");
  EXPECT_EQ(closer->answers, (Log{"0 ui.main", "4 ui.main"}));
}

} // namespace
} // namespace zel

namespace zel {
namespace {

TEST(CView, AttributeHandlers) {
  test::HeadlessEditor editor;
  test::EditorView* root = editor.addView("main", nullptr, 0, 0, 100, 100);
  test::EditorView* owner = editor.addView("owner", root, 0, 0, 10, 10);
  test::EditorView* sharer = editor.addView("sharer", root, 0, 0, 10, 10);
  owner->colors = std::make_shared<CViewColors>(owner->getFullName());
  owner->colors->setBaseName(CString("Panel"));
  sharer->colors = owner->colors;
  sharer->sharedColors = true;
  auto set = [](CView* v, const char* name, const char* value) {
    v->fullRepaint = false;
    return test::takeAllLines(v->setAttribute(CString(name), CString(value), 1));
  };

  // "debug-area" the same twice: one invalidation.
  ASSERT_EQ(set(owner, "debug-area", "true"), "");
  EXPECT_TRUE(owner->debugArea);
  EXPECT_TRUE(owner->fullRepaint);
  ASSERT_EQ(set(owner, "debug-area", "true"), "");
  EXPECT_FALSE(owner->fullRepaint);

  // "color": the owner renames its table; the sharer ignores it.
  owner->colors->refresh();
  ASSERT_EQ(set(owner, "color", "Knob"), "");
  EXPECT_EQ(test::text(owner->colors->getBaseName()), "Knob");
  EXPECT_TRUE(owner->colors->isDirty());
  EXPECT_TRUE(owner->fullRepaint);
  ASSERT_EQ(set(sharer, "color", "Other"), "");
  EXPECT_EQ(test::text(owner->colors->getBaseName()), "Knob");
  EXPECT_FALSE(sharer->fullRepaint);
  // A palette change still marks a shared table dirty.
  owner->colors->refresh();
  ASSERT_EQ(test::takeAllLines(sharer->runEvent(CString("dynamic-palette-updated"))), "");
  EXPECT_TRUE(owner->colors->isDirty());

  ASSERT_EQ(test::takeAllLines(root->runEvent(CString("request-view-area-updates"))), "");
  EXPECT_TRUE(root->sendViewAreaUpdates);
  ASSERT_EQ(set(root, "is-gradient-animated", "true"), "");
  EXPECT_TRUE(root->gradientAnimated);
}

class PopupProbe : public CView {
public:
  static CObject* create() { return createObject<PopupProbe>(); }
  [[nodiscard]] CError* onPopupResult(CAttrMap&) override {
    got.push_back("result");
    return nullptr;
  }
  [[nodiscard]] CError* onPopupToggle(CAttrMap&) override {
    got.push_back("toggle");
    return nullptr;
  }
  Log got;

protected:
  ~PopupProbe() override = default;
};

const CCreatorRecord kProbeCreators[] = {
    {"test:popup-probe", &PopupProbe::create, &CView::registerHandlers},
    {"", nullptr, nullptr},
};

TEST(CView, WindowEventsAndTheClassTable) {
  test::HeadlessEditor editor;
  test::EditorView* root = editor.addView("main", nullptr);
  // Without a window object: nothing to do.
  EXPECT_EQ(test::takeAllLines(root->runEvent(CString("close-window"))), "");
  EXPECT_EQ(test::takeAllLines(root->runEvent(CString("minimize-window"))), "");
  // With one, its own event runs (this window object has none).
  editor.addWindow(root);
  EXPECT_EQ(test::takeMessage(root->runEvent(CString("close-window"))), "Unknown event 'close-window'.");

  // "popup-result" sorts before "popup-toggle"; each reaches its own handler.
  test::registerOnce(kProbeCreators);
  CAttrMap pending;
  pending.findOrInsert(CString("is-root-view"))->value.setFromText("true");
  PopupProbe* probe = nullptr;
  ASSERT_EQ(test::takeAllLines(editor.root()->createChild(&probe, CString("test:popup-probe"), CString("probe"), false, &pending)), "");
  CAttrMap args;
  ASSERT_EQ(test::takeAllLines(probe->runEvent(CString("popup-result"), args)), "");
  ASSERT_EQ(test::takeAllLines(probe->runEvent(CString("popup-toggle"), args)), "");
  EXPECT_EQ(probe->got, (Log{"result", "toggle"}));

  CClassTable table;
  CView::registerHandlers(table);
  for (const char* name : {"color", "debug-area", "image-set-range", "is-gradient-animated"})
    EXPECT_NE(table.attributes.find(CString(name)), nullptr) << name;
  for (const char* name : {"close-window", "drop-files", "dynamic-palette-updated", "gradient-timer", "minimize-window",
                           "pre-close-window", "popup-closed", "popup-created", "popup-result", "popup-toggle",
                           "request-view-area-updates", "mouse-enter", "set-state"})
    EXPECT_NE(table.events.find(CString(name)), nullptr) << name;
}

} // namespace
} // namespace zel

namespace zel {
namespace {

TEST(CView, ImageSet) {
  test::HeadlessEditor editor;
  test::EditorView* view = editor.addView("main", nullptr);
  CAttrMap pending;
  pending.findOrInsert(CString("file"))->value.setFromText("../../../Gfx/Imagesets/button.is");
  CImageSetObject* sets = nullptr;
  ASSERT_EQ(test::takeAllLines(editor.root()->findObject(CString("ui"))->createChild(
                &sets, CString("imageset"), CString("button"), false, &pending)),
            "");
  ASSERT_NE(sets->getImageSet(), nullptr);
  auto set = [&](const char* value) {
    view->fullRepaint = false;
    return test::takeMessage(view->setAttribute(CString("image-set"), CString(value), 1));
  };
  ASSERT_EQ(set("ui.button"), "");
  EXPECT_EQ(view->imageSet, sets->getImageSet());
  EXPECT_TRUE(view->fullRepaint);
  // Each failure keeps the set.
  struct Case {
    const char* value;
    const char* message;
  } cases[] = {
      {"", "Object name attribute 'image-set' cannot be empty at ui.main."},
      {"ui.nothing", "Name attribute 'image-set' refers to a non-existent object 'ui.nothing' ('ui.nothing') at ui.main."},
      {"ui", "Name attribute 'image-set' refers to object 'ui' ('ui') of incompatible type at ui.main."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set(c.value), c.message);
    EXPECT_EQ(view->imageSet, sets->getImageSet());
  }
}

} // namespace
} // namespace zel
