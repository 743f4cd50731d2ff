#pragma once
// The creator table of the audio classes: one record per "audio:" tag,
// sorted by tag in ascending byte order, ended by the empty record.

#include "Core/CCreatorTable.h"

namespace zel {

extern const CCreatorRecord g_audioCreatorTable[];

} // namespace zel
