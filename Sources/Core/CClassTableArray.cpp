#include "Core/CClassTableArray.h"

namespace zel {

CClassTableArray g_classTables;

CClassTableArray::~CClassTableArray() {
  for (CClassTable* table : tables) delete table;
}

CClassTable* CClassTableArray::add() {
  auto* table = new CClassTable();
  tables.add(table);
  return table;
}

} // namespace zel
