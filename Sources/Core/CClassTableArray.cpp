#include "Core/CClassTableArray.h"

namespace zel {

CClassTableArray g_classTables;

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
