#include "Platform/CClipboardStore.h"

namespace zel {

CClipboardStore& CClipboardStore::general()
{
    static CClipboardStore s_general;
    return s_general;
}

void CClipboardStore::clear()
{
    std::vector<CClipboardItem> old;
    std::lock_guard lock(m_mutex);
    old.swap(m_items);
}

void CClipboardStore::putItem(CClipboardItem item)
{
    std::lock_guard lock(m_mutex);
    m_items.push_back(std::move(item));
}

std::vector<CClipboardItem> CClipboardStore::items() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

} // namespace zel
