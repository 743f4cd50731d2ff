#pragma once
// Clipboard text for the text views, value readouts and the colour picker,
// over the process-wide clipboard store. Text goes out as UTF-8 and comes in
// as UTF-16, UTF-8 or plain 8-bit text, whichever flavour an item lists
// first.

#include "Core/CString.h"

namespace zel {

// [main thread] out becomes the text of the first item that has a text
// flavour (empty when none has); a 0 character ends the text. Returns out.
CString& clipboardGetText(CString& out);
// [main thread] Replaces the clipboard's content by one item holding the
// text as UTF-8 (no final 0 byte).
void clipboardPutText(const CString& text);

} // namespace zel
