#include "Audio/VST/VST3Text.h"

namespace zel {

void copyToString128(const CString& text, Steinberg::Vst::TChar* field) {
  const CString narrow = text.isWide() ? text.narrowCopy() : CString();
  const CString& source = text.isWide() ? narrow : text;
  int32_t i = 0;
  for (const int32_t n = source.getLength(); i < n && i < kVST3TextUnits - 1; ++i)
    field[i] = Steinberg::Vst::TChar(source.charAt(i));
  for (; i < kVST3TextUnits; ++i) field[i] = 0;
}

CString stringFromHostText(const Steinberg::Vst::TChar* text) {
  CString result;
  if (!text) return result;
  for (int32_t i = 0; i < kVST3TextUnits && text[i]; ++i) result.appendCodePoint(uint16_t(text[i]));
  return result;
}

} // namespace zel
