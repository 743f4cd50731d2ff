#pragma once
// The product's creator tables, in the order start-up registers them.

#include "Core/CCreatorTable.h"

namespace zel {

// The framework's, the editor's, the audio classes' and the "other:" classes'
// tables, ended by null.
extern const CCreatorRecord* const g_productCreatorTables[];

// [main thread] Makes start-up register the product's tables; called before
// the process start-up by the plug-in's main unit and by tests that start up.
void useProductCreatorTables();

} // namespace zel
