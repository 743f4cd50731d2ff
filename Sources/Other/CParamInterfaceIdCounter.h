#pragma once
// One kind of id that a client makes (listener ids of one kind, undo ids):
// (client id << 16) + n, n = 1, 2, ... 65,535. Past the last one the kind is
// used up: no id is given, so an id never runs into the next client's range.
// The owner guards the counter; no lock of its own.

#include <cstdint>

#include "Other/CParamInterfaceMessage.h"

namespace zel {

class CParamInterfaceIdCounter {
public:
  // The next id of the client in id; false, id untouched, when the kind is
  // used up or the client id is not one a base connector gives.
  bool next(int32_t clientId, int32_t& id) {
    if (count >= CParamInterfaceMessage::kMaxIdsPerKind || clientId < 0 ||
        clientId > CParamInterfaceMessage::kMaxClientId)
      return false;
    id = CParamInterfaceMessage::makeId(clientId, ++count);
    return true;
  }
  // Ids given so far.
  int32_t getCount() const { return count; }

private:
  int32_t count = 0;
};

} // namespace zel
