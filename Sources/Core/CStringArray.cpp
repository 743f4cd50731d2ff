/*
 * Gives an array of string pointers ownership of the strings. New strings enter through append or,
 * when setCount grows the array, straight into the slots. deleteRange frees strings but leaves the
 * stale pointers behind, so setCount and clear must lower count after it. An empty array passes it
 * last = -1, and the loop does nothing.
 */
#include "Core/CStringArray.h"

#include <cstring>

namespace zel {

CStringArray::CStringArray(const CStringArray& other) {
  setCapacity(uint32_t(other.count));
  appendCopies(other);
}

void CStringArray::appendCopies(const CStringArray& other) {
  for (const CString* s : other) append(s ? new CString(*s) : nullptr);
}

CStringArray::~CStringArray() { deleteRange(0, count - 1); }

CString* CStringArray::append(CString* s) {
  CArray<CString*>::add(s);
  return s;
}

CString* CStringArray::add(const CString& s) { return append(new CString(s)); }

CString* CStringArray::add(const char* text) { return append(new CString(text)); }

CString* CStringArray::addEmpty() { return append(new CString); }

void CStringArray::deleteRange(int32_t first, int32_t last) {
  for (int32_t i = last; i >= first; --i) delete data[i];
}

void CStringArray::setCount(int32_t n) {
  if (n < count) {
    deleteRange(n, count - 1);
  } else {
    if (uint32_t(n) > capacity) setCapacity(growCapacity(capacity, uint32_t(n)));
    for (int32_t i = count; i < n; ++i) data[i] = new CString;
  }
  count = n;
}

void CStringArray::removeAt(int32_t i) {
  delete data[i];
  --count;
  // count is already lowered here: with 5 strings and i = 1 it is 4, so the 3 later pointers move.
  std::memmove(data + i, data + i + 1, size_t(count - i) * sizeof(CString*));
}

void CStringArray::clear() {
  deleteRange(0, count - 1);
  count = 0;
}

void CStringArray::assign(const CStringArray& other) {
  if (&other == this) return; // clearing first would lose the source
  clear();
  if (uint32_t(other.count) > capacity) setCapacity(growCapacity(capacity, uint32_t(other.count)));
  appendCopies(other);
}

} // namespace zel
