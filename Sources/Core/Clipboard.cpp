/*
 * Reading goes through the store's items in order and takes the first flavour textOfFlavor can
 * decode; writing clears the store and puts back a single item with one UTF-8 flavour.
 */
#include "Core/Clipboard.h"

#include <cstring>

#include "Core/CSystem.h"
#include "Platform/CClipboardStore.h"

namespace zel {

namespace {

// Decodes one flavour; false when it is not a text flavour.
bool textOfFlavor(const CClipboardFlavor& flavor, CString& out) {
  const uint8_t* bytes = flavor.data.data();
  const auto size = uint32_t(flavor.data.size());
  if (flavor.type == kClipboardUTF16Text) {
    out = CSystem::stringFromUTF16(bytes, size);
  } else if (flavor.type == kClipboardUTF8Text) {
    out.fromUTF8(bytes, size);
  } else if (flavor.type == kClipboardPlainText) {
    // 8-bit characters, byte by byte.
    const void* zero = size ? std::memchr(bytes, 0, size) : nullptr;
    // Bytes 41 42 00 43 give n = 2; with no 0 byte the whole size counts.
    const auto n = int32_t(zero ? static_cast<const uint8_t*>(zero) - bytes : size);
    out = g_emptyString;
    if (n > 0) std::memcpy(out.setLength(n, false), bytes, uint32_t(n));
  } else {
    return false;
  }
  return true;
}

} // namespace

CString& clipboardGetText(CString& out) {
  out = g_emptyString;
  // A known text flavour ends the search even when its text is empty, so later ones are not tried.
  for (const CClipboardItem& item : CClipboardStore::general().items())
    for (const CClipboardFlavor& flavor : item)
      if (textOfFlavor(flavor, out)) return out;
  return out;
}

void clipboardPutText(const CString& text) {
  const CByteBuffer utf8 = text.toUTF8();
  const uint8_t* bytes = utf8.getData();
  CClipboardStore& clipboard = CClipboardStore::general();
  clipboard.clear();
  // The buffer's size counts the closing 0 byte, hence the - 1.
  clipboard.putItem({{std::string(kClipboardUTF8Text), std::vector<uint8_t>(bytes, bytes + utf8.getSize() - 1)}});
}

} // namespace zel
