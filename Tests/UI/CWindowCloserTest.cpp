// The window closer: queue ids, the views asked in order, answers at once
// and later, confirmations that perform the close once, denials that drop
// the queue, abandoned closes and the errors that keep a queue.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/CCreatorTable.h"
#include "Support/ConsoleCapture.h"
#include "Support/HeadlessEditor.h"
#include "Support/ObjectTree.h"
#include "UI/CView.h"
#include "UI/CWindowCloser.h"

namespace zel {
namespace {

using test::takeAllLines;
using Log = std::vector<std::string>;

// A root view that logs "pre-close-window" and answers as told: "confirm"
// or "deny" at once, "fail" from its handler, "later" when the test says.
class AskedView : public CView {
public:
  static CObject* create() { return createObject<AskedView>(); }
  [[nodiscard]] CError* onPreCloseWindow(CAttrMap& args) override {
    log->push_back(test::text(getShortName()) + " asked " + std::to_string(args.find(CString("queue-id"))->value.getInt()));
    asked.cloneFrom(args);
    if (answer == "fail") return ZEL_ERROR(nullptr, getFullName(), "@zelstr_AskedView_fail Refused.");
    if (answer == "later") return nullptr;
    return answerCloseRequest(args, answer == "confirm", false);
  }
  [[nodiscard]] CError* answerNow(bool confirm) { return answerCloseRequest(asked, confirm, false); }

  Log* log = nullptr;
  std::string answer;
  CAttrMap asked;

protected:
  ~AskedView() override = default;
};

// The object that asked to close: logs "perform".
class Initiator : public CObject {
public:
  static CObject* create() { return createObject<Initiator>(); }
  static void registerHandlers(CClassTable& table) {
    CObject::registerHandlers(table);
    ZEL_EVENT_HANDLER(table, "perform-close-window", Initiator, onPerform);
  }
  [[nodiscard]] CError* onPerform() {
    log->push_back("perform");
    return nullptr;
  }
  Log* log = nullptr;

protected:
  ~Initiator() override = default;
};

const CCreatorRecord kCloserCreators[] = {
    {"test:asked-view", &AskedView::create, &CView::registerHandlers},
    {"test:initiator", &Initiator::create, &Initiator::registerHandlers},
    {"", nullptr, nullptr},
};

// A closer, the object that asks to close and two root views "a" and "b".
struct Bed {
  Bed() {
    test::registerOnce(kCloserCreators);
    EXPECT_EQ(takeAllLines(ui()->createChild(&closer, CString("ui:window-closer"), CString("closer"), false, nullptr)), "");
    EXPECT_EQ(takeAllLines(ui()->createChild(&initiator, CString("test:initiator"), CString("initiator"), false, nullptr)), "");
    initiator->log = &log;
    a = view("a");
    b = view("b");
  }

  AskedView* view(const char* name) {
    CAttrMap pending;
    pending.findOrInsert(CString("is-root-view"))->value.setFromText("true");
    AskedView* v = nullptr;
    EXPECT_EQ(takeAllLines(ui()->createChild(&v, CString("test:asked-view"), CString(name), false, &pending)), "");
    v->log = &log;
    return v;
  }

  // A queue of a and b, started; the start's error text in error.
  int32_t start(std::string& error) {
    const int32_t queue = closer->newQueue(initiator->getFullName());
    closer->addWindow(queue, a->getFullName());
    closer->addWindow(queue, b->getFullName());
    error = takeAllLines(closer->startQueue(queue));
    return queue;
  }

  CObject* ui() { return editor.root()->findObject(CString("ui")); }

  test::HeadlessEditor editor;
  CWindowCloser* closer = nullptr;
  Initiator* initiator = nullptr;
  AskedView* a = nullptr;
  AskedView* b = nullptr;
  Log log;
};

TEST(CWindowCloser, QueueIdsCountUp) {
  Bed bed;
  CWindowCloser* closer = bed.closer;
  EXPECT_EQ(closer->newQueue(CString("x")), 1);
  EXPECT_EQ(closer->newQueue(CString("x")), 2);
  EXPECT_EQ(closer->newQueue(CString("x")), 3);
}

// Answers at once and later: "+" confirms, "-" denies, "A"/"B" is the view;
// the log shows who was asked, each later answer ("| A+") and the close.
TEST(CWindowCloser, ConfirmAndDeny) {
  struct Case {
    const char* a;
    const char* b;
    std::vector<std::string> later;
    std::string log;
    bool queueLeft;
  } cases[] = {
      {"confirm", "confirm", {}, "a asked 1, b asked 1, perform", false},
      {"confirm", "later", {"B+"}, "a asked 1, b asked 1, | B+, perform", false},
      {"confirm", "later", {"B-"}, "a asked 1, b asked 1, | B-", false},
      // B denies while A has not answered: the queue waits for A, whose
      // confirmation then performs nothing.
      {"later", "deny", {}, "a asked 1, b asked 1", true},
      {"later", "deny", {"A+"}, "a asked 1, b asked 1, | A+", false},
      {"deny", "confirm", {}, "a asked 1", false},
      {"later", "later", {"B+", "A+"}, "a asked 1, b asked 1, | B+, | A+, perform", false},
      // A failing handler abandons the close without an error.
      {"fail", "confirm", {}, "a asked 1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    Bed bed;
    bed.a->answer = c.a;
    bed.b->answer = c.b;
    std::string error;
    test::ConsoleCapture console;
    const int32_t queue = bed.start(error);
    EXPECT_EQ(error, "");
    // A failing handler's reason is printed, not lost.
    if (std::string(c.a) == "fail") {
      const auto lines = console.lines();
      EXPECT_NE(std::find(lines.begin(), lines.end(), "Refused."), lines.end());
    }
    for (const std::string& answer : c.later) {
      bed.log.push_back("| " + answer);
      EXPECT_EQ(takeAllLines((answer[0] == 'A' ? bed.a : bed.b)->answerNow(answer[1] == '+')), "");
    }
    std::string joined;
    for (const std::string& line : bed.log) joined += (joined.empty() ? "" : ", ") + line;
    EXPECT_EQ(joined, c.log);
    EXPECT_EQ(bed.closer->hasQueue(queue), c.queueLeft);
  }
}

TEST(CWindowCloser, ErrorsKeepTheQueue) {
  Bed bed;
  CWindowCloser* closer = bed.closer;
  AskedView* a = bed.a;
  // A listed view that is gone: its find error, and the queue stays.
  const int32_t queue = closer->newQueue(bed.initiator->getFullName());
  closer->addWindow(queue, CString("ui.gone"));
  EXPECT_NE(takeAllLines(closer->startQueue(queue)).find("ui.gone"), std::string::npos);
  EXPECT_TRUE(closer->hasQueue(queue));

  // An initiator that is gone when everybody has confirmed.
  a->answer = "later";
  const int32_t second = closer->newQueue(CString("ui.nobody"));
  closer->addWindow(second, a->getFullName());
  EXPECT_EQ(takeAllLines(closer->startQueue(second)), "");
  EXPECT_NE(takeAllLines(a->answerNow(true)).find("ui.nobody"), std::string::npos);
  EXPECT_TRUE(closer->hasQueue(second));

  // Answers for an unknown queue or from a view not asked are ignored.
  CAttrMap answer;
  answer.findOrInsert(CString("queue-id"))->value.setInt(99);
  answer.findOrInsert(CString("window"))->value.setFromText("ui.a");
  EXPECT_EQ(takeAllLines(closer->runEvent(CString("confirm-close-window"), answer)), "");
  answer.findOrInsert(CString("queue-id"))->value.setInt(second);
  answer.findOrInsert(CString("window"))->value.setFromText("ui.b");
  EXPECT_EQ(takeAllLines(closer->runEvent(CString("deny-close-window"), answer)), "");
  EXPECT_TRUE(closer->hasQueue(second));
  EXPECT_EQ(bed.log, (Log{"a asked 2"}));
}

} // namespace
} // namespace zel
