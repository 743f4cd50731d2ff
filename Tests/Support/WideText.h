#pragma once
// Strings made from UTF-8 text in tests.

#include "Core/CString.h"

namespace zel::test {

// The UTF-8 text as a CString.
inline CString wideText(const char* utf8) {
  CString s;
  s.fromUTF8(utf8);
  return s;
}

} // namespace zel::test
