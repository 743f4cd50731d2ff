#pragma once
// The CLIPBOARD selection over the in-process clipboard store, linked while
// an editor window is open. A change the process makes to the store makes
// this process the selection's owner, answering "TARGETS" and "UTF8_STRING"
// from the store's first text flavour; a read of the store while another
// client owns the selection asks that owner for "UTF8_STRING" and waits a
// bounded time for the answer, which replaces the store's items. Texts are
// bounded in both directions (no incremental transfers).
//
// Main-thread work only: a change made on another thread is claimed at the
// system's next pass, and reads on other threads see the store as it is.

#include <atomic>
#include <string>
#include <thread>

#include <xcb/xcb.h>

#include "Platform/CClipboardLink.h"

namespace zel {

class CX11WindowSystem;

class CX11Clipboard : public CClipboardLink {
public:
    // How long a paste waits for another client's answer.
    static constexpr int kPasteWaitMs = 500;

    explicit CX11Clipboard(CX11WindowSystem& system) : m_system(system) {}

    // [main thread] The calling thread is the link's (the one that
    // connected); set before the store is linked.
    void bindToThisThread() { m_thread = std::this_thread::get_id(); }

    // [any thread]
    void storeChanged() override;
    // [any thread]
    void refreshStore(CClipboardStore& store) override;

    // [main thread] A change from another thread is claimed now.
    void claimIfPending();
    // [main thread] Another client asks for the selection's contents.
    void handleRequest(const xcb_selection_request_event_t& request);
    // [main thread] Another client took the selection.
    void handleClear(const xcb_selection_clear_event_t& clear);
    // [main thread]
    bool ownsSelection() const { return m_owner; }
    // [main thread] The connection is dropped: a new one owns nothing.
    void connectionDropped() { m_owner = false; }

    // The UTF-8 text of the store's first text flavour; empty without one.
    static std::string storeText(const CClipboardStore& store);

private:
    void claim();

    CX11WindowSystem& m_system;
    std::thread::id m_thread;
    std::atomic<bool> m_claimPending{false};
    bool m_owner = false;
};

} // namespace zel
