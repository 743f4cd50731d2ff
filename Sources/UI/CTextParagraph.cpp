#include "UI/CTextParagraph.h"

#include "UI/CTextLine.h"

namespace zel {

void CTextParagraph::clearLines() {
  for (int32_t i = lines.count - 1; i >= 0; --i) delete lines[i];
  lines.count = 0;
}

} // namespace zel
