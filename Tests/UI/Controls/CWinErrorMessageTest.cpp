// The error message window copies its message, an empty one too.

#include <gtest/gtest.h>

#include "Core/Clipboard.h"
#include "Support/ControlBed.h"
#include "Support/ObjectTree.h"
#include "UI/Controls/CWinErrorMessage.h"

namespace zel {
namespace {

using test::takeAllLines;

// Fires the window's copy event after setting a message and expects that message back from the
// clipboard.
TEST(CWinErrorMessage, CopiesTheMessage) {
  test::ControlBed bed;
  for (const char* message : {"File 'a.cpf' is damaged: größer", ""}) {
    SCOPED_TRACE(message);
    // The marker makes the empty message count: were nothing copied, the clipboard would still
    // hold "before" and the comparison below would fail.
    clipboardPutText(CString("before"));
    CString text;
    text.fromUTF8(message);
    auto* window = bed.add<CWinErrorMessage>("ui:win-error-message", "error");
    ASSERT_EQ(takeAllLines(window->setAttrString(CString("title-message"), text, 1)), "");
    ASSERT_EQ(takeAllLines(window->runEvent(CString("copy-to-clipboard"))), "");
    CString out;
    EXPECT_EQ(test::text(clipboardGetText(out)), message);
    window->release();
  }
}

} // namespace
} // namespace zel
