#include "Core/CResource.h"

#include "Core/RawBytes.h"

namespace zel {

template class CTreeMap<CString, CResource>;

namespace {

// Written only by fillResourceMap during start-up; read without a lock after.
CTreeMap<CString, CResource> g_resources;

} // namespace

void fillResourceMap(const CResourceRecord* table) {
  for (const CResourceRecord* record = table; record->data; ++record)
    g_resources.findOrInsert(record->name)->value = CResource{record->data + 4, loadU32LE(record->data)};
}

const CResource* findResource(const CString& name) {
  auto* entry = g_resources.find(name);
  return entry ? &entry->value : nullptr;
}

} // namespace zel
