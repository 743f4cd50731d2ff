#include "UICreatorTable.h"

#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

namespace zel {

// Keep the records sorted by tag; registration refuses a duplicate.
const CCreatorRecord g_uiCreatorTable[] = {
    {"font", &CFontObject::create, &CFontObject::registerHandlers},
    {"imageset", &CImageSetObject::create, &CImageSetObject::registerHandlers},
    {"", nullptr, nullptr},
};

} // namespace zel
