#pragma once
// UTF-8 encoding shared by the string and every stream that writes text.

#include <cstdint>

namespace zel {

// UTF-8 bytes of c into out (room for 4); 0 for what UTF-8 cannot carry
// (surrogates, values above 10FFFF).
inline int encodeUTF8(uint32_t c, uint8_t* out) {
  if (c < 0x80) {
    out[0] = uint8_t(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = uint8_t(0xC0 | (c >> 6));
    out[1] = uint8_t(0x80 | (c & 0x3F));
    return 2;
  }
  if (c <= 0xFFFF) {
    if (c >= 0xD800 && c <= 0xDFFF) return 0;
    out[0] = uint8_t(0xE0 | (c >> 12));
    out[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
    out[2] = uint8_t(0x80 | (c & 0x3F));
    return 3;
  }
  if (c <= 0x10FFFF) {
    out[0] = uint8_t(0xF0 | (c >> 18));
    out[1] = uint8_t(0x80 | ((c >> 12) & 0x3F));
    out[2] = uint8_t(0x80 | ((c >> 6) & 0x3F));
    out[3] = uint8_t(0x80 | (c & 0x3F));
    return 4;
  }
  return 0;
}

// Longest UTF-8 sequence of one character of the given width: 2 for 8-bit
// (Latin-1) text, 4 for 32-bit code points.
template <class Char>
constexpr int kMaxUTF8Bytes = sizeof(Char) == 1 ? 2 : 4;

// Walks a zero-terminated 8-bit (Latin-1) or 32-bit text, calling
// put(bytes, n) with the UTF-8 form of each character (n is 0 for a dropped
// one), then with a single zero byte when terminate is set. put returns false
// to stop the walk; the result is false then.
template <class Char, class Put>
bool forEachUTF8(const Char* text, bool terminate, Put&& put) {
  uint8_t bytes[4];
  for (;; ++text) {
    const uint32_t c = sizeof(Char) == 1 ? uint8_t(*text) : uint32_t(*text);
    if (c == 0) break;
    if (!put(static_cast<const uint8_t*>(bytes), encodeUTF8(c, bytes))) return false;
  }
  if (!terminate) return true;
  bytes[0] = 0;
  return put(static_cast<const uint8_t*>(bytes), 1);
}

} // namespace zel
