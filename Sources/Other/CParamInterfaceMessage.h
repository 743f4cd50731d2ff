#pragma once
// The parameter-interface message and the ids the two ends address each
// other with.
//
// A message is a flat run of bytes in a CByteBuffer: the event name as a
// stream string (u32 byte length, UTF-8, no terminator), then the fields of
// that event in their fixed order. There is no length, version, checksum or
// terminator: the buffer's size is the message's extent. Fields are u32
// little-endian (signed ids as their two's complement, all-ones for "all" or
// "none"), booleans as u32 0 or 1, f64 little-endian, stream strings, and
// embedded records written by their own stream writers with no length of
// their own. A receiver reads the fields it expects and ignores the rest.
//
// Ids are signed 32-bit. A client id is given by the base connector: 0, 1,
// 2 ... in registration order, never twice, at most kMaxClientId; all-ones
// addresses every client. A listener or undo id is (client id << 16) + n,
// n counting from 1 per kind and client up to 65,535 (CParamInterfaceIdCounter),
// so an id never reaches another client's range and the client an answer
// goes to is the id shifted right by 16.
//
// Everything here runs on [any thread].

#include <cstdint>

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/CString.h"

namespace zel {

class CParamInterfaceMessage {
public:
  // The client id that addresses every registered client.
  static constexpr int32_t kAllClients = -1;
  // The highest client id: its ids still fit a positive 32-bit value.
  static constexpr int32_t kMaxClientId = 32767;
  // Ids of one kind that one client can make.
  static constexpr int32_t kMaxIdsPerKind = 65535;

  // The client that a listener or undo id belongs to (arithmetic shift).
  static int32_t clientOf(int32_t id) { return id >> 16; }
  // The n-th id (from 1) of a client.
  static int32_t makeId(int32_t clientId, int32_t n) { return int32_t(uint32_t(clientId) << 16) + n; }

  // Reads the event name that starts a message.
  [[nodiscard]] static CError* readName(CInputStream& in, CString& name);
};

} // namespace zel
