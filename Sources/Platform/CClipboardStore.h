#pragma once
// The clipboard as an in-process store: a list of items, each holding its
// data in one or more flavours (a type name and bytes), in the order they
// were put. The framework's clipboard text operations sit on top of it.
// While a link is set (an editor is open on a desktop), the store's changes
// are offered to other programs and reads bring in theirs.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/CClipboardLink.h"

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
    std::vector<CClipboardItem> items();
    // [any thread] The items as they are, without asking the link.
    std::vector<CClipboardItem> heldItems() const;

    // [main thread] Sets the link (null: none); returns the previous one.
    CClipboardLink* setLink(CClipboardLink* link);
    // [any thread] Another program's clipboard, brought in by the link: the
    // items replace the store's, and the link hears of no change.
    void replaceFromDesktop(std::vector<CClipboardItem> items);

private:
    void changed();

    mutable std::mutex m_mutex;
    std::vector<CClipboardItem> m_items;
    std::atomic<CClipboardLink*> m_link{nullptr};
};

} // namespace zel
