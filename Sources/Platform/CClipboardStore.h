#pragma once
// The clipboard as an in-process store: a list of items, each holding its
// data in one or more flavours (a type name and bytes), in the order they
// were put. The framework's clipboard text operations sit on top of it.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

// Flavour type names of the text forms.
inline constexpr std::string_view kClipboardUTF16Text = "public.utf16-plain-text";
inline constexpr std::string_view kClipboardUTF8Text = "public.utf8-plain-text";
inline constexpr std::string_view kClipboardPlainText = "public.plain-text";

struct CClipboardFlavor {
    std::string type;
    std::vector<std::uint8_t> data;
};

// One clipboard item: its flavours in the order they were put.
using CClipboardItem = std::vector<CClipboardFlavor>;

class CClipboardStore {
public:
    // [any thread] The process-wide clipboard.
    static CClipboardStore& general();

    // [any thread] Removes every item.
    void clear();
    // [any thread] Appends an item after the ones already there.
    void putItem(CClipboardItem item);
    // [any thread] A copy of the items, in order.
    std::vector<CClipboardItem> items() const;

private:
    mutable std::mutex m_mutex;
    std::vector<CClipboardItem> m_items;
};

} // namespace zel
