#include "Core/CAppDataLocal.h"

namespace zel {

CAppDataLocal::CAppDataLocal(const char* maker, const char* group, const char* product)
    : CAppData(CString(maker) + "/" + group + "/" + product + "/", CString(product) + "/", CString("AppDataLocal_")) {}

} // namespace zel
