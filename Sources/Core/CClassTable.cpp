#include "Core/CClassTable.h"

#include "Platform/CKeptStatic.h"

namespace zel {

namespace {
CKeptStatic<CClassTable> s_objectClassTable;
} // namespace
CClassTable& g_objectClassTable = s_objectClassTable.get();

void CClassTable::setAttrSetter(const char* name, CAttrSetter setter) {
  attributes.findOrInsert(name)->value = setter;
}

void CClassTable::setEventHandler(const char* name, CPlainEventHandler handler) {
  events.findOrInsert(name)->value = CEventHandler{handler, nullptr, 0};
}

void CClassTable::setEventHandler(const char* name, CArgsEventHandler handler) {
  events.findOrInsert(name)->value = CEventHandler{nullptr, handler, 1};
}

} // namespace zel
