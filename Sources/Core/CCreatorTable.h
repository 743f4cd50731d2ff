#pragma once
// Creator tables: static arrays of records, one per tag, sorted by tag and
// ended by a record with an empty tag and null functions. Start-up registers
// each table once, on one thread, before any tree exists.

#include "Core/CClassTable.h"
#include "Core/CError.h"
#include "Core/CObject.h"

namespace zel {

struct CCreatorRecord {
  const char* tag;
  CObjectCreator creator;
  // The class's registerHandlers.
  void (*registerHandlers)(CClassTable& table);
};

// Registers every record of the table, each with a class table of its own
// filled by its registerHandlers, until the record with a null creator. The
// first refused tag stops the table; the tags before it stay registered.
[[nodiscard]] CError* registerCreatorTable(const CCreatorRecord* table);

// The framework's own tags: the plain CObject's and the core classes'.
extern const CCreatorRecord g_coreCreatorTable[];

} // namespace zel
