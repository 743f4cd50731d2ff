#pragma once
// A static object that the library's static teardown leaves in place while
// a host still holds plug-in objects (CProcessHold): a host may release them
// from its own exit handler, after the statics are gone, and what their
// release path uses must still be there. With nothing held it is destroyed
// with the statics, as a plain static would be. May be constinit when T's
// constructor is constexpr.

#include <utility>

#include "Platform/CProcessHold.h"

namespace zel {

template <class T> class CKeptStatic {
public:
  template <class... Args>
  constexpr explicit CKeptStatic(Args&&... args) : m_value(std::forward<Args>(args)...) {}
  ~CKeptStatic() {
    if (!CProcessHold::isHeld()) m_value.~T();
  }
  CKeptStatic(const CKeptStatic&) = delete;
  CKeptStatic& operator=(const CKeptStatic&) = delete;

  T& get() { return m_value; }

private:
  union {
    T m_value;
  };
};

} // namespace zel
