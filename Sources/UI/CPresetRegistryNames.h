#pragma once
// What a preset list keeps of the audio side's registry: its id, the Factory
// ROM and Session Bank names and the current program, as the registry
// updates report them.

#include <cstdint>

#include "Core/CString.h"
#include "Core/CStringArray.h"

namespace zel {

struct CPresetRegistryNames {
  // One registry update: the factory names (current -1) or the session
  // names with the current program.
  void update(bool isFactory, const CString& registryId, const CStringArray& names, int32_t current) {
    id = registryId;
    if (isFactory) {
      factory.assign(names);
    } else {
      session.assign(names);
      currentProgram = current;
    }
  }

  CString id;
  CStringArray factory;
  CStringArray session;
  int32_t currentProgram = -1;
};

} // namespace zel
