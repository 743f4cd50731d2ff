#pragma once
// Event fixtures: a listener that logs its calls and can act inside them, a
// bridge owner whose bridge keeps posted calls until the test delivers them
// (on a thread the test names), and a parked thread whose id stands for
// "another thread".

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Core/CObjectEventBridge.h"
#include "Core/CObjectEventBridgeHandler.h"
#include "Support/ObjectTree.h"

namespace zel::test {

// Registers "test:listener" and "test:queue-bridge" once.
void registerEventFixtures();

// UTF-8 of the string value of key in args; empty when absent.
std::string textArg(CAttrMap& args, const char* key);

// Calls of every listener, in order: "<label>:<event-name>", then ":<tag>"
// when the map holds "tag". Safe on any thread.
class CallLog {
public:
  static void add(const std::string& line);
  static std::vector<std::string> take();
};

// "test:listener". Handlers: "hit" (with arguments: logs, then runs
// `action`), "poke" (plain: logs "<label>:poke"), "fail" (logs
// "<label>:fail", returns an error "Refused."). The label is the short name
// unless the test sets one.
class CEventListener : public CObject {
public:
  static void registerHandlers(CClassTable& table);
  [[nodiscard]] CError* onHit(CAttrMap& args);
  [[nodiscard]] CError* onPoke();
  [[nodiscard]] CError* onFail(CAttrMap& args);

  std::string label;
  std::function<CError*(CAttrMap&)> action;
  // The thread of the latest call.
  pthread_t lastThread{};

protected:
  ~CEventListener() override = default;
};

// "test:queue-bridge": owns a bridge that stores copies of its posts. Its
// bridge thread is the constructing thread until setThread.
class CQueueBridgeOwner : public CObjectEventBridgeHandler {
public:
  CQueueBridgeOwner();
  void setThread(pthread_t thread) { bridgeThread = thread; }
  // The next post fails with "Bridge refused." and stores nothing.
  void failNextPost();
  size_t pending() const;
  // A copy of the i-th pending map's string value of key (empty if absent).
  std::string pendingText(size_t i, const char* key) const;
  // Runs the pending calls in post order on the calling thread, including
  // those they post; returns the error lines of failed calls.
  std::vector<std::string> deliver();
  // Forgets the pending calls unrun.
  void drop();

protected:
  ~CQueueBridgeOwner() override;
};

// A thread that only waits until the object goes.
class ParkedThread {
public:
  ParkedThread();
  ~ParkedThread();
  pthread_t id() { return m_thread.native_handle(); }

private:
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_done = false;
  std::thread m_thread;
};

// A child of the tag "test:listener" or "test:queue-bridge".
CEventListener* addListener(RootObject& root, const char* name, CObject* parent);
CQueueBridgeOwner* addBridgeOwner(RootObject& root, const char* name, CObject* parent = nullptr);

} // namespace zel::test
