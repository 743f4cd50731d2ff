#pragma once
// The store of this product's own data: "<maker>/<group>/<product>/" below a
// settings root, also read from "<product>/" beside the bundle; defaults
// "AppDataLocal_<item>".

#include "Core/CAppData.h"

namespace zel {

class CAppDataLocal : public CAppData {
public:
  CAppDataLocal(const char* maker, const char* group, const char* product);
};

} // namespace zel
