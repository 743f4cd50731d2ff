/*
 * Takes a file drag from another client through its messages: enter names the source and its
 * types, each position from that source is answered with a status, and a drop starts a selection
 * conversion whose result comes later as a separate event. handleMessage and handleSelectionNotify
 * share the drag's state, with m_dropPending marking the wait between them; while it is set,
 * positions, leaves and further drops are swallowed unanswered. finish() ends a drag by answering
 * the source and clearing the state. The list itself is turned into paths by decodeUriList, which
 * needs no connection.
 */
#include "Platform/X11/CX11DropTarget.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Platform/CRawInput.h"
#include "Platform/X11/CX11Window.h"
#include "Platform/X11/CX11WindowSystem.h"

namespace zel {

namespace {

// The largest uri list read: 1 MiB.
constexpr uint32_t kMaxListLongs = 1u << 18;

// Gives -1 for anything but a hex digit, which localPath takes as a broken escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path of one "file:" URI; empty when it is none of this host's.
std::string localPath(std::string_view uri)
{
    constexpr std::string_view scheme = "file:";
    // Only the URI's side is lower-cased, so "FILE:" matches too; the colon already has bit 0x20
    // set and stays as it is.
    if (uri.size() < scheme.size() ||
        !std::equal(scheme.begin(), scheme.end(), uri.begin(), [](char a, char b) { return a == (b | 0x20); }))
        return {};
    uri.remove_prefix(scheme.size());
    if (uri.starts_with("//")) {
        uri.remove_prefix(2);
        const size_t slash = uri.find('/');
        if (slash == std::string_view::npos)
            return {};
        const std::string_view host = uri.substr(0, slash);
        if (!host.empty() && host != "localhost")
            return {};
        uri.remove_prefix(slash);
    }
    if (!uri.starts_with('/'))
        return {};
    std::string path;
    path.reserve(uri.size());
    for (size_t i = 0; i < uri.size(); ++i) {
        char ch = uri[i];
        if (ch == '%') {
            // Both digits must lie inside the URI: a "%4" at its end gives -1 and the whole URI is
            // refused, not just the escape. "%20" gives 2 * 16 + 0 = 32, a space.
            const int hi = i + 2 < uri.size() ? hexValue(uri[i + 1]) : -1;
            const int lo = hi >= 0 ? hexValue(uri[i + 2]) : -1;
            if (lo < 0)
                return {};
            ch = char(hi * 16 + lo);
            i += 2;
        }
        // Checked after decoding, so "%00" is caught as well: a zero byte would end the path early
        // for a C file call.
        if (ch == '\0')
            return {};
        path += ch;
    }
    return path;
}

} // namespace

std::vector<std::string> CX11DropTarget::decodeUriList(std::string_view text, size_t limit)
{
    std::vector<std::string> paths;
    // The limit counts paths kept, not lines read: comments and refused URIs use none of it.
    while (!text.empty() && paths.size() < limit) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still read; the text is then empty and ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (std::string path = localPath(line); !path.empty())
            paths.push_back(std::move(path));
    }
    return paths;
}

// The root position stays, as the next position message overwrites it.
void CX11DropTarget::reset()
{
    m_source = 0;
    m_target = 0;
    m_offersFiles = false;
    m_dropPending = false;
}

// The two zeros are an empty rectangle: the source is given no area in which it may stop sending
// positions.
void CX11DropTarget::status(bool accept)
{
    const CX11Atoms& atoms = m_system.atoms();
    m_system.sendMessage(m_source, m_source, atoms.xdndStatus,
                         {m_target, accept ? 1u : 0u, 0, 0, accept ? atoms.xdndActionCopy : xcb_atom_t(XCB_ATOM_NONE)});
}

// The answer goes out before reset(), which clears the m_source it is sent to.
void CX11DropTarget::finish(xcb_window_t target, bool accepted)
{
    const CX11Atoms& atoms = m_system.atoms();
    m_system.sendMessage(m_source, m_source, atoms.xdndFinished,
                         {target, accepted ? 1u : 0u, accepted ? atoms.xdndActionCopy : xcb_atom_t(XCB_ATOM_NONE), 0, 0});
    xcb_flush(m_system.connection());
    reset();
}

bool CX11DropTarget::handleMessage(CX11Window& window, const xcb_client_message_event_t& message)
{
    const CX11Atoms& atoms = m_system.atoms();
    const uint32_t* d = message.data.data32;
    if (message.format != 32)
        return false;
    xcb_connection_t* c = m_system.connection();
    if (message.type == atoms.xdndEnter) {
        // A new drag replaces whatever was under way, even a drop still waiting: its late
        // selection answer then finds m_dropPending false and is ignored.
        reset();
        // The version is the top byte: 0x05000001 is version 5 with bit 0 set, so the types are in
        // the source's list. After a refusal here m_source stays 0, and the drag's later messages
        // are swallowed without an answer.
        if ((d[1] >> 24) > kVersion || !d[0])
            return true; // a newer protocol than ours: ignored
        m_source = d[0];
        m_target = window.id();
        if (d[1] & 1) {
            // More than three types: the source's list, bounded.
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                c, xcb_get_property(c, 0, m_source, atoms.xdndTypeList, XCB_ATOM_ATOM, 0, 256), nullptr);
            // Without a usable reply m_offersFiles stays false from reset(), and the drag is
            // refused.
            if (reply && reply->format == 32) {
                const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
                const int n = xcb_get_property_value_length(reply) / 4;
                m_offersFiles = std::find(types, types + std::max(n, 0), atoms.uriList) != types + std::max(n, 0);
            }
            std::free(reply);
        } else {
            m_offersFiles = d[2] == atoms.uriList || d[3] == atoms.uriList || d[4] == atoms.uriList;
        }
        return true;
    }
    if (message.type == atoms.xdndPosition) {
        if (d[0] != m_source || !m_source || m_dropPending)
            return true;
        m_target = window.id();
        // Two signed 16-bit halves: 0x0064FFF6 is x 100, y -10. Without the casts a point left of
        // or above the root's origin would come out near 65536.
        m_rootX = int16_t(d[2] >> 16);
        m_rootY = int16_t(d[2] & 0xffff);
        status(m_offersFiles);
        xcb_flush(c);
        return true;
    }
    if (message.type == atoms.xdndLeave) {
        if (d[0] == m_source && !m_dropPending)
            reset();
        return true;
    }
    if (message.type == atoms.xdndDrop) {
        if (d[0] != m_source || !m_source || m_dropPending)
            return true;
        m_target = window.id();
        // Refused at once, since the source waits for a finished message even when nothing is
        // fetched.
        if (!m_offersFiles) {
            finish(m_target, false);
            return true;
        }
        m_dropPending = true;
        // The helper window receives the list, so the answer still arrives when the target window
        // closes meanwhile. A drop without a time uses the last event's.
        xcb_convert_selection(c, m_system.helperWindow(), atoms.xdndSelection, atoms.uriList, atoms.xdndProperty,
                              d[2] ? d[2] : m_system.lastEventTime());
        xcb_flush(c);
        return true;
    }
    return false;
}

void CX11DropTarget::handleSelectionNotify(const xcb_selection_notify_event_t& notify)
{
    const CX11Atoms& atoms = m_system.atoms();
    // Selection answers that belong to no waiting drop are left alone.
    if (!m_dropPending || notify.selection != atoms.xdndSelection || notify.requestor != m_system.helperWindow())
        return;
    xcb_connection_t* c = m_system.connection();
    std::vector<std::string> paths;
    // No property means the source could not convert; the paths stay empty and the drop is
    // finished as refused below.
    if (notify.property != XCB_ATOM_NONE) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 1, m_system.helperWindow(), notify.property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                kMaxListLongs),
            nullptr);
        // A list sent in pieces (INCR) is not collected, so such a drop ends as refused.
        if (reply && reply->format == 8 && reply->type != atoms.incr) {
            if (reply->bytes_after > 0) {
                // A partial read leaves the property on the server: it goes now.
                xcb_delete_property(c, m_system.helperWindow(), notify.property);
                m_system.log("a dropped file list longer than 1 MiB was cut");
            }
            const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply));
            // The value has no terminating zero, hence the explicit length. It lies inside the
            // reply, so it is decoded into strings of its own before the reply is freed.
            paths = decodeUriList({bytes, size_t(std::max(xcb_get_property_value_length(reply), 0))}, kMaxPaths);
        }
        std::free(reply);
    }
    const xcb_window_t target = m_target;
    // Looked up by id, not kept as a pointer from the drop message: the window may have closed
    // while the source prepared its list.
    CX11Window* window = m_system.windowById(target);
    if (!window || paths.empty()) {
        finish(target, false);
        return;
    }
    CRawInput input;
    input.kind = CRawInputKind::drop;
    // Root pixels become points in the window: at scale 2, root x 300 over a window at x 100 gives
    // 300 / 2 - 100 = 50.
    input.position = window->contentPointFromRoot(m_rootX, m_rootY);
    input.paths = std::move(paths);
    // The window may close in its sink: only ids are used afterwards.
    finish(target, window->deliver(input));
}

} // namespace zel
