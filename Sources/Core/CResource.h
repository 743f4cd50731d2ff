#pragma once
// The process-wide resource map: resource name -> content, filled from the
// embedded resource tables at start-up and only read afterwards. Names are
// exact (case matters, no path normalisation). The content is constant data
// of the library and is never copied or freed.

#include <cstdint>

#include "Core/CResourceRecord.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zel {

struct CResource {
  const uint8_t* content; // the byte after the u32 length
  uint32_t size;
};

// [main thread] Enters every record of the table up to the one with null
// data; an existing entry of a name is overwritten, so of two records with one
// name the later wins, also across tables. Called at start-up before any
// resource is read.
void fillResourceMap(const CResourceRecord* table);

// [any thread] The resource of that name; null when the map has none.
const CResource* findResource(const CString& name);

extern template class CTreeMap<CString, CResource>;

} // namespace zel
