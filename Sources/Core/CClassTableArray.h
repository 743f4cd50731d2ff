#pragma once
// The class tables of every registered tag, owned here and freed at exit,
// unless objects a host releases after the statics still use them
// (CKeptStatic). Added to only during start-up registration, on one thread.

#include "Core/CArray.h"
#include "Core/CClassTable.h"

namespace zel {

class CClassTableArray {
public:
  CClassTableArray() = default;
  ~CClassTableArray();
  CClassTableArray(const CClassTableArray&) = delete;
  CClassTableArray& operator=(const CClassTableArray&) = delete;

  // A new table with empty maps, owned by the array.
  CClassTable* add();
  // Deletes every table; at unload, once no object uses one.
  void clear();
  int32_t getCount() const { return tables.count; }

private:
  CArray<CClassTable*> tables;
};

extern CClassTableArray& g_classTables;

} // namespace zel
