#pragma once
// The atoms the X11 backend speaks: interned together, in one round trip,
// when the connection opens.

#include <xcb/xcb.h>

namespace zel {

struct CX11Atoms {
    xcb_atom_t wmProtocols = 0;
    xcb_atom_t wmDeleteWindow = 0;
    xcb_atom_t wmChangeState = 0;
    xcb_atom_t wmTransientFor = 0;
    xcb_atom_t netWmWindowType = 0;
    xcb_atom_t netWmWindowTypeNormal = 0;
    xcb_atom_t netWmWindowTypeUtility = 0;
    xcb_atom_t netWmWindowTypeDialog = 0;
    xcb_atom_t netWmState = 0;
    xcb_atom_t netWmStateModal = 0;
    xcb_atom_t netWorkarea = 0;
    xcb_atom_t xembed = 0;
    xcb_atom_t xembedInfo = 0;
    xcb_atom_t clipboard = 0;
    xcb_atom_t targets = 0;
    xcb_atom_t utf8String = 0;
    xcb_atom_t incr = 0;
    xcb_atom_t clipboardProperty = 0;
    xcb_atom_t xdndAware = 0;
    xcb_atom_t xdndEnter = 0;
    xcb_atom_t xdndPosition = 0;
    xcb_atom_t xdndStatus = 0;
    xcb_atom_t xdndLeave = 0;
    xcb_atom_t xdndDrop = 0;
    xcb_atom_t xdndFinished = 0;
    xcb_atom_t xdndSelection = 0;
    xcb_atom_t xdndTypeList = 0;
    xcb_atom_t xdndActionCopy = 0;
    xcb_atom_t xdndProperty = 0;
    xcb_atom_t uriList = 0;

    // [main thread] Interns every atom; false when the connection fails.
    bool intern(xcb_connection_t* connection);
};

} // namespace zel
