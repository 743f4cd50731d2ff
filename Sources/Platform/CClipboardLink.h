#pragma once
// What ties the in-process clipboard store to a desktop clipboard while an
// editor is open: the store tells it of every change it makes itself, and
// asks it, before each read, to bring in what another program put.

namespace zel {

class CClipboardStore;

class CClipboardLink {
public:
    virtual ~CClipboardLink() = default;
    // [any thread] The store's items were changed by this process.
    virtual void storeChanged() = 0;
    // [any thread] Called before the store is read: replaces its items
    // (CClipboardStore::replaceFromDesktop) when another program holds the
    // clipboard. May wait a bounded time; does nothing off the link's thread.
    virtual void refreshStore(CClipboardStore& store) = 0;
};

} // namespace zel
