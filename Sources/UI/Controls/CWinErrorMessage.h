#pragma once
// "ui:win-error-message": the root frame of the error message window, a
// window drag frame whose "copy-to-clipboard" puts its "title-message" on
// the clipboard.
//
// [main thread] Everything.

#include "UI/Controls/CWinDrag.h"

namespace zel {

class CWinErrorMessage : public CWinDrag {
public:
  CWinErrorMessage() = default;

  // The creator of "ui:win-error-message".
  static CObject* create();
  // The frame's table, then "copy-to-clipboard".
  static void registerHandlers(CClassTable& table);

  // The message as UTF-8 text on the clipboard; an empty one too.
  [[nodiscard]] virtual CError* onCopyToClipboard();

protected:
  ~CWinErrorMessage() override = default;
};

} // namespace zel
