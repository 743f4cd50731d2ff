#pragma once
// The framework's one text type. A string holds 8-bit (Latin-1) or 32-bit
// (Unicode code point) characters, never UTF-8, and turns 32-bit only when a
// character above 255 arrives. Up to 26 8-bit or 5 32-bit characters live
// inside the object; longer texts take a block from the pools.
//
// A string belongs to one thread at a time and has no lock: every member runs
// on [any thread] for a string that thread owns. Strings may be created on one
// thread and destroyed on another.
//
// Indices are character positions. Out-of-range starts and counts are clamped
// to the string, so no operation reads outside it.

#include <cstdint>
#include <cstring>

#include "Core/CByteBuffer.h"
#include "Core/CZelMemAllocator.h"

namespace zel {

class CString : public CZelMemAllocator {
public:
  // Bytes inside the object; a string whose byte need is below this plus one
  // stays inline.
  static constexpr uint32_t kInlineSize = 27;

  constexpr CString() : data(inlineBuf), inlineBuf{} {}
  // Zero-terminated 8-bit text; null gives the empty string.
  CString(const char* text);
  // Same width; the buffer is exactly the byte need (inline while it fits).
  CString(const CString& other);
  CString(CString&& other) noexcept;
  ~CString();

  CString& operator=(const CString& other) {
    assign(other);
    return *this;
  }
  CString& operator=(CString&& other) noexcept;
  CString& operator=(const char* text) {
    assign(text);
    return *this;
  }

  // Takes the other string's width (clearing this one), then its characters.
  void assign(const CString& other);
  // Makes the string 8-bit, then copies the zero-terminated text.
  void assign(const char* text);
  // The primitive under every edit: sets the length to n (negative counts as
  // 0), growing the buffer with a reserve of about a quarter; keep preserves
  // the content. Returns the character buffer (uint8_t or uint32_t units by
  // the width), followed by a zero character.
  void* setLength(int32_t n, bool keep);
  // Makes the string 32-bit in place, converting the first count characters
  // (clamped to the length), which become the new length. No-op when wide.
  void widen(int32_t count);
  // A copy made 8-bit by keeping the low byte of every code point.
  CString narrowCopy() const;

  int32_t getLength() const { return length; }
  bool isEmpty() const { return length == 0; }
  bool isWide() const { return wide != 0; }
  bool isInline() const { return data == inlineBuf; }
  // Bytes of the owned buffer; 0 while the string is inline.
  uint32_t getCapacity() const { return isInline() ? 0 : capacity; }
  // The 8-bit characters, zero-terminated; "" for a 32-bit string.
  const char* getText() const { return wide ? "" : reinterpret_cast<const char*>(data); }
  // The 32-bit characters, zero-terminated; null for an 8-bit string.
  const uint32_t* getWideText() const { return wide ? chars32() : nullptr; }
  // Code point at i, 0 <= i <= length (the terminator reads as 0).
  uint32_t charAt(int32_t i) const { return wide ? chars32()[i] : data[i]; }

  // Appends another string; an 8-bit string receiving a 32-bit one is
  // widened first.
  void append(const CString& other);
  void append(const char* text);
  // One 8-bit character; on a 32-bit string it becomes its code point.
  void appendChar(char c);
  // One code point; an 8-bit string is widened first when c is above 255.
  void appendCodePoint(uint32_t c);
  CString& operator+=(const CString& other) {
    append(other);
    return *this;
  }
  CString& operator+=(const char* text) {
    append(text);
    return *this;
  }

  // Three-way comparison by code point for any mix of widths; negative when
  // this string sorts first, a proper prefix sorting first. The order of every
  // string-keyed map. Two 8-bit strings of equal length take one memcmp.
  int compare(const CString& other) const {
    if (!wide && !other.wide && length == other.length)
      return std::memcmp(data, other.data, uint32_t(length));
    return compareSlow(other);
  }
  // Equality with a zero-terminated 8-bit text, code point by code point.
  bool equals(const char* text) const;
  bool operator!=(const char* text) const { return !equals(text); }

  // First occurrence at or after start, or -1 (also for an empty needle).
  int32_t find(const CString& needle, int32_t start = 0) const;
  // Last occurrence beginning at or before start (-1: from the end), or -1.
  int32_t findLast(const CString& needle, int32_t start = -1) const;
  // Whether the string from start on matches the pattern: '*' any run, '?'
  // any one character, anything else itself. Any mix of widths.
  bool matchWildcard(const CString& pattern, int32_t start = 0) const;

  // count -1 (or past the end) runs to the end; an empty range gives the
  // empty string. Same width as this string.
  CString mid(int32_t start, int32_t count = -1) const;
  // Replaces count characters from start by text; a start at or past the end
  // appends. A negative count removes nothing.
  void replace(int32_t start, int32_t count, const CString& text);
  // The same with a zero-terminated 8-bit text, whose bytes widen one to one
  // in a 32-bit string.
  void replace(int32_t start, int32_t count, const char* text);
  // Replaces every occurrence of from by to, left to right, never searching
  // inserted text again. An empty from changes nothing.
  void replaceAll(const char* from, const char* to);
  // Copy without leading and trailing tab, line feed, carriage return, space.
  CString trim() const;
  // Copy of the same width with 'A'..'Z' lowered; every other character,
  // including Latin-1 and beyond, stays as it is whatever the locale.
  CString toLower() const;
  // Appends the parts between separators to target (a CStringArray: uses its
  // clear() and add(const CString&)). Without skipEmpty, empty parts are kept
  // and a trailing separator gives a last empty part; the empty string gives
  // no part. An 8-bit string never holds a separator above 255.
  template <class StringArray>
  void split(StringArray& target, uint32_t separator, bool skipEmpty, bool clearFirst) const;

  // Decimal i32, or hexadecimal after "0x"/"0X", "#" or "$"; an optional
  // leading '-'. A text that is not a number, or whose value does not fit in
  // 32 bits, gives defaultValue and *ok = false. Decimal values must fit i32;
  // hexadecimal ones are 32-bit patterns up to FFFFFFFF, or with '-'
  // magnitudes up to 80000000.
  int32_t toInt(int32_t defaultValue, bool* ok = nullptr) const;
  // Optional sign, digits, '.' or ',' then digits, optional exponent; the
  // whole text must be consumed. On failure *ok = false and the value is 0.
  double toDouble(bool* ok = nullptr) const;
  // "0"/"false" and "1"/"true" exactly; otherwise a number, true when its
  // magnitude is at least 0.5. Not a number: defaultValue, *ok = false.
  bool toBool(bool defaultValue, bool* ok = nullptr) const;

  // Digits in radix 2..36 (upper-case letters above 9; another radix counts
  // as 10), padded with '0' to minDigits (at most 129) counting the '-'.
  static CString fromInt(int32_t value, int32_t minDigits = 0, int32_t radix = 10);
  static CString fromInt64(int64_t value, int32_t minDigits = 0, int32_t radix = 10);
  static CString fromInt16(int16_t value, int32_t minDigits = 0, int32_t radix = 10);
  // value / 10^decimals with exactly that many decimals: (1234, 2) "12.34",
  // (5, 3) "0.005". decimals below 1 formats the plain integer.
  static CString fromFixedPoint(int64_t value, int32_t decimals);

  // UTF-8 form followed by one zero byte, which the buffer's size counts.
  // Surrogates and values above 10FFFF are left out.
  CByteBuffer toUTF8() const;
  // Replaces the content by the decoded text (8-bit while every code point
  // fits). The text ends at the end of the bytes, at a decoded zero or at a
  // sequence cut off by the end. Bytes that cannot start a sequence, and
  // malformed sequences (a missing continuation byte, an overlong form, a
  // surrogate, a value above 10FFFF), are skipped: they never yield a
  // character.
  void fromUTF8(const uint8_t* bytes, uint32_t count);
  // Zero-terminated form; null gives the empty string.
  void fromUTF8(const char* text);

  // Copies tmpl, replacing "%1".."%9" by args[0..8] (nothing when the index
  // is at or past argCount or the pointer is null) and "%%" by '%'; '%' before
  // any other character drops both, a final '%' is dropped. A CArray of string
  // pointers passes its data and count.
  static CString formatArgs(const CString& tmpl, const CString* const* args, int32_t argCount);

private:
  const uint32_t* chars32() const { return reinterpret_cast<const uint32_t*>(data); }
  uint32_t* chars32() { return reinterpret_cast<uint32_t*>(data); }
  uint32_t charSize() const { return wide ? 4 : 1; }
  // Empties the string and gives it the width, keeping its buffer.
  void clearAs(bool wideChars);
  void takeFrom(CString& other);
  // Whether text points into this string's characters, which an edit may
  // overwrite or move.
  bool isInside(const char* text) const;
  // Cuts the string before the count characters from start (both clamped)
  // and returns what followed them.
  CString cutRange(int32_t start, int32_t count);
  // Appends count characters of src from start (both in range).
  void appendRange(const CString& src, int32_t start, int32_t count);
  int32_t findChar(uint32_t c, int32_t start) const;
  int compareSlow(const CString& other) const;
  template <class Fn>
  auto visit(Fn&& fn) const;
  template <class Fn>
  static auto visit2(const CString& a, const CString& b, Fn&& fn);

  uint8_t* data;
  uint32_t capacity = 0;
  int32_t length = 0;
  alignas(4) uint8_t inlineBuf[kInlineSize];
  uint8_t wide = 0;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);

// The text read as a hexadecimal number (as toInt of "$" + text); -1 when it
// is not one.
int32_t hexTextToInt(const CString& text);

// The one global empty 8-bit string, handed to every optional string argument.
// Ready before any dynamic initialiser runs; [any thread], read only.
extern const CString g_emptyString;

template <class StringArray>
void CString::split(StringArray& target, uint32_t separator, bool skipEmpty, bool clearFirst) const {
  if (clearFirst) target.clear();
  int32_t p = 0;
  for (int32_t i; (i = findChar(separator, p)) >= 0; p = i + 1) {
    if (i > p || !skipEmpty) target.add(mid(p, i - p));
  }
  if (p < length)
    target.add(mid(p, -1));
  else if (p > 0 && !skipEmpty)
    target.add(CString());
}

} // namespace zel
