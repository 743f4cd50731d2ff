#include "ProductCreatorTables.h"

#include "AudioCreatorTable.h"
#include "Core/CApplication.h"
#include "OtherCreatorTable.h"
#include "UICreatorTable.h"
#include "UI/CStdEventBridge.h"

namespace zel {

const CCreatorRecord* const g_productCreatorTables[] = {
    g_coreCreatorTable,
    g_uiEventBridgeCreatorTable,
    g_uiCreatorTable,
    g_audioCreatorTable,
    g_otherCreatorTable,
    nullptr,
};

void useProductCreatorTables() { CApplication::creatorTables = g_productCreatorTables; }

} // namespace zel
