#include "Core/CUpdateNotifier.h"

#include "Core/CUpdateListener.h"
#include "Core/CUpdateStripe.h"

namespace zel {

template class CTreeMap<CUpdateListener*, CNoValue>;
template class CTreeMap<int64_t, CTreeSet<CUpdateListener*>>;

namespace {

// The first listener above `after` in address order, or null.
CTreeSet<CUpdateListener*>::CNode* firstAbove(const CTreeSet<CUpdateListener*>& set,
                                               CUpdateListener* after) {
  using Node = CTreeSet<CUpdateListener*>::CNode;
  Node* best = nullptr;
  for (CTreeMapBase::CLinks* n = set.root; n;) {
    Node* node = static_cast<Node*>(n);
    if (compareTreeKeys(node->key, after) > 0) {
      best = node;
      n = n->left;
    } else {
      n = n->right;
    }
  }
  return best;
}

} // namespace

CUpdateNotifier::CUpdateNotifier() {
  CUpdateStripe& stripe = CUpdateStripe::of(this);
  std::lock_guard lock(stripe.mutex);
  stripe.live.insert(this);
}

CUpdateNotifier::~CUpdateNotifier() {
  // The stripe stays held while the listeners are cleared: a listener being
  // destroyed on another thread either detaches before this takes the stripe
  // or finds the notifier gone after this has last touched it.
  CUpdateStripe& stripe = CUpdateStripe::of(this);
  std::lock_guard stripeLock(stripe.mutex);
  if (auto* node = stripe.live.find(this)) stripe.live.erase(node);
  std::lock_guard lock(m_mutex);
  for (auto* keyNode = m_listeners.first(); keyNode; keyNode = m_listeners.next(keyNode)) {
    for (auto* n = keyNode->value.first(); n; n = keyNode->value.next(n))
      n->key->m_notifier.store(nullptr, std::memory_order_release);
  }
}

int64_t CUpdateNotifier::getKey(int64_t keySource) { return keySource; }

void CUpdateNotifier::notify(const CUpdate* update) {
  const int64_t key = update ? update->key : 0;
  // Tried first, so that a thread that holds it (tryHoldNotify) re-enters
  // without a blocking call.
  std::unique_lock lock(m_mutex, std::try_to_lock);
  if (!lock.owns_lock()) lock.lock();
  // The set is looked up again after every call: onUpdate may add or remove
  // listeners of this key, or remove the key altogether.
  CUpdateListener* last = nullptr;
  for (;;) {
    auto* keyNode = m_listeners.find(key);
    if (!keyNode) return;
    auto* n = last ? firstAbove(keyNode->value, last) : keyNode->value.first();
    if (!n) return;
    last = n->key;
    last->onUpdate(update);
  }
}

uint32_t CUpdateNotifier::getKeyCount() {
  std::lock_guard lock(m_mutex);
  return m_listeners.count;
}

void CUpdateNotifier::addListener(CUpdateListener* listener, int64_t key) {
  std::lock_guard lock(m_mutex);
  m_listeners.findOrInsert(key)->value.insert(listener);
}

void CUpdateNotifier::removeListener(CUpdateListener* listener, int64_t key) {
  std::lock_guard lock(m_mutex);
  auto* keyNode = m_listeners.find(key);
  if (!keyNode) return;
  auto* n = keyNode->value.find(listener);
  if (!n) return;
  keyNode->value.erase(n);
  if (keyNode->value.count == 0) m_listeners.erase(keyNode);
}

} // namespace zel
