#include "UI/Resources/CFontObject.h"

#include "Other/CFont.h"

namespace zel {

namespace {

// By style index.
const char* const kStyleNames[CFontObject::kStyleCount] = {"bold", "bold-italic", "italic", "regular", "superscript"};

} // namespace

CObject* CFontObject::create() { return createObject<CFontObject>(); }

void CFontObject::registerHandlers(CClassTable& table) { CObject::registerHandlers(table); }

CFontObject::~CFontObject() {
  for (int32_t i = fonts.count - 1; i >= 0; --i) delete fonts[i];
  fonts.count = 0;
}

CError* CFontObject::initChilds() {
  if (CError* e = CObject::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  while (fonts.count > kStyleCount) delete fonts[--fonts.count];
  while (fonts.count < kStyleCount) fonts.add(nullptr);

  for (CObject* child : getChildren()) {
    if (!child->getAttrBool("is-font-style")) continue;
    // The style is the child's name without the number "#n" a second child
    // of one name gets.
    CString name = child->getShortName();
    if (const int32_t hash = name.find(CString("#")); hash >= 0) name = name.mid(0, hash);
    int32_t style = 0;
    while (style < kStyleCount && !name.equals(kStyleNames[style])) ++style;
    if (style == kStyleCount)
      return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CFontObject_initChilds_UnknownFontStyle Unknown font style '%1'.",
                       name);
    CFont* font = new CFont;
    delete fonts[style];
    fonts[style] = font;
    if (CError* e = font->loadFromResource(child->getAttrString("file"))) return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

} // namespace zel
