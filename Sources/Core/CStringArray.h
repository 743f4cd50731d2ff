#pragma once
// An array of strings that it owns: each element is a CString in its own
// pool block, created by the add operations and deleted on removal, clearing
// and destruction. A slot may hold null, which every delete skips.

#include "Core/CArray.h"
#include "Core/CString.h"

namespace zel {

class CStringArray : public CArray<CString*> {
public:
  CStringArray() = default;
  // Capacity exactly the other's count, then copies of its strings.
  CStringArray(const CStringArray& other);
  CStringArray& operator=(const CStringArray& other) {
    assign(other);
    return *this;
  }
  ~CStringArray();

  // Each appends a new string and returns it.
  CString* add(const CString& s);
  CString* add(const char* text);
  CString* addEmpty();

  // Grows with new empty strings, or deletes the strings past n (last first).
  void setCount(int32_t n);
  // Deletes the string at i and moves the later ones down.
  void removeAt(int32_t i);
  // Deletes every string (last first); the slot storage stays.
  void clear();
  // Replaces the content by copies of the other's strings.
  void assign(const CStringArray& other);

private:
  CString* append(CString* s);
  void appendCopies(const CStringArray& other);
  // Deletes the strings at last down to first.
  void deleteRange(int32_t first, int32_t last);
};

} // namespace zel
