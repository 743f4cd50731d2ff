#include "Core/CClassTableArray.h"

#include "Platform/CKeptStatic.h"

namespace zel {

namespace {
CKeptStatic<CClassTableArray> s_classTables;
} // namespace
CClassTableArray& g_classTables = s_classTables.get();

CClassTableArray::~CClassTableArray() { clear(); }

void CClassTableArray::clear() {
  for (CClassTable* table : tables) delete table;
  tables.count = 0;
}

CClassTable* CClassTableArray::add() {
  auto* table = new CClassTable();
  tables.add(table);
  return table;
}

} // namespace zel
