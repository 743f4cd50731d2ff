#include "Audio/Converters/CAudioParamConverterEnum.h"

#include "Audio/CAudioParamInfo.h"
#include "Core/RoundSaturated.h"

namespace zel {

namespace {

// The index of the first name equal to wanted without case, or -1.
int32_t findName(const CStringArray& names, const CString& wanted) {
  for (int32_t i = 0; i < names.count; ++i) {
    if (names[i] && names[i]->toLower().compare(wanted) == 0) return i;
  }
  return -1;
}

} // namespace

void CAudioParamConverterEnum::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "is-boolean", CAudioParamConverterEnum, attrIsBoolean);
  ZEL_ATTR_HANDLER(table, "state-names", CAudioParamConverterEnum, attrStateNames);
}

CError* CAudioParamConverterEnum::attrIsBoolean(CAttrValue& value) {
  bool ok = false;
  const bool b = value.getBool(&ok);
  isBoolean = ok && b ? 1 : 0;
  return nullptr;
}

CError* CAudioParamConverterEnum::attrStateNames(CAttrValue& value) {
  value.getString().split(longNames, ';', true, true);
  shortNames.clear();
  CStringArray pieces;
  for (int32_t i = 0; i < longNames.count; ++i) {
    longNames[i]->split(pieces, '|', true, true);
    if (pieces.count > 1) {
      *longNames[i] = *pieces[0];
      shortNames.add(pieces[1]->mid(0, 7));
    } else {
      shortNames.add(longNames[i]->mid(0, 7));
    }
  }
  return nullptr;
}

bool CAudioParamConverterEnum::findState(const CString& text, const CAudioParamInfo& info, double base,
                                         double* value) const {
  const CString t = text.trim().toLower();
  if (isBoolean) {
    if (t.equals("false") || t.equals("0")) {
      *value = 0;
      return true;
    }
    if (t.equals("true") || t.equals("1")) {
      *value = 1;
      return true;
    }
  }
  const CString t7 = t.mid(0, 7);
  const struct {
    const CStringArray& names;
    const CString& wanted;
  } lists[] = {{longNames, t}, {info.getStateNames(), t}, {shortNames, t7}, {info.getShortStateNames(), t7}};
  for (const auto& list : lists) {
    const int32_t i = findName(list.names, list.wanted);
    if (i >= 0) {
      *value = base + i;
      return true;
    }
  }
  return false;
}

double CAudioParamConverterEnum::parse(const CAudioParamInfo& info, const CString& text, double base, bool namesFirst,
                                       bool* ok) const {
  double v = base;
  bool found = namesFirst && findState(text, info, base, &v);
  if (!found) {
    const int32_t n = text.toInt(0, &found);
    if (found) v = n;
    else if (!namesFirst) found = findState(text, info, base, &v);
  }
  if (ok) *ok = found;
  return v;
}

double CAudioParamConverterEnum::textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                                             bool* ok) const {
  return clampToRange(info, component, parse(info, text, roundHalfAway(info.getMinimum(component)), true, ok));
}

double CAudioParamConverterEnum::textToDefValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                                                bool* ok) const {
  return clampToRange(info, component, parse(info, text, roundHalfAway(info.getMinimum(component)), false, ok));
}

double CAudioParamConverterEnum::textToLimit(const CAudioParamInfo& info, int32_t, const CString& text, bool* ok) const {
  return parse(info, text, 0, false, ok);
}

CString CAudioParamConverterEnum::valueToText(const CAudioParamInfo& info, int32_t component, const CAudioParamData*,
                                              uint32_t mode, double value) const {
  const int32_t n = roundSaturated<int32_t>(value);
  const int32_t ownCount = longNames.count, infoCount = info.getStateNames().count;
  if (ownCount == 0 && infoCount == 0) return CString::fromInt(n);
  const int64_t k = int64_t(n) - roundSaturated<int32_t>(info.getMinimum(component));
  const CString* longName = nullptr;
  const CString* shortName = nullptr;
  if (k >= 0 && k < ownCount) {
    longName = longNames[int32_t(k)];
    shortName = shortNames[int32_t(k)];
  } else if (k >= 0 && k < infoCount && k < info.getShortStateNames().count) {
    longName = info.getStateNames()[int32_t(k)];
    shortName = info.getShortStateNames()[int32_t(k)];
  }
  if (!longName || !shortName) return CString(mode == kTextCompact ? "Rsv" : "Reserve");
  if (mode == kTextCompact) return shortName->mid(0, 3);
  if (mode == kTextAutomation) return *shortName;
  return *longName;
}

} // namespace zel
