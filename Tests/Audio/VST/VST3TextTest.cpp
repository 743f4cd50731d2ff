// Texts for the host's UTF-16 fields: one unit per 8-bit character, wide
// texts narrowed, fields never overrun and always terminated, host texts
// read no further than one field.

#include <gtest/gtest.h>

#include <string>

#include "Audio/VST/VST3Text.h"
#include "Support/ObjectTree.h"

namespace zel {
namespace {

using Steinberg::Vst::String128;
using Steinberg::Vst::TChar;

TEST(VST3Text, FieldsHoldAtMost127UnitsAndAreTerminated) {
  struct Field {
    TChar units[kVST3TextUnits + 1];
  } field;
  for (int32_t length : {0, 5, 127, 128, 300}) {
    SCOPED_TRACE(length);
    for (TChar& u : field.units) u = 'x';
    CString text;
    for (int32_t i = 0; i < length; ++i) text.appendChar(char('a' + i % 26));
    copyToString128(text, field.units);
    const int32_t kept = length < 127 ? length : 127;
    for (int32_t i = 0; i < kept; ++i) ASSERT_EQ(field.units[i], TChar('a' + i % 26)) << i;
    for (int32_t i = kept; i < kVST3TextUnits; ++i) ASSERT_EQ(field.units[i], 0) << i;
    EXPECT_EQ(field.units[kVST3TextUnits], 'x') << "nothing beyond the field";
  }
}

TEST(VST3Text, WideTextsAreNarrowedAndHostTextsTakenPerUnit) {
  CString wide("Gain ");
  wide.appendCodePoint(0x4E2D); // low byte 0x2D, '-'
  wide.appendCodePoint(0xE9);
  String128 field;
  copyToString128(wide, field);
  EXPECT_EQ(field[5], TChar(0x2D));
  EXPECT_EQ(field[6], TChar(0xE9));
  EXPECT_EQ(field[7], 0);

  const TChar host[] = {'d', 'B', 0xE9, 0x4E2D, 0xFFFF, 0};
  const CString back = stringFromHostText(host);
  ASSERT_EQ(back.getLength(), 5);
  EXPECT_EQ(back.charAt(2), 0xE9u);
  EXPECT_EQ(back.charAt(3), 0x4E2Du);
  EXPECT_EQ(back.charAt(4), 0xFFFFu) << "units are unsigned";
  EXPECT_EQ(test::text(stringFromHostText(nullptr)), "");

  // An unterminated field is read no further than its end.
  TChar unterminated[kVST3TextUnits + 1];
  for (TChar& u : unterminated) u = 'z';
  unterminated[kVST3TextUnits] = 0;
  EXPECT_EQ(stringFromHostText(unterminated).getLength(), kVST3TextUnits);
}

} // namespace
} // namespace zel
