#include "Core/CAttrValue.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "Core/RoundSaturated.h"

namespace zel {

namespace {

constexpr uint8_t kSetterFlags = CAttrValue::kQueued | CAttrValue::kSetterResolved;

// A double as text: four decimals while round(x * 10,000) fits 64 bits (NaN
// gives 0.0000). Beyond that the fixed-point form would saturate to a wrong
// number, so the text is the shortest exponent form that reads back as the
// same double ("1e15", "-2.5e300"); an infinity is "1e309" or "-1e309",
// which read back as it.
CString doubleText(double x) {
  const double scaled = x * 10000.0;
  if (std::isnan(x) || (scaled < 0x1p63 && scaled >= -0x1p63))
    return CString::fromFixedPoint(roundSaturated<int64_t>(scaled), 4);
  if (std::isinf(x)) return CString(x < 0 ? "-1e309" : "1e309");
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text - 1, x, std::chars_format::scientific);
  *result.ptr = 0;
  // "e+20" -> "e20"
  if (char* plus = std::strchr(text, '+')) std::memmove(plus, plus + 1, std::strlen(plus));
  return CString(text);
}

// The conversion table. Its own-type entries are never consulted (the own
// type's flag is always set), so no function below is reached with a value
// of its destination type. Every entry writes the out-parameter and returns
// true when the value converts.

// The string row: the CString parsers.
bool parseText(const CString& s, uint8_t& out) {
  bool ok = false;
  out = s.toBool(false, &ok);
  return ok;
}
bool parseText(const CString& s, double& out) {
  bool ok = false;
  out = s.toDouble(&ok);
  return ok;
}
bool parseText(const CString& s, int32_t& out) {
  bool ok = false;
  out = s.toInt(0, &ok);
  return ok;
}

// The bool, double and int rows, one function per destination.
bool fromScalar(const CAttrValue& v, uint8_t& out) {
  out = v.type == CAttrValue::kDouble ? (v.doubleValue >= 0.5 || v.doubleValue <= -0.5) : v.intValue != 0;
  return true;
}
bool fromScalar(const CAttrValue& v, double& out) {
  if (v.type == CAttrValue::kBool) return false;
  out = v.intValue;
  return true;
}
bool fromScalar(const CAttrValue& v, int32_t& out) {
  out = v.type == CAttrValue::kBool ? v.boolValue : roundSaturated<int32_t>(v.doubleValue);
  return true;
}
bool fromScalar(const CAttrValue& v, CString& out) {
  if (v.type == CAttrValue::kBool)
    out.assign(v.boolValue ? "true" : "false");
  else if (v.type == CAttrValue::kDouble)
    out = doubleText(v.doubleValue);
  else
    out = CString::fromInt(v.intValue);
  return true;
}

template <class T>
bool convert(CAttrValue& v, T& out) {
  switch (v.type) {
  case CAttrValue::kEmpty:
    out = T(); // false, 0.0, 0 or the empty text
    return true;
  case CAttrValue::kPointer:
    return false;
  case CAttrValue::kString:
    if constexpr (std::is_same_v<T, CString>)
      return false; // own type
    else
      return parseText(v.textValue, out);
  default:
    return fromScalar(v, out);
  }
}

// The read behind every getter: the cached form, or a conversion cached on
// success. Reading a cached form writes nothing, so that threads may read a
// value they do not change at once (an emitter's full name).
template <class T>
bool readAs(CAttrValue& v, uint8_t flag, T& field, bool* ok) {
  bool has = (v.flags & flag) != 0;
  if (!has && (has = convert(v, field))) v.flags |= flag;
  if (ok) *ok = has;
  return has;
}

} // namespace

CAttrValue::CAttrValue(const CAttrValue& other)
    : CCheckedObject(), type(other.type), flags(uint8_t(other.flags & ~kSetterFlags)) {
  copyRepresentations(other);
}

CAttrValue& CAttrValue::operator=(const CAttrValue& other) {
  if (&other == this) return *this;
  type = other.type;
  flags = uint8_t((flags & kSetterFlags) | (other.flags & ~kSetterFlags));
  copyRepresentations(other);
  return *this;
}

void CAttrValue::copyRepresentations(const CAttrValue& other) {
  if (other.flags & kHasDouble) doubleValue = other.doubleValue;
  if (other.flags & kHasPointer) pointerValue = other.pointerValue;
  if (other.flags & kHasInt) intValue = other.intValue;
  if (other.flags & kHasString) textValue.assign(other.textValue);
  if (other.flags & kHasBool) boolValue = other.boolValue;
}

void CAttrValue::setFromText(const CString& text) {
  bool isNumber = false;
  const int32_t n = text.toInt(0, &isNumber);
  // Only the plain decimal form becomes an int: "+7", "007" and "0x10" stay text.
  if (isNumber) {
    const CString decimal = CString::fromInt(n);
    if (decimal.getLength() == text.getLength() && decimal.compare(text) == 0) {
      setInt(n);
      return;
    }
  }
  if (text.isEmpty()) {
    setType(kEmpty, 0);
  } else if (text.equals("true") || text.equals("false")) {
    boolValue = text.equals("true");
    setType(kBool, kHasBool);
  } else {
    textValue.assign(text);
    setType(kString, kHasString);
  }
}

void CAttrValue::setFromText(const char* text) { setFromText(CString(text)); }

void CAttrValue::setRawText(const CString& text) {
  textValue.assign(text);
  setType(kString, kHasString);
  flags |= kRawText;
}

void CAttrValue::setInt(int32_t value) {
  intValue = value;
  setType(kInt, kHasInt);
}

void CAttrValue::setDouble(double value) {
  doubleValue = value;
  setType(kDouble, kHasDouble);
}

void CAttrValue::setPointer(void* value) {
  pointerValue = value;
  setType(kPointer, kHasPointer);
}

bool CAttrValue::getBool(bool* ok) {
  return readAs(*this, kHasBool, boolValue, ok) && boolValue;
}

double CAttrValue::getDouble(bool* ok) {
  return readAs(*this, kHasDouble, doubleValue, ok) ? doubleValue : 0.0;
}

int32_t CAttrValue::getInt(bool* ok) {
  return readAs(*this, kHasInt, intValue, ok) ? intValue : 0;
}

const CString& CAttrValue::getString(bool* ok) {
  return readAs(*this, kHasString, textValue, ok) ? textValue : g_emptyString;
}

} // namespace zel
