/*
 * Fills the struct's fields with the server's atom numbers in two passes over one table of names:
 * every request is sent first, then the replies are read in the same order. Reading each reply
 * before the next request would cost a round trip per name.
 */
#include "Platform/X11/CX11Atoms.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace zel {

bool CX11Atoms::intern(xcb_connection_t* connection)
{
    // Each entry pairs a field's address with its atom name, so a new atom needs a field and one
    // entry here; both loops take their count from the table.
    const std::pair<xcb_atom_t*, const char*> names[] = {
        {&wmProtocols, "WM_PROTOCOLS"},
        {&wmDeleteWindow, "WM_DELETE_WINDOW"},
        {&wmChangeState, "WM_CHANGE_STATE"},
        {&wmTransientFor, "WM_TRANSIENT_FOR"},
        {&netWmWindowType, "_NET_WM_WINDOW_TYPE"},
        {&netWmWindowTypeNormal, "_NET_WM_WINDOW_TYPE_NORMAL"},
        {&netWmWindowTypeUtility, "_NET_WM_WINDOW_TYPE_UTILITY"},
        {&netWmWindowTypeDialog, "_NET_WM_WINDOW_TYPE_DIALOG"},
        {&netWmState, "_NET_WM_STATE"},
        {&netWmStateModal, "_NET_WM_STATE_MODAL"},
        {&netWorkarea, "_NET_WORKAREA"},
        {&xembed, "_XEMBED"},
        {&xembedInfo, "_XEMBED_INFO"},
        {&clipboard, "CLIPBOARD"},
        {&targets, "TARGETS"},
        {&utf8String, "UTF8_STRING"},
        {&incr, "INCR"},
        {&clipboardProperty, "ZEL_CLIPBOARD"},
        {&xdndAware, "XdndAware"},
        {&xdndEnter, "XdndEnter"},
        {&xdndPosition, "XdndPosition"},
        {&xdndStatus, "XdndStatus"},
        {&xdndLeave, "XdndLeave"},
        {&xdndDrop, "XdndDrop"},
        {&xdndFinished, "XdndFinished"},
        {&xdndSelection, "XdndSelection"},
        {&xdndTypeList, "XdndTypeList"},
        {&xdndActionCopy, "XdndActionCopy"},
        {&xdndProperty, "ZEL_XDND"},
        {&uriList, "text/uri-list"},
    };
    constexpr size_t count = sizeof(names) / sizeof(names[0]);
    xcb_intern_atom_cookie_t cookies[count];
    // The 0 is only-if-exists: a name the server has not seen yet is created rather than answered
    // with none.
    for (size_t i = 0; i < count; ++i)
        cookies[i] = xcb_intern_atom(connection, 0, uint16_t(std::strlen(names[i].second)), names[i].second);
    bool ok = true;
    // A missing reply does not end the loop, so every cookie is still collected. Its field keeps
    // the earlier value, 0 on a fresh object.
    for (size_t i = 0; i < count; ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
        if (reply)
            *names[i].first = reply->atom;
        else
            ok = false;
        std::free(reply);
    }
    return ok;
}

} // namespace zel
