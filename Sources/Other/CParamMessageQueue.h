#pragma once
// Waiting parameter-interface messages, oldest first: an array of owned
// buffers. It lives in the pools (the base connector keeps one per client
// inside its map nodes; a client connector's pending list is one), so that
// queueing from the audio thread allocates only from the pools. No lock:
// the owner guards it.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CByteBuffer.h"
#include "Core/CCheckedObject.h"

namespace zel {

class CParamMessageQueue : public CCheckedObject {
public:
  CParamMessageQueue() = default;
  CParamMessageQueue(const CParamMessageQueue&) = delete;
  CParamMessageQueue& operator=(const CParamMessageQueue&) = delete;
  // Deletes the waiting messages.
  ~CParamMessageQueue() { clear(); }

  // Appends the message, moved: message is left empty.
  void add(CByteBuffer& message);
  // Appends a copy of the message; message keeps its content.
  void addCopy(const CByteBuffer& message);
  // Deletes the i-th waiting message (oldest first) and moves the later ones
  // down.
  void remove(int32_t i);
  // Moves the oldest message into out (its old content is dropped) and moves
  // the later ones down; false when there is none.
  bool takeFirst(CByteBuffer& out);
  int32_t getCount() const { return messages.count; }
  // The i-th waiting message, oldest first.
  const CByteBuffer& at(int32_t i) const { return *messages[i]; }
  // Deletes every message.
  void clear();

private:
  CArray<CByteBuffer*> messages;
};

} // namespace zel
