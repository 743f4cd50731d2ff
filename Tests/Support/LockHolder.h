#pragma once
// A lock held by a thread of its own until released: hold(wait) takes it,
// calls wait and gives it back. The constructor returns once it is held.

#include <future>
#include <thread>

namespace zel::test {

class LockHolder {
public:
  template <class Hold>
  explicit LockHolder(Hold hold)
      : m_thread([this, hold] {
          hold([this] {
            m_held.set_value();
            m_release.get_future().wait();
          });
        }) {
    m_held.get_future().wait();
  }
  ~LockHolder() { release(); }
  void release() {
    if (!m_thread.joinable()) return;
    m_release.set_value();
    m_thread.join();
  }

private:
  std::promise<void> m_held, m_release;
  std::thread m_thread;
};

} // namespace zel::test
