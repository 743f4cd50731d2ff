#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/CSystem.h"
#include "Core/Clipboard.h"
#include "Platform/CClipboardStore.h"

namespace zel {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes(const std::string& s) { return {s.begin(), s.end()}; }

Bytes utf16(const std::vector<uint16_t>& units) {
  Bytes out(units.size() * 2);
  std::memcpy(out.data(), units.data(), out.size());
  return out;
}

std::string utf8(const CString& s) { return reinterpret_cast<const char*>(s.toUTF8().getData()); }

CClipboardFlavor flavor(std::string_view type, Bytes data) { return {std::string(type), std::move(data)}; }

// Starts and ends each test with an empty clipboard.
class Clipboard : public testing::Test {
protected:
  void SetUp() override { CClipboardStore::general().clear(); }
  void TearDown() override { CClipboardStore::general().clear(); }

  static std::string text() {
    CString out = "stale";
    return utf8(clipboardGetText(out));
  }
};

TEST_F(Clipboard, PutTextGoesOutAsUtf8AndComesBack) {
  // "a", e acute, the euro sign and a character above the BMP.
  const std::string sample = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  CString s;
  s.fromUTF8(sample.c_str());
  clipboardPutText(s);
  const std::vector<CClipboardItem> items = CClipboardStore::general().items();
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(items[0].size(), 1u);
  EXPECT_EQ(items[0][0].type, kClipboardUTF8Text);
  EXPECT_EQ(items[0][0].data, bytes(sample));
  EXPECT_EQ(text(), sample);

  // A second put replaces the first.
  clipboardPutText("abc");
  EXPECT_EQ(CClipboardStore::general().items().size(), 1u);
  EXPECT_EQ(text(), "abc");
}

TEST_F(Clipboard, FirstTextFlavourOfTheFirstTextItemWins) {
  struct Case {
    const char* what;
    std::vector<CClipboardItem> items;
    std::string text;
  };
  const Case cases[] = {
      {"empty clipboard", {}, ""},
      {"only an image", {{flavor("public.png", bytes("\x89PNG"))}}, ""},
      {"UTF-16 with a surrogate pair",
       {{flavor(kClipboardUTF16Text, utf16({'x', 0xD83D, 0xDE00}))}},
       "x\xF0\x9F\x98\x80"},
      {"flavour order within an item",
       {{flavor("public.png", bytes("img")), flavor(kClipboardUTF8Text, bytes("utf8")),
         flavor(kClipboardUTF16Text, utf16({'u', '1', '6'}))}},
       "utf8"},
      {"item order",
       {{flavor("public.png", bytes("img"))}, {flavor(kClipboardPlainText, bytes("plain"))},
        {flavor(kClipboardUTF8Text, bytes("later"))}},
       "plain"},
      {"plain text is 8-bit, up to a 0 byte",
       {{flavor(kClipboardPlainText, bytes(std::string("caf\xE9\0tail", 9)))}},
       "caf\xC3\xA9"},
      {"an empty text flavour is a text", {{flavor(kClipboardPlainText, {})}, {flavor(kClipboardUTF8Text, bytes("b"))}}, ""},
  };
  for (const Case& c : cases) {
    CClipboardStore::general().clear();
    for (const CClipboardItem& item : c.items) CClipboardStore::general().putItem(item);
    EXPECT_EQ(text(), c.text) << c.what;
  }
}

} // namespace
} // namespace zel
