#include "UI/Controls/CWinErrorMessage.h"

#include "Core/Clipboard.h"

namespace zel {

CObject* CWinErrorMessage::create() { return createObject<CWinErrorMessage>(); }

void CWinErrorMessage::registerHandlers(CClassTable& table) {
  CFrame::registerHandlers(table);
  ZEL_EVENT_HANDLER(table, "copy-to-clipboard", CWinErrorMessage, onCopyToClipboard);
}

CError* CWinErrorMessage::onCopyToClipboard() {
  clipboardPutText(getAttrString("title-message"));
  return nullptr;
}

} // namespace zel
