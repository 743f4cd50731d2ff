#pragma once
// A value converter: translates one component of a parameter between its
// plain value (what parameters store and the DSP reads: hertz, a linear gain
// factor, seconds, a state number), its normalised value 0..1 (controls and
// the host), its display value (decibels, percent, milliseconds) and text.
//
// Converters are objects of the shared data, shared by every parameter whose
// description names them. They hold only their attributes, so every
// conversion is a pure function of those, the description (the component's
// range, state names, switches) and the argument, and runs on [any thread].
//
// Conversions never fail: a text that does not convert gives the converter's
// fallback with a false flag. Texts of values the formulas cannot represent
// (a NaN, an infinity, a factor 0 in decibels) saturate to the integer range
// of the text's digits; NaN counts as 0.

#include <cstdint>

#include "Audio/Converters/CAudioParamPlainMapping.h"
#include "Core/CObject.h"

namespace zel {

class CAudioParamData;
class CAudioParamInfo;

class CAudioParamConverter : public CObject {
public:
  // Text modes of valueToText.
  enum : uint32_t {
    kTextPlain = 0,      // readouts, group names, element texts
    kTextCompact = 1,    // the small text of a knob
    kTextAutomation = 2, // the host's value strings
    kTextPrecise = 3,
  };

  // Reads "label" and "is-discrete" after the children.
  [[nodiscard]] CError* initChilds() override;

  // [any thread] every conversion below.
  // The plain value of a text, kept inside the component's range; *ok (when
  // given) tells whether the text converted.
  virtual double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const = 0;
  // textToValue of a text as a user types it: blanks around it and the
  // label after it ("120 Hz", "-6 dB", any case) are not part of the value.
  double typedToValue(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const;
  // The plain value of a definition's default text ("def-values"), kept
  // inside the range: textToValue here.
  virtual double textToDefValue(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const {
    return textToValue(info, component, text, ok);
  }
  // The plain value of a range text ("min-values", "max-values"), unclamped;
  // a text that does not convert gives the converter's fixed fallback.
  virtual double textToLimit(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const = 0;
  // The text of a plain value in a text mode; data holds the items that a
  // string parameter's values name (may be null).
  virtual CString valueToText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* data,
                              uint32_t mode, double value) const = 0;
  // Linear here: m + n (M - m) and its inverse.
  virtual double normalizedToPlain(const CAudioParamInfo& info, int32_t component, double n) const;
  virtual double plainToNormalized(const CAudioParamInfo& info, int32_t component, double v) const;
  // normalizedToPlain prepared for one component of a description; a
  // converter that overrides normalizedToPlain overrides this too.
  virtual CAudioParamPlainMapping plainMapping(const CAudioParamInfo& info, int32_t component) const;
  // The display value is the plain value here.
  virtual double normalizedToDisplay(const CAudioParamInfo& info, int32_t component, double n) const;
  // Clamps the display value into the range before normalising it.
  virtual double displayToNormalized(const CAudioParamInfo& info, int32_t component, double d) const;

  // The unit shown after a value ("dB", "Hz", ...).
  const CString& getLabel() const { return label; }
  // Whether the value moves in whole steps.
  bool isDiscrete() const { return discrete != 0; }

protected:
  ~CAudioParamConverter() override = default;

  // The component's range with its bounds in order.
  static void getRange(const CAudioParamInfo& info, int32_t component, double* lo, double* hi);
  // x limited to the component's range.
  static double clampToRange(const CAudioParamInfo& info, int32_t component, double x);
  // The linear mapping, whatever a derived class makes of the virtual ones.
  static double linearToPlain(const CAudioParamInfo& info, int32_t component, double n);
  static double linearToNormalized(const CAudioParamInfo& info, int32_t component, double v);
  // sqrt(|(v - m) / (M - m)|) and its inverse m + (M - m) n^2: the square
  // mapping of bandwidths and times.
  static double squareToPlain(const CAudioParamInfo& info, int32_t component, double n);
  static double squareToNormalized(const CAudioParamInfo& info, int32_t component, double v);

  // The number a text holds, or fallback; *ok (when given) tells which.
  static double parseNumber(const CString& text, double fallback, bool* ok);
  // The first switch value when text is the first switch name; *ok is set
  // then.
  static bool matchSwitch(const CAudioParamInfo& info, const CString& text, double* value, bool* ok);

  // Rounding half away from zero as a number: floor(x + 0.5), or
  // -floor(0.5 - x) below 0.
  static double roundHalfAway(double x);
  // The decimal text of x rounded half away from zero.
  static CString intText(double x);
  // x rounded half away from zero as an integer n, written n / 10^decimals
  // with that many decimals.
  static CString fixedText(double x, int32_t decimals);
  // 10^d for 0 <= d <= 12, exactly.
  static double powerOfTen(int32_t d);
  // A "decimals" attribute: its value when it lies in 0..10.
  bool readDecimals(uint32_t* decimals);

  CString label;
  uint8_t discrete = 0;
};

} // namespace zel
