#include "Core/CString.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "Core/CArray.h"
#include "Core/CMemPool.h"
#include "Core/Utf8.h"

namespace zel {

static_assert(sizeof(CString) == 48, "pointer, capacity, length, 27 inline bytes, width");

constinit const CString g_emptyString;

namespace {

// Buffers are sized in u32 bytes; a text too long for that cannot be held.
[[noreturn]] void tooLong() {
  std::fputs("zel: string too long\n", stderr);
  std::abort();
}

uint64_t byteNeed(int64_t n, bool wide) { return wide ? 4 * uint64_t(n) + 4 : uint64_t(n) + 1; }

int32_t checkedLength(int64_t n) {
  if (n > INT32_MAX) tooLong();
  return int32_t(n);
}

int32_t clampIndex(int32_t i, int32_t length) { return i < 0 ? 0 : i > length ? length : i; }

template <class C>
bool isDigit(C c) {
  return c >= '0' && c <= '9';
}

// Value of c as a digit of base 10 or 16, or -1.
template <class C>
int digitValue(C c, uint32_t base) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (base == 16) {
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  }
  return -1;
}

template <class C>
bool parseInt(const C* s, int32_t n, int32_t& out) {
  int32_t i = 0;
  const bool negative = i < n && s[i] == '-';
  if (negative) ++i;
  uint32_t base = 10;
  if (i < n && s[i] == '0') {
    if (i + 1 == n) {
      out = 0;
      return true;
    }
    if (s[i + 1] == 'x' || s[i + 1] == 'X') {
      base = 16;
      i += 2;
    } else {
      ++i;
    }
  } else if (i < n && (s[i] == '#' || s[i] == '$')) {
    base = 16;
    ++i;
  }
  if (i >= n) return false;
  // Hexadecimal texts are 32-bit patterns (colours); decimal ones, and
  // negative ones of either base, must fit i32.
  const uint64_t limit = negative ? 0x80000000u : base == 16 ? 0xFFFFFFFFu : 0x7FFFFFFFu;
  uint64_t value = 0;
  for (; i < n; ++i) {
    const int d = digitValue(s[i], base);
    if (d < 0) return false;
    value = value * base + uint64_t(d);
    if (value > limit) return false;
  }
  const uint32_t bits = negative ? 0u - uint32_t(value) : uint32_t(value);
  out = int32_t(bits);
  return true;
}

// x * 10^e. Negative powers divide by an exact power of ten instead of
// multiplying by the C library's exp10(-n), which can be one unit off: "0.5"
// would read as 0.49999999999999994.
double scaleByPowerOfTen(double x, int32_t e) {
  static const double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  for (; e > 300 && std::isfinite(x); e -= 300) x *= 1e300;
  for (; e < -300 && x != 0; e += 300) x /= 1e300;
  const int32_t n = e < 0 ? -e : e;
  const double power = n <= 22 ? kExact[n] : std::pow(10.0, n);
  return e < 0 ? x / power : x * power;
}

template <class C>
bool parseDouble(const C* s, int32_t n, double& out) {
  int32_t i = 0;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  double x = 0;
  int32_t intDigits = 0;
  for (; i < n && isDigit(s[i]); ++i, ++intDigits) x = 10 * x + double(s[i] - '0');
  int32_t fracDigits = 0;
  if (i < n && (s[i] == '.' || s[i] == ',')) {
    ++i;
    double f = 0;
    int32_t used = 0;
    for (; i < n && isDigit(s[i]); ++i, ++fracDigits) {
      // Digits past double precision are validated but not accumulated, so a
      // long fraction cannot overflow to inf.
      if (f < 1e18) {
        f = 10 * f + double(s[i] - '0');
        ++used;
      }
    }
    if (fracDigits == 0) return false;
    x += scaleByPowerOfTen(f, -used);
  }
  if (intDigits == 0 && fracDigits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negativeExp = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negativeExp = s[i++] == '-';
    int32_t e = 0, expDigits = 0;
    for (; i < n && isDigit(s[i]); ++i, ++expDigits) {
      if (e < 100000) e = 10 * e + int32_t(s[i] - '0'); // beyond any double's range
    }
    if (expDigits == 0) return false;
    if (x != 0) x = scaleByPowerOfTen(x, negativeExp ? -e : e);
  }
  if (i != n) return false;
  out = negative ? -x : x;
  return true;
}

template <class A, class B>
bool matchesAt(const A* hay, int32_t i, const B* needle, int32_t needleLength) {
  for (int32_t j = 0; j < needleLength; ++j) {
    if (uint32_t(hay[i + j]) != uint32_t(needle[j])) return false;
  }
  return true;
}

template <class A, class B>
int32_t findIn(const A* hay, int32_t hayLength, const B* needle, int32_t needleLength, int32_t start) {
  for (int32_t i = start; i <= hayLength - needleLength; ++i) {
    if (matchesAt(hay, i, needle, needleLength)) return i;
  }
  return -1;
}

template <class A, class B>
int32_t findLastIn(const A* hay, int32_t hayLength, const B* needle, int32_t needleLength, int32_t start) {
  int32_t i = start;
  if (start == -1 || start > hayLength - needleLength) i = hayLength - needleLength;
  for (; i >= 0; --i) {
    if (matchesAt(hay, i, needle, needleLength)) return i;
  }
  return -1;
}

// '*' and '?' glob matching with one backtrack point (the latest '*'): the
// same answers as trying every split, in time linear in the product of the
// lengths instead of exponential in the number of '*'.
template <class A, class B>
bool wildcardMatch(const A* s, int32_t n, int32_t i, const B* p, int32_t m) {
  int32_t pi = 0, starP = -1, starS = 0;
  for (;;) {
    if (pi < m && p[pi] == '*') {
      while (pi < m && p[pi] == '*') ++pi;
      if (pi == m) return true;
      starP = pi;
      starS = i;
      continue;
    }
    if (pi == m) {
      if (i == n) return true;
    } else if (i < n && (p[pi] == '?' || uint32_t(p[pi]) == uint32_t(s[i]))) {
      ++pi;
      ++i;
      continue;
    }
    if (starP < 0 || starS >= n) return false;
    i = ++starS;
    pi = starP;
  }
}

bool isTrimmed(uint32_t c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

} // namespace

// --- width dispatch ----------------------------------------------------------

template <class Fn>
auto CString::visit(Fn&& fn) const {
  return wide ? fn(chars32()) : fn(static_cast<const uint8_t*>(data));
}

template <class Fn>
auto CString::visit2(const CString& a, const CString& b, Fn&& fn) {
  return a.visit([&](auto* x) { return b.visit([&](auto* y) { return fn(x, y); }); });
}

// --- construction and storage ------------------------------------------------

CString::CString(const char* text) : CString() { assign(text); }

CString::CString(const CString& other) : CString() { assign(other); }

CString::CString(CString&& other) noexcept : CString() { takeFrom(other); }

CString::~CString() {
  if (!isInline()) poolFree(data);
}

CString& CString::operator=(CString&& other) noexcept {
  if (&other != this) {
    if (!isInline()) poolFree(data);
    takeFrom(other);
  }
  return *this;
}

void CString::takeFrom(CString& other) {
  length = other.length;
  wide = other.wide;
  if (other.isInline()) {
    data = inlineBuf;
    std::memcpy(inlineBuf, other.inlineBuf, kInlineSize);
  } else {
    data = other.data;
    capacity = other.capacity;
  }
  other.data = other.inlineBuf;
  other.capacity = 0;
  other.length = 0;
  other.wide = 0;
  std::memset(other.inlineBuf, 0, 4);
}

void CString::clearAs(bool wideChars) {
  length = 0;
  wide = wideChars;
  std::memset(data, 0, charSize());
}

void* CString::setLength(int32_t n, bool keep) {
  if (n < 0) n = 0;
  const uint64_t need = byteNeed(n, wide);
  if (need > UINT32_MAX) tooLong();
  if (!isInline()) {
    if (need > capacity) {
      const uint64_t reserve = wide ? ((capacity / 4) & ~3u) + 32 : capacity / 4 + 8;
      const uint64_t grown = need + reserve;
      const uint32_t newCapacity = grown > UINT32_MAX ? UINT32_MAX : uint32_t(grown);
      if (keep) {
        data = static_cast<uint8_t*>(poolRealloc(data, newCapacity));
      } else {
        poolFree(data);
        data = static_cast<uint8_t*>(poolAlloc(newCapacity));
      }
      capacity = newCapacity;
    }
  } else if (need > kInlineSize) {
    auto* block = static_cast<uint8_t*>(poolAlloc(need));
    if (keep) std::memcpy(block, inlineBuf, byteNeed(length, wide));
    data = block;
    capacity = uint32_t(need);
  }
  length = n;
  if (wide)
    chars32()[n] = 0;
  else
    data[n] = 0;
  return data;
}

void CString::widen(int32_t count) {
  if (wide) return;
  count = clampIndex(count, length);
  const uint64_t need = byteNeed(length, true);
  if (need > UINT32_MAX) tooLong();
  if (!isInline()) {
    if (need > capacity) {
      data = static_cast<uint8_t*>(poolRealloc(data, need));
      capacity = uint32_t(need);
    }
  } else if (need > kInlineSize) {
    auto* block = static_cast<uint8_t*>(poolAlloc(need));
    std::memcpy(block, inlineBuf, uint32_t(length) + 1);
    data = block;
    capacity = uint32_t(need);
  }
  // Last to first, so the conversion runs inside the one buffer.
  uint32_t* w = chars32();
  w[count] = 0;
  for (int32_t i = count - 1; i >= 0; --i) {
    const uint8_t c = data[i];
    w[i] = c;
  }
  wide = 1;
  length = count;
}

CString CString::narrowCopy() const {
  CString r;
  auto* out = static_cast<uint8_t*>(r.setLength(length, false));
  visit([&](auto* s) {
    for (int32_t i = 0; i < length; ++i) out[i] = uint8_t(s[i]);
  });
  return r;
}

void CString::assign(const CString& other) {
  if (&other == this) return;
  clearAs(other.wide);
  setLength(other.length, false);
  std::memcpy(data, other.data, byteNeed(other.length, other.wide));
}

void CString::assign(const char* text) {
  if (isInside(text)) {
    assign(CString(text));
    return;
  }
  const size_t n = text ? std::strlen(text) : 0;
  clearAs(false);
  setLength(checkedLength(int64_t(n)), false);
  if (n) std::memcpy(data, text, n);
}

bool CString::isInside(const char* text) const {
  const auto p = reinterpret_cast<uintptr_t>(text);
  const auto b = reinterpret_cast<uintptr_t>(data);
  return p >= b && p <= b + uint32_t(length) * charSize();
}

// --- concatenation -------------------------------------------------------------

void CString::appendRange(const CString& src, int32_t start, int32_t count) {
  if (src.wide && !wide) widen(length);
  const int32_t at = length;
  setLength(checkedLength(int64_t(at) + count), true);
  if (wide == src.wide) {
    std::memcpy(data + uint32_t(at) * charSize(), src.data + uint32_t(start) * charSize(),
                uint32_t(count) * charSize());
  } else {
    uint32_t* w = chars32() + at;
    for (int32_t i = 0; i < count; ++i) w[i] = src.data[start + i];
  }
}

void CString::append(const CString& other) { appendRange(other, 0, other.length); }

void CString::append(const char* text) {
  if (!text) return;
  if (isInside(text)) {
    append(CString(text));
    return;
  }
  const size_t n = std::strlen(text);
  const int32_t at = length;
  setLength(checkedLength(int64_t(at) + int64_t(n)), true);
  if (wide) {
    uint32_t* w = chars32() + at;
    for (size_t i = 0; i < n; ++i) w[i] = uint8_t(text[i]);
  } else {
    std::memcpy(data + at, text, n);
  }
}

void CString::appendChar(char c) {
  const int32_t at = length;
  setLength(checkedLength(int64_t(at) + 1), true);
  if (wide)
    chars32()[at] = uint8_t(c);
  else
    data[at] = uint8_t(c);
}

void CString::appendCodePoint(uint32_t c) {
  if (c > 0xFF && !wide) widen(length);
  const int32_t at = length;
  setLength(checkedLength(int64_t(at) + 1), true);
  if (wide)
    chars32()[at] = c;
  else
    data[at] = uint8_t(c);
}

CString operator+(const CString& a, const CString& b) {
  CString r(a);
  r.append(b);
  return r;
}

CString operator+(const CString& a, const char* b) {
  CString r(a);
  r.append(b);
  return r;
}

CString operator+(const char* a, const CString& b) {
  CString r(a);
  r.append(b);
  return r;
}

// --- comparison and search ----------------------------------------------------

int CString::compareSlow(const CString& other) const {
  const int32_t n = length < other.length ? length : other.length;
  const int r = visit2(*this, other, [n](auto* a, auto* b) {
    if constexpr (sizeof(*a) == 1 && sizeof(*b) == 1) {
      return std::memcmp(a, b, uint32_t(n));
    } else {
      for (int32_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return uint32_t(a[i]) < uint32_t(b[i]) ? -1 : 1;
      }
      return 0;
    }
  });
  if (r != 0) return r;
  return length < other.length ? -1 : length > other.length ? 1 : 0;
}

bool CString::equals(const char* text) const {
  if (!text) text = "";
  const size_t n = std::strlen(text);
  if (n != size_t(length)) return false;
  if (!wide) return std::memcmp(data, text, n) == 0;
  const uint32_t* w = chars32();
  for (size_t i = 0; i < n; ++i) {
    if (w[i] != uint8_t(text[i])) return false;
  }
  return true;
}

int32_t CString::find(const CString& needle, int32_t start) const {
  start = clampIndex(start, length);
  if (needle.length == 0 || start >= length) return -1;
  return visit2(*this, needle, [&](auto* h, auto* n) { return findIn(h, length, n, needle.length, start); });
}

int32_t CString::findLast(const CString& needle, int32_t start) const {
  if (needle.length == 0) return -1;
  if (start != -1) start = clampIndex(start, length);
  return visit2(*this, needle, [&](auto* h, auto* n) { return findLastIn(h, length, n, needle.length, start); });
}

int32_t CString::findChar(uint32_t c, int32_t start) const {
  if (!wide) {
    if (c > 0xFF || start >= length) return -1;
    const void* hit = std::memchr(data + start, int(c), uint32_t(length - start));
    return hit ? int32_t(static_cast<const uint8_t*>(hit) - data) : -1;
  }
  const uint32_t* w = chars32();
  for (int32_t i = start; i < length; ++i) {
    if (w[i] == c) return i;
  }
  return -1;
}

bool CString::matchWildcard(const CString& pattern, int32_t start) const {
  start = clampIndex(start, length);
  return visit2(*this, pattern,
                [&](auto* s, auto* p) { return wildcardMatch(s, length, start, p, pattern.length); });
}

// --- substrings and editing ---------------------------------------------------

CString CString::mid(int32_t start, int32_t count) const {
  CString r;
  start = clampIndex(start, length);
  if (count == -1 || count > length - start) count = length - start;
  if (count > 0) {
    r.wide = wide;
    r.appendRange(*this, start, count);
  }
  return r;
}

void CString::replace(int32_t start, int32_t count, const CString& text) {
  if (&text == this) {
    const CString copy(text);
    replace(start, count, copy);
    return;
  }
  const CString tail = cutRange(start, count);
  append(text);
  append(tail);
}

void CString::replace(int32_t start, int32_t count, const char* text) {
  if (isInside(text)) {
    replace(start, count, CString(text));
    return;
  }
  const CString tail = cutRange(start, count);
  append(text);
  append(tail);
}

CString CString::cutRange(int32_t start, int32_t count) {
  start = clampIndex(start, length);
  count = clampIndex(count, length - start);
  CString tail = mid(start + count, -1);
  if (length > start) setLength(start, true);
  return tail;
}

void CString::replaceAll(const char* from, const char* to) {
  const CString search(from), replacement(to);
  if (search.isEmpty()) return;
  int32_t i = find(search, 0);
  if (i < 0) return;
  CString out;
  int32_t p = 0;
  for (; i >= 0; i = find(search, p)) {
    out.appendRange(*this, p, i - p);
    out.append(replacement);
    p = i + search.length;
  }
  out.appendRange(*this, p, length - p);
  *this = std::move(out);
}

CString CString::trim() const {
  int32_t b = 0, e = length;
  while (b < e && isTrimmed(charAt(b))) ++b;
  while (e > b && isTrimmed(charAt(e - 1))) --e;
  return mid(b, e - b);
}

CString CString::toLower() const {
  CString r(*this);
  // ASCII only, by hand: the C library's tolower takes no negative char and
  // may map ASCII outside it in some locales.
  auto lower = [&](auto* s) {
    for (int32_t i = 0; i < r.length; ++i) {
      if (s[i] >= 'A' && s[i] <= 'Z') s[i] += 'a' - 'A';
    }
  };
  if (r.wide)
    lower(r.chars32());
  else
    lower(r.data);
  return r;
}

// --- numbers and truth values -------------------------------------------------

int32_t CString::toInt(int32_t defaultValue, bool* ok) const {
  int32_t value = defaultValue;
  const bool parsed = visit([&](auto* s) { return parseInt(s, length, value); });
  if (ok) *ok = parsed;
  return parsed ? value : defaultValue;
}

double CString::toDouble(bool* ok) const {
  double value = 0;
  const bool parsed = visit([&](auto* s) { return parseDouble(s, length, value); });
  if (ok) *ok = parsed;
  return parsed ? value : 0.0;
}

bool CString::toBool(bool defaultValue, bool* ok) const {
  if (ok) *ok = true;
  if (equals("0") || equals("false")) return false;
  if (equals("1") || equals("true")) return true;
  bool parsed = false;
  const double v = toDouble(&parsed);
  if (ok) *ok = parsed;
  if (!parsed) return defaultValue;
  return v >= 0.5 || v <= -0.5;
}

int32_t hexTextToInt(const CString& text) { return ("$" + text).toInt(-1); }

CString CString::fromInt(int32_t value, int32_t minDigits, int32_t radix) {
  return fromInt64(value, minDigits, radix);
}

CString CString::fromInt16(int16_t value, int32_t minDigits, int32_t radix) {
  return fromInt64(value, minDigits, radix);
}

CString CString::fromInt64(int64_t value, int32_t minDigits, int32_t radix) {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  if (radix < 2 || radix > 36) radix = 10;
  if (minDigits > 129) minDigits = 129;
  if (value < 0) --minDigits;
  char buf[132];
  int32_t p = sizeof buf;
  uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
  do {
    buf[--p] = kDigits[magnitude % uint32_t(radix)];
    magnitude /= uint32_t(radix);
  } while (magnitude);
  while (int32_t(sizeof buf) - p < minDigits) buf[--p] = '0';
  if (value < 0) buf[--p] = '-';
  CString r;
  const int32_t n = int32_t(sizeof buf) - p;
  std::memcpy(r.setLength(n, false), buf + p, uint32_t(n));
  return r;
}

CString CString::fromFixedPoint(int64_t value, int32_t decimals) {
  if (decimals < 1) return fromInt64(value);
  char digits[20]; // |INT64_MIN| has 19 digits, least significant first
  int32_t count = 0;
  uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
  do {
    digits[count++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  const int32_t intDigits = count > decimals ? count - decimals : 1;
  const int32_t sign = value < 0 ? 1 : 0;
  CString r;
  auto* out = static_cast<uint8_t*>(r.setLength(checkedLength(int64_t(sign) + intDigits + 1 + decimals), false));
  if (sign) *out++ = '-';
  // Position k from the most significant printed digit down to 10^-decimals.
  for (int32_t k = intDigits - 1; k >= -decimals; --k) {
    const int32_t index = k + decimals; // into digits[], which hold 10^(index - decimals)
    *out++ = index < count ? uint8_t(digits[index]) : uint8_t('0');
    if (k == 0) *out++ = '.';
  }
  return r;
}

// --- encodings and templates --------------------------------------------------

CByteBuffer CString::toUTF8() const {
  CByteBuffer buffer;
  buffer.allocate(uint32_t(length));
  uint32_t used = 0;
  auto reserve = [&](uint32_t bytes) {
    if (used + bytes <= buffer.getSize()) return;
    const uint32_t size = growCapacity(buffer.getSize(), used + bytes);
    if (size > INT32_MAX) tooLong();
    buffer.setSize(int32_t(size));
  };
  visit([&](auto* s) {
    uint8_t bytes[4];
    for (int32_t i = 0; i < length; ++i) {
      const int n = encodeUTF8(s[i], bytes);
      reserve(uint32_t(n));
      std::memcpy(buffer.getData() + used, bytes, uint32_t(n));
      used += uint32_t(n);
    }
  });
  reserve(1);
  buffer.getData()[used] = 0;
  buffer.setSize(int32_t(used + 1));
  return buffer;
}

void CString::fromUTF8(const uint8_t* bytes, uint32_t count) {
  if (count && isInside(reinterpret_cast<const char*>(bytes))) {
    // Bytes of this very string: decode a copy, the buffer is about to change.
    CByteBuffer copy;
    copy.allocate(count);
    std::memcpy(copy.getData(), bytes, count);
    fromUTF8(copy.getData(), count);
    return;
  }
  clearAs(false);
  if (!bytes) count = 0;
  setLength(checkedLength(count), false);
  int32_t n = 0; // characters decoded
  uint32_t i = 0;
  while (i < count) {
    const uint8_t lead = bytes[i];
    uint32_t c, size, least;
    if (lead < 0x80) {
      c = lead, size = 1, least = 0;
    } else if (lead >= 0xC0 && lead < 0xE0) {
      c = lead & 0x1Fu, size = 2, least = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      c = lead & 0x0Fu, size = 3, least = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF8) {
      c = lead & 0x07u, size = 4, least = 0x10000;
    } else {
      ++i; // stray continuation byte or 0xF8 upward
      continue;
    }
    if (size > count - i) break; // cut off by the end
    uint32_t k = 1;
    for (; k < size && (bytes[i + k] & 0xC0) == 0x80; ++k) c = (c << 6) | (bytes[i + k] & 0x3Fu);
    if (k < size || c < least || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      i += k; // malformed: resume at the first byte that is not part of it
      continue;
    }
    i += size;
    if (c == 0) break;
    if (c > 0xFF && !wide) {
      widen(n);
      setLength(checkedLength(count), true);
    }
    if (wide)
      chars32()[n++] = c;
    else
      data[n++] = uint8_t(c);
  }
  setLength(n, true);
}

void CString::fromUTF8(const char* text) {
  fromUTF8(reinterpret_cast<const uint8_t*>(text), text ? checkedLength(int64_t(std::strlen(text))) : 0);
}

CString CString::formatArgs(const CString& tmpl, const CString* const* args, int32_t argCount) {
  CString r;
  for (int32_t i = 0; i < tmpl.length; ++i) {
    const uint32_t c = tmpl.charAt(i);
    if (c != '%') {
      r.appendCodePoint(c);
      continue;
    }
    if (++i == tmpl.length) break;
    const uint32_t next = tmpl.charAt(i);
    if (next == '%') {
      r.appendChar('%');
    } else if (next >= '1' && next <= '9') {
      const int32_t index = int32_t(next - '1');
      if (index < argCount && args && args[index]) r.append(*args[index]);
    }
  }
  return r;
}

} // namespace zel
