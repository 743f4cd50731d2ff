#include "Core/CProcessRecords.h"

namespace zel {

CProcessRecords* g_processRecords = nullptr;

} // namespace zel
