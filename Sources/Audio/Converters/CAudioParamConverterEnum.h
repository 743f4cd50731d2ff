#pragma once
// "audio:cvt-enum": plain values are state numbers; state i of a parameter
// is the value round(minimum) + i. A state's text comes from the converter's
// own names ("state-names") first, then from the description's; values
// outside both lists read "Reserve". With "is-boolean" the texts true/false
// and 1/0 convert too.

#include "Audio/Converters/CAudioParamConverterRound.h"
#include "Core/CStringArray.h"

namespace zel {

class CAudioParamConverterEnum : public CAudioParamConverterRound {
public:
  // The handlers of "is-boolean" and "state-names", besides CObject's.
  static void registerHandlers(CClassTable& table);

  // A state name (findState), else an integer (decimal or hexadecimal);
  // neither gives round(minimum). Clamped. A name wins, so that states
  // named by numbers ("-12", "4") read back as the states they name.
  double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
  // Definitions write states by number: an integer first, then a name;
  // neither gives round(minimum). Clamped.
  double textToDefValue(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
  // An integer, then a name, counted from 0 and unclamped.
  double textToLimit(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
  // The state's long name; its short name in the automation mode, the short
  // name's first 3 characters in the compact mode.
  CString valueToText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* data, uint32_t mode,
                      double value) const override;

  // The state a text names, trimmed and compared without case: the boolean
  // words, the long names (the converter's, then the description's), then
  // the text's first 7 characters against the short names likewise. A name
  // found at index i gives base + i.
  bool findState(const CString& text, const CAudioParamInfo& info, double base, double* value) const;

  // Handler of "is-boolean": a value that does not convert is false.
  [[nodiscard]] virtual CError* attrIsBoolean(CAttrValue& value);
  // Handler of "state-names": parts at ';', each a long name or
  // "long|short"; short names are cut to 7 characters. Nothing is trimmed.
  [[nodiscard]] virtual CError* attrStateNames(CAttrValue& value);

  const CStringArray& getStateNames() const { return longNames; }
  const CStringArray& getShortStateNames() const { return shortNames; }

protected:
  ~CAudioParamConverterEnum() override = default;

private:
  double parse(const CAudioParamInfo& info, const CString& text, double base, bool namesFirst, bool* ok) const;

  uint8_t isBoolean = 0;
  CStringArray longNames;
  CStringArray shortNames;
};

} // namespace zel
