#include "ProductResourceTables.h"

#include "Core/CApplication.h"

namespace zel {

const CResourceRecord* const g_productResourceTables[] = {
    g_resourceTable,
    g_productResourceTable,
    nullptr,
};

void useProductResourceTables() { CApplication::resourceTables = g_productResourceTables; }

} // namespace zel
