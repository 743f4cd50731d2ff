#include "UI/CDynListColorSwatch.h"

#include "UI/CValueList.h"

namespace zel {

CObject* CDynListColorSwatch::create() { return createObject<CDynListColorSwatch>(); }

void CDynListColorSwatch::getItems(int32_t listId, CStringArray& items) {
  if (listId == 0) CValueList::fillParagraphs(this, items);
}

} // namespace zel
