#include "Core/CAppDataGlobal.h"

namespace zel {

CAppDataGlobal::CAppDataGlobal(const char* maker, const char*)
    : CAppData(CString(maker) + "/", g_emptyString, CString("AppDataGlobal_")) {}

} // namespace zel
