// The mouse-move notifier: the parent gets every event under its own name,
// the target under the configured one, with the argument maps of the
// events that have them; nothing configured swallows the events; a forward
// back into the notifier stops with an error.

#include <gtest/gtest.h>

#include <string>

#include "Support/ControlBed.h"
#include "Support/ObjectTree.h"
#include "UI/Controls/CMouseMoveNotifier.h"

namespace zel {
namespace {

using test::takeAllLines;

struct NotifierBed : test::ControlBed {
  NotifierBed() {
    row = editor.addView("row", root, 0, 0, 100, 20);
    button = editor.addView("button", row, 0, 0, 20, 20);
    label = editor.addView("label", row, 20, 0, 80, 20);
  }
  // Runs the event on the notifier, with "x" 5 for the ones with arguments.
  std::string run(CMouseMoveNotifier* n, int32_t event) {
    const CString name(CMouseMoveNotifier::kEventNames[event]);
    const bool withArgs = event >= CMouseMoveNotifier::kMove && event != CMouseMoveNotifier::kTopExit;
    CAttrMap args;
    args.findOrInsert(CString("x"))->value.setDouble(5);
    return takeAllLines(withArgs ? n->runEvent(name, args) : n->runEvent(name));
  }
  test::EditorView* row;
  test::EditorView* button;
  test::EditorView* label;
};

TEST(CMouseMoveNotifier, Forwarding) {
  struct Case {
    const char* what;
    bool toParent;
    const char* target;  // null: no "target-view"
    const char* pressAs; // the configured name of "mouse-press"; null: its own
    const char* pressLog;
  } cases[] = {
      {"target", false, "^^button", nullptr, "button mouse-press"},
      {"parent", true, nullptr, nullptr, "label mouse-press"},
      {"both, the parent first", true, "^^button", nullptr, "label mouse-press|button mouse-press"},
      {"renamed", true, "^^button", "mouse-release", "label mouse-press|button mouse-release"},
      {"neither swallows", false, nullptr, nullptr, ""},
      {"an empty name skips the target", true, "^^button", "", "label mouse-press"},
      {"a target that is no view", false, "ui.global-settings", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NotifierBed bed;
    std::vector<std::string> keys;
    for (const char* name : CMouseMoveNotifier::kEventNames) keys.push_back(std::string(name) + "-event");
    test::Attributes all;
    for (size_t i = 0; i < keys.size(); ++i) {
      std::string value = CMouseMoveNotifier::kEventNames[i];
      if (i == CMouseMoveNotifier::kPress && c.pressAs) value = c.pressAs;
      all.push_back({keys[i].c_str(), value});
    }
    if (c.toParent) all.push_back({"is-send-to-parent", "true"});
    if (c.target) all.push_back({"target-view", c.target});
    auto* n = bed.add<CMouseMoveNotifier>("ui:mouse-move-notifier", "notifier", all, bed.label);
    ASSERT_NE(n, nullptr);
    bed.editor.takeEvents();

    EXPECT_EQ(bed.run(n, CMouseMoveNotifier::kPress), "");
    std::string log;
    for (const std::string& e : bed.editor.takeEvents()) log += (log.empty() ? "" : "|") + e;
    EXPECT_EQ(log, c.pressLog);

    // Every event reaches where the press did, under its own name here.
    for (int32_t e = 0; e < CMouseMoveNotifier::kEventCount; ++e) {
      if (e == CMouseMoveNotifier::kPress) continue;
      EXPECT_EQ(bed.run(n, e), "") << CMouseMoveNotifier::kEventNames[e];
      const test::EventLog events = bed.editor.takeEvents();
      const size_t expected = (c.toParent ? 1 : 0) + (c.target && c.target[0] == '^' ? 1 : 0);
      ASSERT_EQ(events.size(), expected) << CMouseMoveNotifier::kEventNames[e];
      for (const std::string& line : events)
        EXPECT_NE(line.find(CMouseMoveNotifier::kEventNames[e]), std::string::npos) << line;
    }
    // The argument map goes with the events that have one.
    if (c.target && c.target[0] == '^') {
      EXPECT_EQ(bed.run(n, CMouseMoveNotifier::kWheel), "");
      EXPECT_EQ(bed.button->lastArgs["x"], "5.0000");
    }
    EXPECT_FALSE(n->isStateActive(CString("hover")));
  }
}

TEST(CMouseMoveNotifier, Errors) {
  NotifierBed bed;
  // The target fails: the error comes back through the notifier.
  bed.button->failOn = "mouse-enter";
  auto* n = bed.add<CMouseMoveNotifier>("ui:mouse-move-notifier", "n1", {{"target-view", "^^button"},
                                                                          {"mouse-enter-event", "mouse-enter"},
                                                                          {"mouse-exit-event", "no-such-event"}},
                                        bed.label);
  EXPECT_NE(bed.run(n, CMouseMoveNotifier::kEnter).find("Failed on mouse-enter"), std::string::npos);
  EXPECT_NE(bed.run(n, CMouseMoveNotifier::kExit).find("Unknown event 'no-such-event'"), std::string::npos);

  // A notifier whose target is itself stops at the second entry.
  auto* self = bed.add<CMouseMoveNotifier>("ui:mouse-move-notifier", "self",
                                           {{"target-view", "ui.main.row.label.self"}, {"mouse-press-event", "mouse-press"}},
                                           bed.label);
  const std::string error = bed.run(self, CMouseMoveNotifier::kPress);
  EXPECT_NE(error.find("Event 'mouse-press' forwarded back to the notifier."), std::string::npos) << error;
  EXPECT_NE(error.find("ui.main.row.label.self"), std::string::npos) << error;
  // It forwards again afterwards.
  EXPECT_NE(bed.run(self, CMouseMoveNotifier::kPress), "");
  EXPECT_FALSE(self->isStateActive(CString("hover")));
}

} // namespace
} // namespace zel
