#include "Core/CAppDataGroup.h"

namespace zel {

CAppDataGroup::CAppDataGroup(const char* maker, const char* group)
    : CAppData(CString(maker) + "/" + group + "/", g_emptyString, CString("AppDataGroup_")) {}

} // namespace zel
