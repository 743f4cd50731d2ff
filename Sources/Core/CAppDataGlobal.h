#pragma once
// The store of data shared by all of the maker's products: "<maker>/" below
// a settings root, defaults "AppDataGlobal_<item>".

#include "Core/CAppData.h"

namespace zel {

class CAppDataGlobal : public CAppData {
public:
  // The group is taken for symmetry with the other stores and not used.
  CAppDataGlobal(const char* maker, const char* group);
};

} // namespace zel
