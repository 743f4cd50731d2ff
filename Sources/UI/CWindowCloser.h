#pragma once
// "ui:window-closer", the child "window-closer" of the window shared data:
// runs a close request as a queue. Every root view of the queue is asked
// with "pre-close-window" ("queue-id", "window-closer"); its answer,
// "confirm-close-window" or "deny-close-window" ("queue-id", "window"), may
// come at once or later. Once every view has confirmed, the object that
// asked to close gets "perform-close-window". A denial drops the queue as
// soon as no view asked before it is still to answer; a queue that can no
// longer be performed is dropped when its last answer comes.
//
// Views and the initiator are held by full name and looked up on use.
// Queue ids start at 1 and only grow.
//
// Everything runs on the [main thread].

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Core/CObject.h"
#include "Core/CString.h"

namespace zel {

class CWindowCloser : public CObject {
public:
  CWindowCloser() = default;

  static CObject* create();
  // CObject's entries, then "confirm-close-window" and "deny-close-window".
  static void registerHandlers(CClassTable& table);

  // A new queue for a request that the object named initiator started;
  // returns its id.
  virtual int32_t newQueue(const CString& initiator);
  // Appends the root view of a window to close; nothing for an unknown queue.
  virtual void addWindow(int32_t queue, const CString& rootView);
  // Asks every view of the queue in order. A view that cannot be found is
  // an error and the queue stays; a failing "pre-close-window" handler
  // abandons the close without an error (its error is printed).
  [[nodiscard]] virtual CError* startQueue(int32_t queue);
  // The answers ("queue-id", "window"); an unknown queue or view is ignored.
  [[nodiscard]] virtual CError* onConfirmCloseWindow(CAttrMap& args);
  [[nodiscard]] virtual CError* onDenyCloseWindow(CAttrMap& args);

  bool hasQueue(int32_t queue) const { return queues.count(queue) != 0; }

protected:
  ~CWindowCloser() override = default;

private:
  struct CCloseQueue {
    std::vector<CString> windows;
    std::vector<uint8_t> answered;
    std::vector<uint8_t> confirmed;
    CString initiator;
  };

  CCloseQueue* findQueue(int32_t queue);
  // Marks the first view of the queue named by "window"; the queue or null.
  CCloseQueue* recordAnswer(CAttrMap& args, bool confirm, int32_t& queue);
  // Performs the close once every view has confirmed.
  [[nodiscard]] CError* tryPerform(int32_t queue);

  uint32_t nextQueueId = 1;
  std::map<int32_t, std::unique_ptr<CCloseQueue>> queues;
};

} // namespace zel
