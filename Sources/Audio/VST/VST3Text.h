#pragma once
// Texts between the framework's strings and the host's UTF-16 fields. The
// host's fields carry one 8-bit character per unit: wide strings are
// narrowed to their low bytes first, and host texts come back one character
// per unit, each unit taken as an unsigned code.
//
// [any thread] Plain conversions without state.

#include "Core/CString.h"
#include "pluginterfaces/vst/vsttypes.h"

namespace zel {

// Units in a host text field (String128), its terminator included.
constexpr int32_t kVST3TextUnits = 128;

// Writes text into a String128: at most 127 units, always terminated, the
// rest of the field zeroed.
void copyToString128(const CString& text, Steinberg::Vst::TChar* field);

// The host's zero-terminated text, read no further than one String128
// (longer texts are cut there); null gives the empty string.
CString stringFromHostText(const Steinberg::Vst::TChar* text);

} // namespace zel
