// The status line jumps to the other edge each time the pointer enters it.

#include <gtest/gtest.h>

#include "Support/ControlBed.h"
#include "Support/ObjectTree.h"
#include "UI/Controls/CStatusLineController.h"

namespace zel {
namespace {

using test::takeAllLines;

TEST(CStatusLineController, FlipsOnEveryEnter) {
  struct Case {
    const char* placement;
    const char* first;
    const char* second;
  } cases[] = {{"bottom", "top", "bottom"}, {"top", "bottom", "top"}, {"left", "bottom", "top"}};
  test::ControlBed bed;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.placement);
    auto* line = bed.add<CStatusLineController>(
        "ui:status-line-controller", ("frame" + std::to_string(n++)).c_str(),
        {{"placement", c.placement}, {"width", "100%"}, {"height", "12"}});
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(takeAllLines(line->runEvent(CString("mouse-enter"))), "");
    EXPECT_EQ(test::text(line->getAttrString("placement")), c.first);
    ASSERT_EQ(takeAllLines(line->runEvent(CString("mouse-exit"))), "");
    ASSERT_EQ(takeAllLines(line->runEvent(CString("mouse-enter"))), "");
    EXPECT_EQ(test::text(line->getAttrString("placement")), c.second);
  }
}

} // namespace
} // namespace zel
