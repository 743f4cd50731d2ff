#pragma once
// The host's UTF-16 text fields read back in tests.

#include <string>

#include "public.sdk/source/vst/vstparameters.h"

namespace zel::test {

// A String128 field as 8-bit text, each unit's low byte, up to its
// terminator or the field's end.
inline std::string fieldText(const Steinberg::Vst::TChar* text) {
  std::string s;
  for (int i = 0; i < 128 && text[i]; ++i) s += char(text[i]);
  return s;
}

// The text a parameter shows the host for a normalised value.
inline std::string shownText(const Steinberg::Vst::Parameter& p, double normalized) {
  Steinberg::Vst::String128 s;
  p.toString(normalized, s);
  return fieldText(s);
}

} // namespace zel::test
