#pragma once
// The store of data shared by the products of one group: "<maker>/<group>/"
// below a settings root, defaults "AppDataGroup_<item>".

#include "Core/CAppData.h"

namespace zel {

class CAppDataGroup : public CAppData {
public:
  CAppDataGroup(const char* maker, const char* group);
};

} // namespace zel
