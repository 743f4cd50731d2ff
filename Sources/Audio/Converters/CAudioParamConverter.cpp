#include "Audio/Converters/CAudioParamConverter.h"

#include <cmath>

#include "Audio/CAudioParamInfo.h"
#include "Core/RoundSaturated.h"

namespace zel {

CError* CAudioParamConverter::initChilds() {
  if (CError* e = CObject::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  label = getAttrString("label");
  discrete = getAttrBool("is-discrete") ? 1 : 0;
  return nullptr;
}

double CAudioParamConverter::typedToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                                          bool* ok) const {
  CString value = text.trim();
  const int32_t n = value.getLength(), k = label.getLength();
  if (k > 0 && n > k && value.mid(n - k).toLower().compare(label.toLower()) == 0) value = value.mid(0, n - k).trim();
  return textToValue(info, component, value, ok);
}

double CAudioParamConverter::normalizedToPlain(const CAudioParamInfo& info, int32_t component, double n) const {
  return linearToPlain(info, component, n);
}

CAudioParamPlainMapping CAudioParamConverter::plainMapping(const CAudioParamInfo& info, int32_t component) const {
  return CAudioParamPlainMapping::linear(info, component, false);
}

double CAudioParamConverter::plainToNormalized(const CAudioParamInfo& info, int32_t component, double v) const {
  return linearToNormalized(info, component, v);
}

double CAudioParamConverter::normalizedToDisplay(const CAudioParamInfo& info, int32_t component, double n) const {
  return normalizedToPlain(info, component, n);
}

double CAudioParamConverter::displayToNormalized(const CAudioParamInfo& info, int32_t component, double d) const {
  return plainToNormalized(info, component, clampToRange(info, component, d));
}

void CAudioParamConverter::getRange(const CAudioParamInfo& info, int32_t component, double* lo, double* hi) {
  const double m = info.getMinimum(component), M = info.getMaximum(component);
  *lo = m < M ? m : M;
  *hi = m < M ? M : m;
}

double CAudioParamConverter::clampToRange(const CAudioParamInfo& info, int32_t component, double x) {
  double lo, hi;
  getRange(info, component, &lo, &hi);
  if (x < lo) return lo;
  if (x > hi) return hi;
  return x;
}

double CAudioParamConverter::linearToPlain(const CAudioParamInfo& info, int32_t component, double n) {
  const double m = info.getMinimum(component), M = info.getMaximum(component);
  return m + n * (M - m);
}

double CAudioParamConverter::linearToNormalized(const CAudioParamInfo& info, int32_t component, double v) {
  const double m = info.getMinimum(component), M = info.getMaximum(component);
  return (v - m) / (M - m);
}

double CAudioParamConverter::squareToPlain(const CAudioParamInfo& info, int32_t component, double n) {
  const double m = info.getMinimum(component), M = info.getMaximum(component);
  return m + (M - m) * (n * n);
}

double CAudioParamConverter::squareToNormalized(const CAudioParamInfo& info, int32_t component, double v) {
  return std::sqrt(std::fabs(linearToNormalized(info, component, v)));
}

double CAudioParamConverter::parseNumber(const CString& text, double fallback, bool* ok) {
  bool parsed = false;
  const double v = text.toDouble(&parsed);
  if (ok) *ok = parsed;
  return parsed ? v : fallback;
}

bool CAudioParamConverter::matchSwitch(const CAudioParamInfo& info, const CString& text, double* value, bool* ok) {
  if (!info.getSwitchValue(text, value)) return false;
  if (ok) *ok = true;
  return true;
}

double CAudioParamConverter::roundHalfAway(double x) { return CAudioParamPlainMapping::roundHalfAway(x); }

CString CAudioParamConverter::intText(double x) { return CString::fromInt64(roundSaturated<int64_t>(x)); }

CString CAudioParamConverter::fixedText(double x, int32_t decimals) {
  return CString::fromFixedPoint(roundSaturated<int64_t>(x), decimals);
}

double CAudioParamConverter::powerOfTen(int32_t d) {
  static const double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
  return kPowers[d < 0 ? 0 : (d > 12 ? 12 : d)];
}

bool CAudioParamConverter::readDecimals(uint32_t* decimals) {
  const int32_t d = getAttrInt("decimals");
  if (d < 0 || d > 10) return false;
  *decimals = uint32_t(d);
  return true;
}

} // namespace zel
