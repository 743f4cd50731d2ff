#pragma once
// The creator table of the "other:" classes (the parameter interface's
// connectors, base and clients): one record per tag, sorted by tag in
// ascending byte order, ended by the empty record.

#include "Core/CCreatorTable.h"

namespace zel {

extern const CCreatorRecord g_otherCreatorTable[];

} // namespace zel
