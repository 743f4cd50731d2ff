// The view class: the tree dump and the answer to a close request.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/ConsoleCapture.h"
#include "Support/HeadlessEditor.h"
#include "UI/CView.h"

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
  CError* onConfirm(CAttrMap& args) {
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
