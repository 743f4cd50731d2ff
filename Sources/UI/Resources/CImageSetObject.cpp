#include "UI/Resources/CImageSetObject.h"

#include "Other/CImage.h"
#include "Other/CImageSet.h"

namespace zel {

CObject* CImageSetObject::create() { return createObject<CImageSetObject>(); }

void CImageSetObject::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "file", CImageSetObject, attrFile);
}

CImageSetObject::~CImageSetObject() { delete imageSet; }

CError* CImageSetObject::attrFile(CAttrValue& value) {
  if (isReadOnly()) return nullptr;
  const CString name = value.getString();
  if (name.isEmpty()) return nullptr;
  CImageSet* loaded = new CImageSet;
  if (CError* e = loaded->loadFromResource(name)) {
    delete loaded;
    return ZEL_PASS_ERROR(e, getFullName());
  }
  delete imageSet;
  imageSet = loaded;
  return nullptr;
}

CImage* findImageSetImage(const CString& path, const CString& rangeName, bool fallback) {
  CObject* found = g_sharedRoot ? g_sharedRoot->findObject(path) : nullptr;
  auto* object = dynamic_cast<CImageSetObject*>(found);
  if (!object || !object->getImageSet()) return nullptr;
  const CImageSet& set = *object->getImageSet();
  const int32_t index = set.findRange(rangeName);
  if (index >= 0 && index < set.images.count && set.images[index]) return set.images[index];
  if (fallback && set.images.count > 0) return set.images[0];
  return nullptr;
}

} // namespace zel
