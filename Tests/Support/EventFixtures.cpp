#include "Support/EventFixtures.h"

#include <gtest/gtest.h>

#include "Core/CCreatorTable.h"

namespace zel::test {

namespace {

std::mutex s_logMutex;
std::vector<std::string> s_log;

class CQueueBridge : public CObjectEventBridge {
public:
  explicit CQueueBridge(CQueueBridgeOwner* bridgeOwner) : owner(bridgeOwner) {}

  [[nodiscard]] CError* postEvent(const CAttrMap& args) override {
    std::lock_guard lock(mutex);
    if (failNext) {
      failNext = false;
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_test_Bridge Bridge refused.");
    }
    auto copy = std::make_unique<CAttrMap>();
    copy->cloneFrom(args);
    posts.push_back(std::move(copy));
    return nullptr;
  }

  CQueueBridgeOwner* owner;
  mutable std::mutex mutex;
  std::deque<std::unique_ptr<CAttrMap>> posts;
  bool failNext = false;
};

CQueueBridge& bridgeOf(CObjectEventBridge* bridge) { return *static_cast<CQueueBridge*>(bridge); }

} // namespace

std::string textArg(CAttrMap& args, const char* key) {
  auto* entry = args.find(key);
  return entry ? text(entry->value.getString()) : std::string();
}

void registerEventFixtures() {
  static const CCreatorRecord table[] = {
      {"test:listener", &createObject<CEventListener>, &CEventListener::registerHandlers},
      {"test:queue-bridge", &createObject<CQueueBridgeOwner>, &CObject::registerHandlers},
      {"", nullptr, nullptr},
  };
  registerOnce(table);
}

void CallLog::add(const std::string& line) {
  std::lock_guard lock(s_logMutex);
  s_log.push_back(line);
}

std::vector<std::string> CallLog::take() {
  std::lock_guard lock(s_logMutex);
  return std::exchange(s_log, {});
}

void CEventListener::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_EVENT_HANDLER_ARGS(table, "hit", CEventListener, onHit);
  ZEL_EVENT_HANDLER(table, "poke", CEventListener, onPoke);
  ZEL_EVENT_HANDLER_ARGS(table, "fail", CEventListener, onFail);
}

namespace {

std::string labelOf(CEventListener* listener) {
  return listener->label.empty() ? text(listener->getShortName()) : listener->label;
}

} // namespace

CError* CEventListener::onHit(CAttrMap& args) {
  lastThread = pthread_self();
  std::string line = labelOf(this) + ":" + textArg(args, "event-name");
  if (args.find("tag")) line += ":" + textArg(args, "tag");
  CallLog::add(line);
  return action ? action(args) : nullptr;
}

CError* CEventListener::onPoke() {
  lastThread = pthread_self();
  CallLog::add(labelOf(this) + ":poke");
  return nullptr;
}

CError* CEventListener::onFail(CAttrMap&) {
  CallLog::add(labelOf(this) + ":fail");
  return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_test_Refused Refused.");
}

CQueueBridgeOwner::CQueueBridgeOwner() {
  eventBridge = new CQueueBridge(this);
  bridgeThread = pthread_self();
  usesParentBridge = 0;
}

CQueueBridgeOwner::~CQueueBridgeOwner() { delete eventBridge; }

void CQueueBridgeOwner::failNextPost() {
  std::lock_guard lock(bridgeOf(eventBridge).mutex);
  bridgeOf(eventBridge).failNext = true;
}

size_t CQueueBridgeOwner::pending() const {
  std::lock_guard lock(bridgeOf(eventBridge).mutex);
  return bridgeOf(eventBridge).posts.size();
}

std::string CQueueBridgeOwner::pendingText(size_t i, const char* key) const {
  std::lock_guard lock(bridgeOf(eventBridge).mutex);
  return textArg(*bridgeOf(eventBridge).posts.at(i), key);
}

std::vector<std::string> CQueueBridgeOwner::deliver() {
  std::vector<std::string> errors;
  CQueueBridge& bridge = bridgeOf(eventBridge);
  for (;;) {
    std::unique_ptr<CAttrMap> call;
    {
      std::lock_guard lock(bridge.mutex);
      if (bridge.posts.empty()) break;
      call = std::move(bridge.posts.front());
      bridge.posts.pop_front();
    }
    if (CError* e = runBridgedCall(*call)) errors.push_back(takeAllLines(e));
  }
  return errors;
}

void CQueueBridgeOwner::drop() {
  std::lock_guard lock(bridgeOf(eventBridge).mutex);
  bridgeOf(eventBridge).posts.clear();
}

ParkedThread::ParkedThread()
    : m_thread([this] {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_done; });
      }) {}

ParkedThread::~ParkedThread() {
  {
    std::lock_guard lock(m_mutex);
    m_done = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

CEventListener* addListener(RootObject& root, const char* name, CObject* parent) {
  registerEventFixtures();
  return static_cast<CEventListener*>(root.add(name, parent, "test:listener"));
}

CQueueBridgeOwner* addBridgeOwner(RootObject& root, const char* name, CObject* parent) {
  registerEventFixtures();
  return static_cast<CQueueBridgeOwner*>(root.add(name, parent, "test:queue-bridge"));
}

} // namespace zel::test
