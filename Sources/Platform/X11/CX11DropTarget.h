#pragma once
// The XDND (version 5) target of the X11 backend's windows: files dragged
// from another client as "text/uri-list". Enter reads the offered types
// (at most 256 from "XdndTypeList"), each position is answered with the copy
// action when file names are offered, and a drop asks the source for its
// list, decodes the "file:" URIs of this host (at most 256 paths), delivers
// them to the window's sink as one "drop" and tells the source the sink's
// answer. A drop into a window that
// closed meanwhile is finished as refused.
//
// Everything runs on the [main thread].

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <xcb/xcb.h>

namespace zel {

class CX11Window;
class CX11WindowSystem;

class CX11DropTarget {
public:
    // The most paths one drop delivers; the rest are left out.
    static constexpr size_t kMaxPaths = 256;
    // The protocol version spoken.
    static constexpr uint32_t kVersion = 5;

    explicit CX11DropTarget(CX11WindowSystem& system) : m_system(system) {}

    // An XDND client message for one of our windows; false when the
    // message is none.
    bool handleMessage(CX11Window& window, const xcb_client_message_event_t& message);
    // The source's answer to the drop's conversion.
    void handleSelectionNotify(const xcb_selection_notify_event_t& notify);
    // The connection is dropped: a drag under way is forgotten.
    void connectionDropped() { reset(); }

    // The local paths of a "text/uri-list": lines ending in CR LF (or LF),
    // '#' lines skipped, "file:" URIs with an empty or "localhost" host,
    // percent escapes decoded; URIs of other hosts or decoding to a zero
    // byte are skipped; at most limit paths.
    static std::vector<std::string> decodeUriList(std::string_view text, size_t limit);

private:
    void status(bool accept);
    void finish(xcb_window_t target, bool accepted);
    void reset();

    CX11WindowSystem& m_system;
    xcb_window_t m_source = 0;
    xcb_window_t m_target = 0;
    bool m_offersFiles = false;
    bool m_dropPending = false;
    int32_t m_rootX = 0;
    int32_t m_rootY = 0;
};

} // namespace zel
