#pragma once
// The process set-up of the fuzz targets that build editor objects: the
// framework's, the event bridge's, the editor's and the other creator tags,
// and a fresh global shared root, so that objects made later stay writable.
// Header-only, like FuzzObjects.h, for targets that link no test support.

#include "Core/CCreatorTable.h"
#include "OtherCreatorTable.h"
#include "Support/FuzzObjects.h"
#include "UI/CStdEventBridge.h"
#include "UICreatorTable.h"

namespace zel::test {

inline void setUpFuzzEditorTables() {
  CObject::registerHandlers(g_objectClassTable);
  fuzzCheck(registerCreatorTable(g_coreCreatorTable) == nullptr);
  fuzzCheck(registerCreatorTable(g_uiEventBridgeCreatorTable) == nullptr);
  fuzzCheck(registerCreatorTable(g_uiCreatorTable) == nullptr);
  fuzzCheck(registerCreatorTable(g_otherCreatorTable) == nullptr);
  newFuzzSharedRoot();
}

} // namespace zel::test
