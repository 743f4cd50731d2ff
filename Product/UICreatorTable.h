#pragma once
// The creator table of the editor's classes in Sources/UI: one record per
// tag, sorted by tag in ascending byte order, ended by the empty record.

#include "Core/CCreatorTable.h"

namespace zel {

extern const CCreatorRecord g_uiCreatorTable[];

} // namespace zel
