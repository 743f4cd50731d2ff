/*
 * Keeps the clipboard's items behind one mutex and passes word between them and an optional link.
 * Changes made by clear and putItem are reported to the link once the lock is released. A read
 * through items first lets the link refresh the store, then copies what is held, while
 * replaceFromDesktop swaps items in without a report.
 */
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
    {
        std::lock_guard lock(m_mutex);
        // Swapped out so that the old items are freed after the mutex is released.
        old.swap(m_items);
    }
    changed();
}

void CClipboardStore::putItem(CClipboardItem item)
{
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(item));
    }
    changed();
}

std::vector<CClipboardItem> CClipboardStore::items()
{
    if (CClipboardLink* link = m_link.load(std::memory_order_acquire))
        link->refreshStore(*this);
    return heldItems();
}

std::vector<CClipboardItem> CClipboardStore::heldItems() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

CClipboardLink* CClipboardStore::setLink(CClipboardLink* link)
{
    return m_link.exchange(link, std::memory_order_acq_rel);
}

void CClipboardStore::replaceFromDesktop(std::vector<CClipboardItem> items)
{
    std::lock_guard lock(m_mutex);
    m_items.swap(items);
}

void CClipboardStore::changed()
{
    // Outside the lock: the link reads the store.
    if (CClipboardLink* link = m_link.load(std::memory_order_acquire))
        link->storeChanged();
}

} // namespace zel
