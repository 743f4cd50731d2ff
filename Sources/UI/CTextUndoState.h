#pragma once
// One snapshot of a text model's undo history: the caret and every
// paragraph's stored text.
//
// [main thread] Owned by the model's history.

#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CStringArray.h"
#include "UI/CTextPosition.h"

namespace zel {

class CTextUndoState : public CCheckedObject {
public:
  CTextPosition caret;
  // How many lines of the text preceded the caret's line; -1 when it had none.
  int32_t lineNumber = -1;
  CStringArray texts;
};

} // namespace zel
