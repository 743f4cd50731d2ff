/*
 * Bridges the process's clipboard store and the X CLIPBOARD selection. Outward, a store change
 * claims the selection for the helper window, and the text is read from the store only when
 * another client requests it. Inward, a store refresh has the owner write its text to a property
 * on the helper window, then moves that into the store. m_owner picks the direction: it is set by
 * a claim, cleared when the selection is lost, and stops a refresh while set.
 */
#include "Platform/X11/CX11Clipboard.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Platform/CClipboardStore.h"
#include "Platform/X11/CX11WindowSystem.h"

namespace zel {

namespace {

// The largest text taken from another client: 16 MiB.
constexpr uint32_t kMaxTextLongs = 4u << 20;

// Picks one to four bytes by the size of the code point: 0xE9 is below 0x800 and becomes C3 A9.
// Surrogates are not checked here; the UTF-16 caller replaces them first.
void appendUTF8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xc0 | cp >> 6);
        out += char(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += char(0xe0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    } else {
        out += char(0xf0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3f));
        out += char(0x80 | (cp >> 6 & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    }
}

// Native-order UTF-16 units; unpaired surrogates become U+FFFD.
std::string utf8FromUTF16(const std::vector<uint8_t>& bytes)
{
    std::string out;
    // An odd trailing byte is dropped by the division.
    const size_t n = bytes.size() / 2;
    auto unit = [&](size_t i) {
        uint16_t u;
        std::memcpy(&u, bytes.data() + i * 2, 2);
        return u;
    };
    for (size_t i = 0; i < n; ++i) {
        const uint32_t u = unit(i);
        // A byte order mark is skipped only as the first unit; later it is an ordinary character.
        if (u == 0xfeff && i == 0)
            continue;
        // The bound on i + 1 comes before the reads of the next unit. The pair D83D DE00 gives
        // 0x10000 + 0xF400 + 0x200 = 0x1F600, and the extra step of i passes the second half.
        if (u >= 0xd800 && u < 0xdc00 && i + 1 < n && unit(i + 1) >= 0xdc00 && unit(i + 1) < 0xe000) {
            appendUTF8(out, 0x10000 + ((u - 0xd800) << 10) + (unit(i + 1) - 0xdc00));
            ++i;
        } else {
            appendUTF8(out, u >= 0xd800 && u < 0xe000 ? 0xfffd : u);
        }
    }
    return out;
}

} // namespace

// The first text flavour in store order decides, even if it is empty or a richer one follows.
// Whatever its encoding, the result is UTF-8.
std::string CX11Clipboard::storeText(const CClipboardStore& store)
{
    for (const CClipboardItem& item : store.heldItems())
        for (const CClipboardFlavor& flavor : item) {
            if (flavor.type == kClipboardUTF8Text)
                return std::string(flavor.data.begin(), flavor.data.end());
            if (flavor.type == kClipboardUTF16Text)
                return utf8FromUTF16(flavor.data);
            if (flavor.type == kClipboardPlainText) {
                // 8-bit characters up to a zero.
                std::string out;
                for (uint8_t b : flavor.data) {
                    if (!b)
                        break;
                    // Each byte is taken as the code point of the same number, so values from 0x80
                    // up become two bytes.
                    appendUTF8(out, b);
                }
                return out;
            }
        }
    return {};
}

// Off the bound thread only the atomic flag is set, since claim() uses the connection and the
// plain m_owner. Several changes before the next pass fold into one claim.
void CX11Clipboard::storeChanged()
{
    if (std::this_thread::get_id() == m_thread)
        claim();
    else
        m_claimPending.store(true, std::memory_order_release);
}

void CX11Clipboard::claimIfPending()
{
    // The exchange clears the flag before claiming, so a change arriving during the claim sets it
    // again and is not lost.
    if (m_claimPending.exchange(false, std::memory_order_acq_rel))
        claim();
}

void CX11Clipboard::claim()
{
    if (!m_system.isUsable())
        return;
    xcb_connection_t* c = m_system.connection();
    xcb_set_selection_owner(c, m_system.helperWindow(), m_system.atoms().clipboard, m_system.lastEventTime());
    xcb_flush(c);
    m_owner = true;
}

void CX11Clipboard::handleClear(const xcb_selection_clear_event_t& clear)
{
    // A clear that names another selection or window leaves ownership as it is.
    if (clear.selection == m_system.atoms().clipboard && clear.owner == m_system.helperWindow())
        m_owner = false;
}

void CX11Clipboard::handleRequest(const xcb_selection_request_event_t& request)
{
    const CX11Atoms& atoms = m_system.atoms();
    xcb_connection_t* c = m_system.connection();
    // Obsolete clients name no property: the target stands in.
    const xcb_atom_t property = request.property ? request.property : request.target;
    // Stays none unless a property was written; the requestor reads none as a refusal.
    xcb_atom_t answered = XCB_ATOM_NONE;
    if (m_owner && request.selection == atoms.clipboard && request.owner == m_system.helperWindow()) {
        if (request.target == atoms.targets) {
            const xcb_atom_t offered[] = {atoms.targets, atoms.utf8String};
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32, 2, offered);
            answered = property;
        } else if (request.target == atoms.utf8String) {
            const std::string text = storeText(CClipboardStore::general());
            // The 64 bytes leave room for the request's own header beside the text.
            if (text.size() + 64 <= m_system.maxRequestBytes()) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, atoms.utf8String, 8,
                                    uint32_t(text.size()), text.data());
                answered = property;
            } else {
                m_system.log("the clipboard text (" + std::to_string(text.size()) +
                             " bytes) is larger than one X request; it was not given");
            }
        }
    }
    // Every request gets a notify, refused ones too, or the requestor would wait for nothing. It
    // follows the property change because the requestor reads the property once told.
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = answered;
    m_system.sendEvent(request.requestor, notify);
    xcb_flush(c);
}

void CX11Clipboard::refreshStore(CClipboardStore& store)
{
    // The thread test comes first, so m_owner is not read on other threads. While this process
    // owns the selection, the store is already the source.
    if (std::this_thread::get_id() != m_thread || m_owner || !m_system.isUsable())
        return;
    xcb_connection_t* c = m_system.connection();
    const CX11Atoms& atoms = m_system.atoms();
    const xcb_window_t helper = m_system.helperWindow();
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atoms.clipboard), nullptr);
    const xcb_window_t ownerWindow = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(owner);
    // Without an owner, or with our own window as owner, there is no other client to ask, and the
    // wait below is spared.
    if (ownerWindow == XCB_WINDOW_NONE || ownerWindow == helper)
        return;
    xcb_convert_selection(c, helper, atoms.clipboard, atoms.utf8String, atoms.clipboardProperty,
                          m_system.lastEventTime());
    xcb_generic_event_t* event = m_system.waitForEvent(
        [&](const xcb_generic_event_t& e) {
            // The mask drops the top bit, which marks events sent by a client, as a selection
            // owner's answer is.
            if ((e.response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto& n = reinterpret_cast<const xcb_selection_notify_event_t&>(e);
            return n.requestor == helper && n.selection == atoms.clipboard;
        },
        kPasteWaitMs);
    if (!event) {
        m_system.log("the clipboard's owner did not answer within " + std::to_string(kPasteWaitMs) + " ms");
        return;
    }
    const xcb_atom_t property = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property;
    std::free(event);
    // The owner refused or cannot give UTF-8; the store keeps its items.
    if (property == XCB_ATOM_NONE)
        return;
    // The length counts 4-byte units. The 1 asks the server to delete the property, which it does
    // only when the read reaches the end.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 1, helper, property, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxTextLongs), nullptr);
    if (!reply)
        return;
    if (reply->type == atoms.incr || reply->bytes_after > 0) {
        // A partial read leaves the property on the server: it goes now.
        if (reply->bytes_after > 0)
            xcb_delete_property(c, helper, property);
        m_system.log("the clipboard text is larger than 16 MiB; it was not taken");
    } else if (reply->type == atoms.utf8String && reply->format == 8) {
        const auto* bytes = static_cast<const uint8_t*>(xcb_get_property_value(reply));
        const int length = xcb_get_property_value_length(reply);
        // An answer of another type or format falls through both branches, so the store changes
        // only for 8-bit UTF-8 text. The bytes are copied before the reply is freed.
        store.replaceFromDesktop(
            {{{std::string(kClipboardUTF8Text), std::vector<uint8_t>(bytes, bytes + std::max(length, 0))}}});
    }
    std::free(reply);
}

} // namespace zel
