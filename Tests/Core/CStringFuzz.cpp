// Decodes arbitrary bytes as UTF-8 and checks that every character came from a
// well-formed sequence of the input, that the text survives another round
// trip, and that parsing, searching and matching stay inside the string.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Core/CString.h"

using zel::CByteBuffer;
using zel::CString;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  CString text;
  text.fromUTF8(data, uint32_t(size));

  // Each character is the decoding of its own shortest form, found in order
  // in the input.
  const uint8_t* at = data;
  const uint8_t* end = data + size;
  bool above255 = false;
  for (int32_t i = 0; i < text.getLength(); ++i) {
    const uint32_t c = text.charAt(i);
    check(c != 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF));
    above255 |= c > 0xFF;
    const CByteBuffer form = text.mid(i, 1).toUTF8();
    at = std::search(at, end, form.getData(), form.getData() + form.getSize() - 1);
    check(at != end);
    at += form.getSize() - 1;
  }
  check(text.isWide() == above255);

  const CByteBuffer bytes = text.toUTF8();
  check(bytes.getSize() >= 1 && bytes.getData()[bytes.getSize() - 1] == 0);
  CString back;
  back.fromUTF8(bytes.getData(), bytes.getSize() - 1);
  check(back.compare(text) == 0 && back.isWide() == text.isWide());

  bool ok = false;
  text.toInt(0, &ok);
  text.toDouble(&ok);
  text.toBool(false, &ok);
  const CString half = text.mid(text.getLength() / 2, -1);
  check(text.find(half, 0) <= text.getLength() / 2);
  check(text.findLast(half, -1) >= text.getLength() / 2 || half.isEmpty());
  check(text.matchWildcard(text)); // '*' and '?' match themselves too
  text.matchWildcard(half);
  check(text.trim().getLength() <= text.getLength());
  check(text.toLower().getLength() == text.getLength());
  return 0;
}
