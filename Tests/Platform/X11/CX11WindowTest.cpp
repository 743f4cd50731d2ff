// X11 windows: the kinds as the properties and requests a window manager
// sees, an override-redirect popup at its place, embedding with XEMBED and
// its focus messages, key focus without XEMBED, XTest input against the
// equal raw-input script, and a parent destroyed under an embedded window.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <xcb/xtest.h>

#include "Platform/CHeadlessWindowSystem.h"
#include "Platform/CMainLoop.h"
#include "Platform/X11/CX11Window.h"
#include "Platform/X11/X11Fixture.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;

// Windows made through the two helpers belong to the fixture and share its sink, so a test that
// must tell two windows' inputs apart needs a second sink of its own.
class X11Window : public X11Test {
protected:
    // The reference stays good when more windows are added: the vector may move its pointers, but
    // the windows they own stay where they are.
    CX11Window& topLevel(const CScreenRect& frame, CWindowKind kind, CNativeWindow* owner = nullptr)
    {
        CWindowStatus status;
        windows.push_back(system->createTopLevel(frame, kind, owner, &sink, status));
        EXPECT_TRUE(windows.back()) << status.reason;
        return static_cast<CX11Window&>(*windows.back());
    }
    // The parent is a bare X window id made by the peer, which plays the host on its own
    // connection.
    CX11Window& embedded(xcb_window_t parent, double w, double h)
    {
        CWindowStatus status;
        windows.push_back(system->createEmbedded(parent, w, h, &sink, status));
        EXPECT_TRUE(windows.back()) << status.reason;
        return static_cast<CX11Window&>(*windows.back());
    }
    void TearDown() override
    {
        // The windows were made by the window system, so they go before the base class tears down.
        windows.clear();
        X11Test::TearDown();
    }
    std::vector<std::unique_ptr<CNativeWindow>> windows;
};

TEST_F(X11Window, KindsAsWindowManagerHints)
{
    const xcb_atom_t type = peer->atom("_NET_WM_WINDOW_TYPE"), state = peer->atom("_NET_WM_STATE");
    const xcb_atom_t protocols = peer->atom("WM_PROTOCOLS");
    // Made once, then used both as the row for its own kind and as the owner of the other windows.
    CX11Window& main = topLevel({40, 30, 300, 200}, CWindowKind::main);
    // A null type means that the property must be absent, not that it holds some default.
    struct Case {
        CWindowKind kind;
        const char* type;
        bool transient;
        bool modal;
        bool overrideRedirect;
    };
    for (const Case& k : {Case{CWindowKind::main, "_NET_WM_WINDOW_TYPE_NORMAL", false, false, false},
                          Case{CWindowKind::child, "_NET_WM_WINDOW_TYPE_UTILITY", true, false, false},
                          Case{CWindowKind::modal, "_NET_WM_WINDOW_TYPE_DIALOG", true, true, false},
                          Case{CWindowKind::popup, nullptr, false, false, true},
                          Case{CWindowKind::auxiliary, nullptr, false, false, true}}) {
        SCOPED_TRACE(int(k.kind));
        CX11Window& w = k.kind == CWindowKind::main ? main : topLevel({60, 50, 120, 80}, k.kind, &main);
        // Another client's reads see our requests once the server has run them.
        system->sync();
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            peer->c(), xcb_get_window_attributes(peer->c(), w.id()), nullptr);
        ASSERT_TRUE(attributes);
        // Override-redirect keeps the window manager out, which is why the popup and auxiliary
        // rows expect no type, owner or state for it to read.
        EXPECT_EQ(bool(attributes->override_redirect), k.overrideRedirect);
        std::free(attributes);
        EXPECT_EQ(peer->property32(w.id(), type),
                  k.type ? std::vector<uint32_t>{peer->atom(k.type)} : std::vector<uint32_t>{});
        // The hint must name the owner itself. Popups are given the same owner here and still
        // carry no hint.
        EXPECT_EQ(peer->property32(w.id(), XCB_ATOM_WM_TRANSIENT_FOR),
                  k.transient ? std::vector<uint32_t>{main.id()} : std::vector<uint32_t>{});
        EXPECT_EQ(peer->property32(w.id(), state),
                  k.modal ? std::vector<uint32_t>{peer->atom("_NET_WM_STATE_MODAL")} : std::vector<uint32_t>{});
        // A managed window announces one protocol. An override-redirect window announces none, as
        // no manager would use it.
        EXPECT_EQ(peer->property32(w.id(), protocols).size(), k.overrideRedirect ? 0u : 1u);
        // The value is the XDND version, the same 5 that the drop test's source puts into its
        // enter message. Each kind in the table can be a drop target.
        EXPECT_EQ(peer->property32(w.id(), peer->atom("XdndAware")), std::vector<uint32_t>{5});
    }

    // Iconifying is a request to the window manager, sent to the root.
    const uint32_t watch = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // A message sent to the root under an event mask reaches only clients that selected such
    // events there. The sync after it makes the selection take effect before minimize() sends the
    // request.
    xcb_change_window_attributes(peer->c(), peer->root(), XCB_CW_EVENT_MASK, &watch);
    peer->sync();
    main.minimize();
    system->flush();
    const xcb_atom_t changeState = peer->atom("WM_CHANGE_STATE");
    // Other events can come first, since the selection also reports changes to the root's child
    // windows; the test on the message type passes over them.
    xcb_generic_event_t* event = peer->waitFor(
        [&](const xcb_generic_event_t& e) {
            return (e.response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                   reinterpret_cast<const xcb_client_message_event_t&>(e).type == changeState;
        },
        2000);
    ASSERT_TRUE(event);
    const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
    EXPECT_EQ(message->window, main.id());
    EXPECT_EQ(message->data.data32[0], 3u); // IconicState
    std::free(event);
    const uint32_t none = 0;
    xcb_change_window_attributes(peer->c(), peer->root(), XCB_CW_EVENT_MASK, &none);
}

TEST_F(X11Window, PopupAtItsPlaceAtEachScale)
{
    // The frame is given in scaled units and X works in pixels: at scale 2, {200, 150, 120, 80}
    // lies at 400, 300 with a size of 240 x 160.
    for (double scale : {1.0, 2.0}) {
        system->setDefaultScale(scale);
        CX11Window& popup = topLevel({200, 150, 120, 80}, CWindowKind::popup);
        popup.show();
        // The peer reads over another connection, so it may look only after the server has run the
        // requests.
        system->sync();
        int16_t x = 0, y = 0;
        peer->rootPosition(popup.id(), x, y);
        EXPECT_EQ(x, 200 * scale);
        EXPECT_EQ(y, 150 * scale);
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(peer->c(), xcb_get_geometry(peer->c(), popup.id()), nullptr);
        ASSERT_TRUE(geometry);
        EXPECT_EQ(geometry->width, 120 * scale);
        EXPECT_EQ(geometry->height, 80 * scale);
        std::free(geometry);
        // Read back in the units it was set in, so the expected numbers are the same at both
        // scales.
        const CScreenRect at = popup.contentRectOnScreen();
        EXPECT_EQ(at.x, 200);
        EXPECT_EQ(at.y, 150);
        EXPECT_EQ(at.w, 120);

        popup.setFrame({300, 100, 50, 40});
        system->sync();
        peer->rootPosition(popup.id(), x, y);
        EXPECT_EQ(x, 300 * scale);
        EXPECT_EQ(popup.contentRectOnScreen().w, 50);
        // Too large for X at this scale: the size stays.
        popup.setFrame({300, 100, 16384, 40});
        // At scale 2 the width would be 32768 pixels, one more than a signed 16-bit number holds,
        // so the earlier 50 remains. At scale 1, 16384 fits and is taken.
        EXPECT_EQ(popup.contentRectOnScreen().w, scale == 1 ? 16384 : 50);
    }
}

TEST_F(X11Window, EmbeddedWithXEmbedFocusMessages)
{
    const xcb_window_t host = peer->createWindow(10, 10, 640, 400, true);
    CX11Window& view = embedded(host, 620, 168);
    system->sync();
    const xcb_atom_t xembed = peer->atom("_XEMBED");
    // The first value is the XEMBED version, 0, and the second the flags, where 1 says that the
    // window wants to be mapped.
    EXPECT_EQ(peer->property32(view.id(), peer->atom("_XEMBED_INFO")), (std::vector<uint32_t>{0, 1}));
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(peer->c(), xcb_query_tree(peer->c(), view.id()), nullptr);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->parent, host);
    std::free(tree);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(peer->c(), xcb_get_window_attributes(peer->c(), view.id()), nullptr);
    ASSERT_TRUE(attributes);
    // Viewable means mapped with all of its ancestors mapped too. The test made no call to show(),
    // so creating the embedded window is enough.
    EXPECT_EQ(attributes->map_state, XCB_MAP_STATE_VIEWABLE);
    std::free(attributes);

    // The embedder: embedded-notify, activate, focus in.
    peer->sendMessage(view.id(), xembed, {XCB_CURRENT_TIME, 0, 0, host, 0});
    peer->sendMessage(view.id(), xembed, {XCB_CURRENT_TIME, 1, 0, 0, 0});
    peer->sendMessage(view.id(), xembed, {XCB_CURRENT_TIME, 4, 1, 0, 0});
    // Events from one client arrive in the order sent, so once the focus message has been handled
    // the two before it have been as well.
    ASSERT_TRUE(pumpUntil([&] { return view.hasXEmbedFocus(); }));
    EXPECT_TRUE(view.embedderSpeaksXEmbed());
    EXPECT_TRUE(view.isActive());
    ASSERT_FALSE(sink.inputs.empty());

    // Key focus is asked of the embedder, and the X focus taken as well:
    // an embedder may keep it on its own window and take keys for itself.
    peer->setInputFocus(host);
    view.takeKeyFocus();
    system->flush();
    xcb_generic_event_t* event = peer->waitFor(
        [&](const xcb_generic_event_t& e) {
            return (e.response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                   reinterpret_cast<const xcb_client_message_event_t&>(e).type == xembed;
        },
        2000);
    ASSERT_TRUE(event);
    EXPECT_EQ(reinterpret_cast<xcb_client_message_event_t*>(event)->window, host);
    EXPECT_EQ(reinterpret_cast<xcb_client_message_event_t*>(event)->data.data32[1], 3u); // request-focus
    std::free(event);
    EXPECT_EQ(peer->inputFocus(), view.id());
    view.releaseKeyFocus();
    system->sync();
    // The X focus returns to the host's window instead of staying on the view or being dropped.
    EXPECT_EQ(peer->inputFocus(), host);

    // The same steps backwards: 5 is focus out and 2 is deactivate.
    peer->sendMessage(view.id(), xembed, {XCB_CURRENT_TIME, 5, 0, 0, 0});
    peer->sendMessage(view.id(), xembed, {XCB_CURRENT_TIME, 2, 0, 0, 0});
    ASSERT_TRUE(pumpUntil([&] { return !view.isActive(); }));
    EXPECT_FALSE(view.hasXEmbedFocus());
    // Only activation is gathered, in order. One of each shows that gaining and losing the focus
    // did not report activation a second time.
    std::vector<CRawInputKind> kinds;
    for (const CRawInput& in : sink.inputs)
        if (in.kind == CRawInputKind::activate || in.kind == CRawInputKind::deactivate)
            kinds.push_back(in.kind);
    EXPECT_EQ(kinds, (std::vector<CRawInputKind>{CRawInputKind::activate, CRawInputKind::deactivate}));
}

// The host sizes our window itself: the frame follows and all of it is
// drawn again; our own quick resizes are not taken for the host's.
TEST_F(X11Window, SizedByTheHost)
{
    const xcb_window_t host = peer->createWindow(10, 10, 640, 400, true);
    CX11Window& view = embedded(host, 300, 100);
    pumpIdle();
    // Two sizes in a row, without a pump between them. The server's notice of 310 x 110 is read
    // when the frame is already 320 x 120; taken for the host's wish, it would set the window
    // back.
    view.setFrame({0, 0, 310, 110});
    view.setFrame({0, 0, 320, 120});
    pumpIdle();
    EXPECT_EQ(view.contentRectOnScreen().w, 320);
    // Cleared after the window has settled, so the last line below belongs to the host's resize.
    sink.lines.clear();
    // These are pixels, set by the peer on our window directly. They equal the frame's units here
    // because the scale is 1.
    const uint32_t size[] = {400, 150};
    xcb_configure_window(peer->c(), view.id(), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    peer->sync();
    pumpIdle();
    EXPECT_EQ(view.contentRectOnScreen().w, 400);
    EXPECT_EQ(view.contentRectOnScreen().h, 150);
    ASSERT_FALSE(sink.lines.empty());
    // The whole 400 x 150 is asked for, not just the strips added to the old 320 x 120.
    EXPECT_EQ(sink.lines.back(), "expose 0,0 400x150");
}

TEST_F(X11Window, KeyFocusWithoutXEmbedGoesBackToTheParent)
{
    const xcb_window_t host = peer->createWindow(10, 10, 640, 400, true);
    CX11Window& view = embedded(host, 300, 100);
    // No XEMBED message was sent to this view, so it has only the plain X focus to work with.
    view.takeKeyFocus();
    system->sync();
    EXPECT_EQ(peer->inputFocus(), view.id());
    view.releaseKeyFocus();
    system->sync();
    EXPECT_EQ(peer->inputFocus(), host);
    // A window the server does not show cannot take focus: nothing is asked.
    CWindowStatus status;
    auto hidden = system->createTopLevel({0, 0, 50, 50}, CWindowKind::main, nullptr, &sink, status);
    ASSERT_TRUE(hidden);
    // The window was created but not shown. X answers a focus request for a window that is not
    // viewable with an error, so the focus must stay with the host.
    hidden->takeKeyFocus();
    system->sync();
    EXPECT_EQ(peer->inputFocus(), host);
}

// A host that answers the click which opened an edit box by focusing a
// window of its own beside ours (a toolkit's focus window, for its late
// take-focus) loses the keyboard to the editor once: a host doing it again,
// or taking it back on its top-level, is left with it.
TEST_F(X11Window, KeyFocusTakenBackAtOnceIsTakenAgainOnce)
{
    const xcb_window_t host = peer->createWindow(10, 10, 640, 400, true);
    // Reparented into the host, it becomes a sibling of the view, and it must be mapped because X
    // gives the focus to viewable windows only.
    const xcb_window_t focusWindow = peer->createWindow(0, 0, 1, 1, false);
    xcb_reparent_window(peer->c(), focusWindow, host, 0, 0);
    xcb_map_window(peer->c(), focusWindow);
    CX11Window& view = embedded(host, 300, 100);
    pumpIdle();
    // Row 1: the sibling takes the focus once and the view gets it back. Row 2: it takes it twice
    // and keeps it the second time. Row 3: the top-level takes it once and keeps it at once.
    const struct {
        xcb_window_t takes;
        int times;
        bool retaken;
    } rows[] = {{focusWindow, 1, true}, {focusWindow, 2, false}, {host, 1, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.times) + (row.takes == host ? " by the top-level" : " beside"));
        // Every row starts with the focus away from the view, so that takeKeyFocus() is a fresh
        // request.
        peer->setInputFocus(focusWindow);
        view.takeKeyFocus();
        system->sync();
        ASSERT_EQ(peer->inputFocus(), view.id());
        for (int i = 0; i < row.times; ++i) {
            peer->setInputFocus(row.takes);
            // Pumped after each taking, so the view sees two separate losses of focus and not just
            // the final state.
            pumpIdle();
        }
        EXPECT_EQ(peer->inputFocus(), row.retaken ? view.id() : row.takes);
        view.releaseKeyFocus();
        system->sync();
    }
}

// A key no view of the editor takes goes on to the host's window: the
// nearest that hears keys, past an embedding window that hears none (a
// toolkit's socket).
TEST_F(X11Window, KeysTheEditorLeavesReachTheHost)
{
    for (const bool socket : {false, true}) {
        SCOPED_TRACE(socket ? "in a socket" : "in the host's window");
        // The host selects key presses alone, so a press is what the test waits for; the release
        // is not expected there.
        const xcb_window_t host = peer->createWindow(10, 10, 640, 400, true, XCB_EVENT_MASK_KEY_PRESS);
        xcb_window_t parent = host;
        if (socket) {
            // Made without an event mask, this window stands between the view and the host and
            // hears no keys, so the key must pass it by.
            parent = peer->createWindow(0, 0, 640, 400, false);
            xcb_reparent_window(peer->c(), parent, host, 0, 0);
            xcb_map_window(peer->c(), parent);
            peer->sync();
        }
        CX11Window& view = embedded(parent, 300, 100);
        pumpIdle();
        view.takeKeyFocus();
        system->sync();
        // The sink now declines what it is offered, which stands for an editor in which no view
        // wants the key.
        sink.takes = false;
        sink.inputs.clear();
        // XTest takes keycodes, which depend on the keyboard map, so the code is looked up from
        // the character.
        const uint8_t a = peer->keycodeFor('a');
        xcb_test_fake_input(peer->c(), XCB_KEY_PRESS, a, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // The release goes out too, or the server would keep the key held down for whatever runs
        // next.
        xcb_test_fake_input(peer->c(), XCB_KEY_RELEASE, a, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        peer->sync();
        xcb_generic_event_t* event = nullptr;
        // The view has to be pumped before it can pass the key on, so the peer looks without
        // waiting, between passes on this same thread.
        pumpUntil([&] { return event != nullptr; },
            [&] {
                event = peer->waitFor(
                    [](const xcb_generic_event_t& e) { return (e.response_type & 0x7f) == XCB_KEY_PRESS; }, 0);
            });
        ASSERT_TRUE(event);
        EXPECT_EQ(reinterpret_cast<xcb_key_press_event_t*>(event)->detail, a);
        // The event field names the window the key was delivered to. In the socket case it must be
        // the host, not the socket.
        EXPECT_EQ(reinterpret_cast<xcb_key_press_event_t*>(event)->event, host);
        std::free(event);
        // The key was offered to the editor first, as a press with its text, and went on to the
        // host only after that.
        EXPECT_TRUE(std::any_of(sink.inputs.begin(), sink.inputs.end(),
            [](const CRawInput& in) { return in.kind == CRawInputKind::key && in.down && in.text == "a"; }));
        view.releaseKeyFocus();
    }
}

TEST_F(X11Window, RefusalsAreClear)
{
    CWindowStatus status;
    EXPECT_FALSE(system->createEmbedded(0, 100, 100, &sink, status));
    EXPECT_EQ(status.code, kWindowNoParent);
    // X window ids have 32 bits. Cut to that width, 1 << 40 would be 0, so the number is judged
    // whole and refused like a missing parent.
    EXPECT_FALSE(system->createEmbedded(1ull << 40, 100, 100, &sink, status));
    EXPECT_EQ(status.code, kWindowNoParent);
    EXPECT_FALSE(system->createEmbedded(7, 0, 100, &sink, status));
    EXPECT_EQ(status.code, kWindowBadSize);
    system->setDefaultScale(4);
    // The size is judged in pixels: 16000 x 4 = 64000 is beyond the signed 16-bit range, though
    // 16000 itself is not.
    EXPECT_FALSE(system->createEmbedded(7, 16000, 100, &sink, status));
    EXPECT_EQ(status.code, kWindowBadSize);
    system->setDefaultScale(1);
    // A window id nobody made: refused, logged, not fatal.
    const xcb_window_t unused = xcb_generate_id(peer->c());
    EXPECT_FALSE(system->createEmbedded(unused, 100, 100, &sink, status));
    EXPECT_EQ(status.code, kWindowSystemError);
    EXPECT_NE(status.reason.find("does not exist"), std::string::npos) << status.reason;
    // The server's error ends this one request; the connection stays in use for the other windows.
    EXPECT_TRUE(system->isUsable());
    // An embedded window needs a parent, and createTopLevel() has no argument for one, so the kind
    // is refused here.
    EXPECT_FALSE(system->createTopLevel({0, 0, 10, 10}, CWindowKind::embedded, nullptr, &sink, status));
    EXPECT_EQ(status.code, kWindowNoParent);
}

TEST_F(X11Window, NoDisplayRefusesWithTheReason)
{
    // Construction succeeds even though the display cannot be opened; the failure is reported by
    // the calls that need it.
    CX11WindowSystem absent(":4097");
    CWindowStatus status;
    EXPECT_FALSE(absent.createEmbedded(7, 100, 100, &sink, status));
    EXPECT_EQ(status.code, kWindowSystemError);
    EXPECT_NE(status.reason.find("cannot open the X display ':4097'"), std::string::npos) << status.reason;
    // With no connection there is nothing to poll, so a run loop must expect -1 here. One screen
    // is still listed, which spares callers an empty list.
    EXPECT_EQ(absent.eventDescriptor(), -1);
    EXPECT_FALSE(absent.pumpEvents(0ms));
    EXPECT_EQ(absent.screens().size(), 1u);
}

TEST_F(X11Window, DestroyedParentEndsOnlyOurWindow)
{
    const xcb_window_t host = peer->createWindow(10, 10, 640, 400, true);
    CX11Window& view = embedded(host, 300, 100);
    const xcb_window_t other = peer->createWindow(10, 10, 640, 400, true);
    // A sink of its own keeps the survivor's lines apart from those of the window that is about to
    // go.
    LoggingSink survivorSink;
    CWindowStatus status;
    auto survivor = system->createEmbedded(other, 300, 100, &survivorSink, status);
    ASSERT_TRUE(survivor);
    // Leaves a paint pending at the moment the window disappears.
    view.invalidate({0, 0, 10, 10});
    // Destroying the host makes the server destroy the view inside it as well, without any call on
    // our side.
    xcb_destroy_window(peer->c(), host);
    peer->sync();
    ASSERT_TRUE(pumpUntil([&] { return view.isGone(); }));
    ASSERT_FALSE(sink.inputs.empty());
    // The owner learns of the loss as a request to close, the same input it handles for a window
    // closed by the user.
    EXPECT_EQ(sink.inputs.back().kind, CRawInputKind::closeRequest);
    // The editor closes its window afterwards: nothing reaches the server.
    const size_t heard = sink.inputs.size();
    // The window object outlives its X window, and the id is dead from here on. Each of these
    // calls must cope with that, drawing and close() included.
    view.setFrame({0, 0, 200, 80});
    view.invalidate({0, 0, 50, 50});
    view.takeKeyFocus();
    view.releaseKeyFocus();
    view.show();
    view.hide();
    view.setBackingScale(2);
    CScreenImage image(4, 4);
    view.surface().drawAtPoint(image, 0, 0, {0, 0, 4, 4});
    view.close();
    pumpIdle();
    // setBackingScale(2) is reported to the sink once; the invalidation, the resize, the focus
    // calls and the drawing add no input.
    EXPECT_EQ(sink.inputs.size(), heard + 1) << sink.lines.back(); // the backing change only
    // The other window lives on.
    survivorSink.lines.clear();
    // The second window shares the connection, so a paint that still arrives shows that the errors
    // or notices of the first did not stop it.
    survivor->invalidate({0, 0, 10, 10});
    ASSERT_TRUE(pumpUntil([&] { return !survivorSink.lines.empty(); }));
    EXPECT_EQ(survivorSink.lines.back(), "expose 0,0 10x10");
    EXPECT_TRUE(system->isUsable());
}

TEST_F(X11Window, ExposesGatheredIntoOnePaintAPass)
{
    CX11Window& popup = topLevel({0, 0, 200, 100}, CWindowKind::popup);
    popup.show();
    pumpIdle();
    sink.inputs.clear();
    sink.lines.clear();
    popup.invalidate({10, 10, 20, 20});
    popup.invalidate({50, 40, 10, 10});
    // An empty area must not count. If it did, its corner would stretch the gathered area to 0, 0.
    popup.invalidate({0, 0, 0, 5});
    system->flush();
    pumpIdle();
    // One paint covers both areas: from 10, 10 to the far corner 60, 50 makes 50 x 40.
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"expose 10,10 50x40"}));

    // A host's run loop: the descriptor wakes it, one pass delivers.
    sink.lines.clear();
    popup.invalidate({1, 2, 3, 4});
    system->flush();
    pollfd fd{system->eventDescriptor(), POLLIN, 0};
    // The paint request has gone to the server and come back as an event, so the descriptor
    // becomes readable without anything else happening.
    ASSERT_EQ(poll(&fd, 1, 2000), 1);
    system->dispatchPending();
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"expose 1,2 3x4"}));

    // Inside a driving loop's pass the pass's dispatch paints it: nothing is
    // sent that would wake the host's loop once more.
    sink.lines.clear();
    CMainLoop& loop = CMainLoop::get();
    // Driving is switched on around the invalidation and the dispatch together, which is what
    // makes this count as one pass of the loop.
    loop.adoptCurrentThread();
    loop.setDriving(true);
    popup.invalidate({5, 6, 7, 8});
    system->dispatchPending();
    loop.setDriving(false);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"expose 5,6 7x8"}));
    // Both checks are needed. The round trip may already have moved an event from the socket into
    // xcb's queue, where poll() no longer sees it.
    system->sync();
    EXPECT_EQ(xcb_poll_for_queued_event(system->connection()), nullptr);
    EXPECT_EQ(poll(&fd, 1, 0), 0) << "nothing to read";

    // What the delivery itself invalidates comes after it: it asks for its own.
    sink.lines.clear();
    // The line count limits this to the first expose. Without it each delivery would invalidate
    // again and the painting would not end.
    sink.during = [&](const CRawInput& input) {
        if (input.kind == CRawInputKind::expose && sink.lines.size() == 1)
            popup.invalidate({9, 9, 2, 2});
    };
    loop.setDriving(true);
    popup.invalidate({5, 6, 7, 8});
    system->dispatchPending();
    loop.setDriving(false);
    // The callback refers to the popup, so it is taken off before the second delivery.
    sink.during = nullptr;
    // The area invalidated during the delivery missed that pass, so a wake-up for it must be
    // waiting although the loop is no longer driving.
    ASSERT_EQ(poll(&fd, 1, 2000), 1);
    system->dispatchPending();
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"expose 5,6 7x8", "expose 9,9 2x2"}));
}

// An embedded window is hidden while its host's window is unmapped (no
// notice reaches the embedded window itself): it delivers no expose then,
// and "shown" with the gathered areas once the host maps it again. A
// visibility notice another client forges changes nothing.
TEST_F(X11Window, HiddenWithItsHostsWindow)
{
    const xcb_window_t host = peer->createWindow(10, 10, 300, 200, true);
    CX11Window& window = embedded(host, 100, 50);
    pumpIdle();
    EXPECT_TRUE(window.isShown());
    sink.inputs.clear();
    sink.lines.clear();

    // The forged notice claims that the view is covered. It goes out before the unmapping on the
    // same connection, so it is also read first.
    xcb_visibility_notify_event_t forged{};
    forged.response_type = XCB_VISIBILITY_NOTIFY;
    forged.window = window.id();
    forged.state = XCB_VISIBILITY_FULLY_OBSCURED;
    xcb_send_event(peer->c(), 0, window.id(), XCB_EVENT_MASK_VISIBILITY_CHANGE, reinterpret_cast<const char*>(&forged));
    xcb_unmap_window(peer->c(), host);
    peer->sync();
    ASSERT_TRUE(pumpUntil([&] { return !window.isShown(); }));
    // Invalidated while hidden: the area is kept, but no expose may be delivered for it.
    window.invalidate({10, 10, 20, 20});
    system->flush();
    pumpIdle();
    // A single "hidden" and nothing else: the forged notice added no line, and the invalidation
    // was held back.
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"hidden"}));

    sink.lines.clear();
    xcb_map_window(peer->c(), host);
    peer->sync();
    ASSERT_TRUE(pumpUntil([&] { return window.isShown(); }));
    pumpIdle();
    ASSERT_FALSE(sink.lines.empty());
    EXPECT_EQ(sink.lines.front(), "shown");
    // The kept area 10,10 20x20 lies within the server's expose of the whole window, so the union
    // is 0,0 100x50.
    EXPECT_EQ(sink.lines.back(), "expose 0,0 100x50") << "the server's expose joined with ours";
}

// XTest input and the equal script through a headless window give the same log.
TEST_F(X11Window, XTestInputMatchesTheRawInputScript)
{
    // The corner at 100, 100 makes window positions easy to follow: a root position less 100 on
    // each axis.
    CX11Window& popup = topLevel({100, 100, 200, 150}, CWindowKind::popup);
    popup.show();
    system->sync();
    // XTest keys go to the window that has the focus, not to the one under the pointer, so the
    // popup must take it first.
    popup.takeKeyFocus();
    xcb_connection_t* c = peer->c();
    auto motion = [&](int16_t x, int16_t y) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, peer->root(), x, y, 0);
    };
    auto button = [&](uint8_t b, bool down) {
        xcb_test_fake_input(c, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, b, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    };
    auto key = [&](uint8_t code, bool down) {
        xcb_test_fake_input(c, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    };
    // The numbers are X keysyms for keys without a printable character.
    const uint8_t a = peer->keycodeFor('a'), escape = peer->keycodeFor(0xff1b), shift = peer->keycodeFor(0xffe1);
    const uint8_t control = peer->keycodeFor(0xffe3), kpEnter = peer->keycodeFor(0xff8d);
    // A keycode of 0 means that the keyboard map lacks the key, and the script below would then
    // fail for the wrong reason.
    ASSERT_TRUE(a && escape && shift && control && kpEnter);
    // Parks the pointer outside the popup and drops what was logged so far, so that the first
    // motion into the window starts the log with an enter.
    motion(10, 10);
    peer->sync();
    pumpIdle();
    sink.inputs.clear();
    sink.lines.clear();

    motion(150, 130);
    // Two quick presses at one spot count as clicks 1 and 2, as the script expects.
    button(1, true), button(1, false), button(1, true), button(1, false);
    // Five pixels away a press counts from one again.
    motion(155, 130);
    button(1, true), button(1, false);
    motion(150, 130);
    button(3, true), button(3, false);
    // X reports the wheel as buttons: 4 is one step up and 5 one step down. Button 6, a sideways
    // step, has no counterpart in the script and must log nothing, while button 8 arrives as
    // extra1.
    button(4, true), button(4, false), button(5, true), button(5, false);
    button(6, true), button(6, false);
    button(8, true), button(8, false);
    motion(160, 135);
    // The modifier keys themselves log nothing. They show up only as flags on the letter pressed
    // between them.
    key(shift, true), key(a, true), key(a, false), key(shift, false);
    key(control, true), key(a, true), key(a, false), key(control, false);
    key(escape, true), key(escape, false), key(kpEnter, true), key(kpEnter, false);
    // Leaves the window again: 10 - 100 gives the -90, -90 of the script's exit.
    motion(10, 10);
    peer->sync();
    pumpIdle();

    // The script: what the same hand does, as raw input.
    auto at = [](CRawInputKind kind, double x, double y) {
        CRawInput in;
        in.kind = kind;
        in.position = {x, y};
        return in;
    };
    std::vector<CRawInput> script;
    // Entering is logged as two inputs at the same point, an enter and then a move.
    script.push_back(at(CRawInputKind::enter, 50, 30));
    script.push_back(at(CRawInputKind::move, 50, 30));
    // Adds the press and its release. The held bit is set on the press and already clear on the
    // release, while the click count is the same on both.
    auto press = [&](CMouseButton b, uint32_t bit, int clicks, double x = 50) {
        CRawInput in = at(CRawInputKind::button, x, 30);
        in.button = b;
        in.down = true;
        in.clicks = clicks;
        in.buttonsHeld = bit;
        script.push_back(in);
        in.down = false;
        in.buttonsHeld = 0;
        script.push_back(in);
    };
    press(CMouseButton::left, kButtonLeftBit, 1);
    press(CMouseButton::left, kButtonLeftBit, 2);
    script.push_back(at(CRawInputKind::move, 55, 30));
    press(CMouseButton::left, kButtonLeftBit, 1, 55);
    script.push_back(at(CRawInputKind::move, 50, 30));
    press(CMouseButton::right, kButtonRightBit, 1);
    // A wheel step is one input with a direction; the release of button 4 or 5 adds none.
    CRawInput wheel = at(CRawInputKind::wheel, 50, 30);
    wheel.wheelStep = 1;
    script.push_back(wheel);
    wheel.wheelStep = -1;
    script.push_back(wheel);
    // The extra button is reported without a bit in buttonsHeld, hence the 0.
    press(CMouseButton::extra1, 0, 1);
    script.push_back(at(CRawInputKind::move, 60, 35));
    // Keys carry the last pointer position, 60, 35 from the motion before them.
    auto keyInput = [&](bool down, CSpecialKey special, const char* text, bool withShift, bool withControl) {
        CRawInput in = at(CRawInputKind::key, 60, 35);
        in.down = down;
        in.special = special;
        in.text = text;
        in.shift = withShift;
        in.control = withControl;
        script.push_back(in);
    };
    keyInput(true, CSpecialKey::none, "A", true, false);
    keyInput(false, CSpecialKey::none, "A", true, false);
    // With control held the text is still the plain letter, not a control character; the flag
    // carries the difference.
    keyInput(true, CSpecialKey::none, "a", false, true);
    keyInput(false, CSpecialKey::none, "a", false, true);
    // Keys without a character have empty text and are told apart by the special value alone.
    // Keypad enter keeps a value of its own.
    keyInput(true, CSpecialKey::escape, "", false, false);
    keyInput(false, CSpecialKey::escape, "", false, false);
    keyInput(true, CSpecialKey::keypadEnter, "", false, false);
    keyInput(false, CSpecialKey::keypadEnter, "", false, false);
    script.push_back(at(CRawInputKind::exit, -90, -90));

    CHeadlessWindowSystem headless;
    LoggingSink expected;
    CWindowStatus status;
    auto reference = headless.createTopLevel({100, 100, 200, 150}, CWindowKind::popup, nullptr, &expected, status);
    // The headless window has the same frame and kind, so what differs between the two logs can
    // come only from how the X events were translated.
    for (const CRawInput& in : script)
        static_cast<CHeadlessWindow&>(*reference).inject(in);
    // Whole logs are compared, so an extra, missing or reordered input fails just as a wrong value
    // does.
    EXPECT_EQ(sink.inputLines(), expected.inputLines());
}

} // namespace
} // namespace zel::test
