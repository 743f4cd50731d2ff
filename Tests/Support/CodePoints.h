#pragma once
// Strings as code points: build a 32-bit CString from them and read any
// CString back as them.

#include <string>
#include <string_view>

#include "Core/CString.h"

namespace zel::test {

// A 32-bit string holding exactly these code points.
inline CString wideOf(std::u32string_view cps) {
  CString s;
  s.widen(0);
  auto* w = static_cast<uint32_t*>(s.setLength(int32_t(cps.size()), false));
  for (size_t i = 0; i < cps.size(); ++i) w[i] = cps[i];
  return s;
}

// The code points of a string of either width.
inline std::u32string cps(const CString& s) {
  std::u32string r;
  for (int32_t i = 0; i < s.getLength(); ++i) r += char32_t(s.charAt(i));
  return r;
}

} // namespace zel::test
