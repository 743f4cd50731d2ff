#pragma once
// A map value that owns one object: null when created, and the object is
// deleted through its (virtual) destructor with the node.

namespace zel {

template <class T>
class COwned {
public:
  COwned() = default;
  ~COwned() { delete object; }
  COwned(const COwned&) = delete;
  COwned& operator=(const COwned&) = delete;

  // Takes ownership of `p`, deleting the object held before.
  void reset(T* p) {
    if (p == object) return;
    delete object;
    object = p;
  }
  T* get() const { return object; }
  T* operator->() const { return object; }
  explicit operator bool() const { return object != nullptr; }

private:
  T* object = nullptr;
};

} // namespace zel
