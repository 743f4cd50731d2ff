#pragma once
// "audio:process-bypass-state": a numbered condition on the audio-side value
// of one parameter ("param"), optionally together with a second one
// ("and-param"); while it holds, the container leaves out the children and
// links that name its "id". A parameter is compared with "value" within 0.1,
// or tested against a "range" such as [0;1] or (0.5;*;0.5] (brackets:
// inclusive or exclusive bounds, "*": open, an optional third part: the step,
// 0.01 by default). Both names are resolved by the container against its own
// full name.
//
// Built once with the shared data, then read from [any thread].

#include <cstdint>

#include "Core/CObject.h"

namespace zel {

// A range of values counted in steps.
struct CAudioProcessStateRange {
  uint8_t valid = 0;
  int32_t low = 0;
  uint8_t lowOpen = 0;
  uint8_t lowInclusive = 0;
  int32_t high = 0;
  uint8_t highOpen = 0;
  uint8_t highInclusive = 0;
  double step = 0.01;

  // [any thread] Whether the value, counted in steps and rounded half away
  // from zero, meets both bounds.
  bool contains(double value) const;
};

class CAudioProcessBypassStateDef : public CObject {
public:
  [[nodiscard]] CError* init() override;

  // Fills range from text; true when the text is a valid range. A step that
  // is not a positive finite number, or a bound whose step count does not
  // fit 32 bits, makes it invalid.
  static bool parseRange(CAudioProcessStateRange& range, const CString& text);

  int32_t getId() const { return m_id; }
  const CString& getParamName() const { return m_paramName; }
  double getValue() const { return m_value; }
  const CAudioProcessStateRange& getRange() const { return m_range; }
  const CString& getAndParamName() const { return m_andParamName; }
  double getAndValue() const { return m_andValue; }
  const CAudioProcessStateRange& getAndRange() const { return m_andRange; }
  bool isInverted() const { return m_inverted != 0; }

protected:
  ~CAudioProcessBypassStateDef() override = default;

private:
  // A range when its text is given, else the value read.
  [[nodiscard]] CError* readCondition(const CString& rangeText, CAudioProcessStateRange& range, double& value, double valueRead,
                        const char* rangeError);

  int32_t m_id = 0;
  CString m_paramName;
  double m_value = 0.0;
  CAudioProcessStateRange m_range;
  CString m_andParamName;
  double m_andValue = 0.0;
  CAudioProcessStateRange m_andRange;
  uint8_t m_inverted = 0;
};

} // namespace zel
