#include "UI/CDynListWhatsNew.h"

#include "UI/CValueList.h"

namespace zel {

CObject* CDynListWhatsNew::create() { return createObject<CDynListWhatsNew>(); }

void CDynListWhatsNew::getItems(int32_t, CStringArray& items) {
  items.clear();
  if (!g_sharedRoot) return;
  const CArray<CObject*>& versions = g_sharedRoot->getChildren();
  for (int32_t i = 0; i < versions.count; ++i) {
    CObject* version = versions[i];
    if (!version->getShortName().matchWildcard(CString("whatsnew*"))) continue;
    if (i > 0) items.add(kSeparatorItemText);
    items.add(CString("[B]Version ") + version->getAttrString("version") + ", " + version->getAttrString("date") +
              "[/B]");
    for (CObject* note : version->getChildren())
      for (CObject* text : note->getChildren())
        items.add(CString("[IMG=is.button#DynListCircle:ListItemMarker] ") + text->getAttrString("value"));
  }
}

} // namespace zel
