#pragma once
// An update listener that serves one owner object: the concrete listener's
// onUpdate reaches the owner through it.

#include "Core/CUpdateListener.h"

namespace zel {

template <class T>
class COwnedUpdateListener : public CUpdateListener {
public:
  explicit COwnedUpdateListener(T* owner) : m_owner(owner) {}

  T* getOwner() const { return m_owner; }

private:
  T* const m_owner;
};

} // namespace zel
