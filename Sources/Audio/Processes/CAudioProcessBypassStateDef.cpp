#include "Audio/Processes/CAudioProcessBypassStateDef.h"

#include <cmath>

#include "Core/CStringArray.h"

namespace zel {

namespace {

// One bound: "*" or a number counted in steps; false when it is neither or
// its count does not fit 32 bits.
bool parseBound(const CString& part, double step, int32_t& index, uint8_t& open) {
  if (part.equals("*")) {
    open = 1;
    return true;
  }
  bool ok = false;
  const double v = part.toDouble(&ok);
  if (!ok) return false;
  const double steps = std::round(v / step);
  if (!(steps >= double(INT32_MIN) && steps <= double(INT32_MAX))) return false;
  index = int32_t(steps);
  return true;
}

} // namespace

bool CAudioProcessStateRange::contains(double value) const {
  const double index = std::round(value / step);
  const bool lowMet = lowOpen || (lowInclusive ? index >= low : index > low);
  const bool highMet = highOpen || (highInclusive ? index <= high : index < high);
  return lowMet && highMet;
}

bool CAudioProcessBypassStateDef::parseRange(CAudioProcessStateRange& range, const CString& text) {
  const int32_t n = text.getLength();
  if (n < 5) return false;
  const uint32_t first = text.charAt(0), last = text.charAt(n - 1);
  if ((first != '[' && first != '(') || (last != ']' && last != ')')) return false;
  CStringArray parts;
  text.mid(1, n - 2).split(parts, ';', false, true);
  if (parts.count != 2 && parts.count != 3) return false;

  CAudioProcessStateRange r;
  r.lowInclusive = first == '[' ? 1 : 0;
  r.highInclusive = last == ']' ? 1 : 0;
  if (parts.count == 3) {
    bool ok = false;
    r.step = parts[2]->trim().toDouble(&ok);
    // A step of 0 or below counts nothing.
    if (!ok || !(r.step > 0.0) || !std::isfinite(r.step)) return false;
  }
  if (!parseBound(parts[0]->trim(), r.step, r.low, r.lowOpen)) return false;
  if (!parseBound(parts[1]->trim(), r.step, r.high, r.highOpen)) return false;
  if (!r.lowOpen && !r.highOpen && r.low > r.high) return false;
  r.valid = 1;
  range = r;
  return true;
}

CError* CAudioProcessBypassStateDef::readCondition(const CString& rangeText, CAudioProcessStateRange& range, double& value,
                                                   double valueRead, const char* rangeError) {
  if (rangeText.isEmpty()) {
    value = valueRead;
    return nullptr;
  }
  if (!parseRange(range, rangeText)) return ZEL_ERROR(nullptr, getFullName(), rangeError, rangeText);
  return nullptr;
}

CError* CAudioProcessBypassStateDef::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  m_id = getAttrInt("id");
  m_paramName = getAttrString("param");
  if (m_paramName.isEmpty())
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CAudioProcessBypassStateDef_init_InvalidParam Invalid parameter name specified.");
  if (CError* e = readCondition(getAttrString("range"), m_range, m_value, getAttrDouble("value"),
                                "@zelstr_CAudioProcessBypassStateDef_init_InvalidRange Invalid 'range' attribute value '%1' specified."))
    return e;
  if (CError* e = readCondition(getAttrString("and-range"), m_andRange, m_andValue, getAttrDouble("and-value"),
                                "@zelstr_CAudioProcessBypassStateDef_init_InvalidAndRange Invalid 'and-range' attribute value '%1' specified."))
    return e;
  m_andParamName = getAttrString("and-param");
  m_inverted = getAttrBool("is-inverted") ? 1 : 0;
  return nullptr;
}

} // namespace zel
