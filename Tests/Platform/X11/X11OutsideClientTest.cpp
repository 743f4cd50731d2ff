// Another client of the display at work on the editor's window, as a
// desktop or a hostile program may be: events only the server may give,
// sent with xcb_send_event (a huge resize, a destruction, a keyboard-map
// storm), "WM_DELETE_WINDOW" to an embedded window, bursts of 20,000
// messages, a real resize far beyond the screen, and the connection killed.
// Checked: the window lives on as the server has it, its pixels stay
// bounded, no dispatch pass runs long, input still arrives, and after a
// killed connection the next window connects anew.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <poll.h>
#include <xcb/xtest.h>

#include "Platform/X11/CX11Window.h"
#include "Platform/X11/X11Fixture.h"
#include "Support/ThreadCpuClock.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;

// A dispatch pass may take no longer than this of its thread's CPU time,
// even in the Debug build.
constexpr auto kLongestTurn = 50ms;

class X11OutsideClient : public X11Test {
protected:
    void SetUp() override
    {
        X11Test::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        host = peer->createWindow(10, 10, 640, 400, true);
        CWindowStatus status;
        owned = system->createEmbedded(host, 300, 100, &sink, status);
        ASSERT_TRUE(owned) << status.reason;
        view = static_cast<CX11Window*>(owned.get());
        pumpIdle();
    }
    void TearDown() override
    {
        owned.reset();
        X11Test::TearDown();
    }

    // One event from the outside client, the send-event way; flushed by the caller.
    template <class Event>
    void forge(xcb_window_t to, Event event, uint32_t mask = XCB_EVENT_MASK_NO_EVENT)
    {
        char raw[32] = {};
        std::memcpy(raw, &event, std::min(sizeof event, sizeof raw));
        xcb_send_event(peer->c(), 0, to, mask, raw);
    }
    xcb_client_message_event_t message(xcb_window_t about, xcb_atom_t type, std::initializer_list<uint32_t> data)
    {
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = about;
        m.type = type;
        std::copy(data.begin(), data.end(), m.data.data32);
        return m;
    }
    // Sends what forge queued, then "focus-in" as the last word; runs
    // dispatch passes until that arrives. The longest pass and the count.
    std::pair<std::chrono::nanoseconds, int> drain()
    {
        peer->sendMessage(view->id(), peer->atom("_XEMBED"), {XCB_CURRENT_TIME, 4, 1, 0, 0});
        peer->sync();
        std::chrono::nanoseconds longest{0};
        std::chrono::nanoseconds longestWall{0};
        int passes = 0;
        for (; !view->hasXEmbedFocus() && passes < 5000; ++passes) {
            pollfd fd{system->eventDescriptor(), POLLIN, 0};
            poll(&fd, 1, 10);
            const auto start = threadCpuNow();
            const auto wallStart = std::chrono::steady_clock::now();
            system->dispatchPending();
            longestWall = std::max<std::chrono::nanoseconds>(longestWall, std::chrono::steady_clock::now() - wallStart);
            longest = std::max<std::chrono::nanoseconds>(longest, threadCpuNow() - start);
        }
        // A pass that waits on the server costs little CPU: the wall clock,
        // bounded loosely for a loaded machine, catches a reply per event.
        EXPECT_LT(longestWall, 10 * kLongestTurn) << "a dispatch pass waited on the server";
        EXPECT_TRUE(view->hasXEmbedFocus()) << "the last word never came";
        peer->sendMessage(view->id(), peer->atom("_XEMBED"), {XCB_CURRENT_TIME, 5, 0, 0, 0});
        pumpUntil([&] { return !view->hasXEmbedFocus(); });
        return {longest, passes};
    }
    // The window as the server has it: a shown child of the host's.
    void expectShownUnderTheHost(xcb_window_t window)
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(peer->c(), xcb_query_tree(peer->c(), host), nullptr);
        ASSERT_TRUE(tree);
        const xcb_window_t* kids = xcb_query_tree_children(tree);
        EXPECT_EQ(std::vector<xcb_window_t>(kids, kids + xcb_query_tree_children_length(tree)),
                  std::vector<xcb_window_t>{window});
        std::free(tree);
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(peer->c(), xcb_get_window_attributes(peer->c(), window), nullptr);
        ASSERT_TRUE(attributes);
        EXPECT_EQ(attributes->map_state, XCB_MAP_STATE_VIEWABLE);
        std::free(attributes);
    }
    // Pointer motion by XTest over the window reaches the sink.
    void expectInputArrives()
    {
        int16_t x = 0, y = 0;
        peer->rootPosition(view->id(), x, y);
        sink.lines.clear();
        for (int16_t dx : {20, 40}) {
            xcb_test_fake_input(peer->c(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, XCB_WINDOW_NONE, int16_t(x + dx),
                                int16_t(y + 30), 0);
            peer->sync();
        }
        EXPECT_TRUE(pumpUntil([&] {
            return std::any_of(sink.inputs.begin(), sink.inputs.end(),
                               [](const CRawInput& in) { return in.kind == CRawInputKind::move; });
        }));
    }
    bool heardClose() const
    {
        return std::any_of(sink.inputs.begin(), sink.inputs.end(),
                           [](const CRawInput& in) { return in.kind == CRawInputKind::closeRequest; });
    }

    xcb_window_t host = 0;
    std::unique_ptr<CNativeWindow> owned;
    CX11Window* view = nullptr;
};

// Each forgery sent to our window and to the host's (where a listener of
// its children would hear it), many times over where a burst is the harm.
TEST_F(X11OutsideClient, ForgedEventsChangeNothing)
{
    const xcb_atom_t protocols = peer->atom("WM_PROTOCOLS"), deleteWindow = peer->atom("WM_DELETE_WINDOW");
    const xcb_atom_t xdndPosition = peer->atom("XdndPosition");
    const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY, substructure = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    const xcb_window_t me = view->id();
    struct Case {
        const char* name;
        int times;
        std::function<void()> send;
    };
    const Case cases[] = {
        {"resize", 1,
         [&] {
             xcb_configure_notify_event_t e{};
             e.response_type = XCB_CONFIGURE_NOTIFY;
             e.event = e.window = me;
             e.width = 32767;
             e.height = 16383;
             forge(me, e, structure);
             forge(host, e, substructure);
         }},
        {"destroy", 1,
         [&] {
             xcb_destroy_notify_event_t e{};
             e.response_type = XCB_DESTROY_NOTIFY;
             e.event = e.window = me;
             forge(me, e, structure);
             forge(host, e, substructure);
         }},
        {"delete", 1,
         [&] {
             forge(me, message(me, protocols, {deleteWindow, XCB_CURRENT_TIME}));
             forge(host, message(me, protocols, {deleteWindow, XCB_CURRENT_TIME}));
         }},
        {"embedded-notify naming a stranger", 1,
         [&] { forge(me, message(me, peer->atom("_XEMBED"), {XCB_CURRENT_TIME, 0, 0, peer->root(), 0})); }},
        {"keyboard-map storm", 2000,
         [&] {
             xcb_mapping_notify_event_t e{};
             e.response_type = XCB_MAPPING_NOTIFY;
             e.request = XCB_MAPPING_KEYBOARD;
             e.first_keycode = 8;
             e.count = 248;
             forge(me, e);
         }},
        {"drag burst", 20000, [&] { forge(me, message(me, xdndPosition, {host, 0, 0, XCB_CURRENT_TIME, 0})); }},
        {"property burst", 20000,
         [&] {
             xcb_property_notify_event_t e{};
             e.response_type = XCB_PROPERTY_NOTIFY;
             e.window = me;
             e.atom = XCB_ATOM_WM_NAME;
             forge(me, e);
         }},
        {"selection burst", 20000,
         [&] {
             xcb_selection_notify_event_t e{};
             e.response_type = XCB_SELECTION_NOTIFY;
             e.requestor = me;
             e.selection = peer->atom("XdndSelection");
             e.target = e.property = peer->atom("text/uri-list");
             forge(me, e);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.lines.clear();
        sink.inputs.clear();
        for (int i = 0; i < c.times; ++i)
            c.send();
        const auto [longest, passes] = drain();
        EXPECT_LT(longest, kLongestTurn) << passes << " passes";
        if (c.times > CX11WindowSystem::kMaxEventsAPass) {
            EXPECT_GT(passes, 1) << "a burst is spread over passes";
        }
        EXPECT_FALSE(view->isGone());
        EXPECT_FALSE(heardClose());
        EXPECT_FALSE(view->embedderSpeaksXEmbed());
        EXPECT_EQ(view->drawSurface().shadow().width(), 300);
        EXPECT_EQ(view->drawSurface().shadow().height(), 100);
        system->sync();
        expectShownUnderTheHost(me);
    }
    expectInputArrives();
    // The forged destruction changed nothing: closing really destroys.
    owned.reset();
    system->sync();
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(peer->c(), xcb_query_tree(peer->c(), host), nullptr);
    ASSERT_TRUE(tree);
    EXPECT_EQ(xcb_query_tree_children_length(tree), 0) << "no window left in the host's";
    std::free(tree);
}

// The server's own notice of a size another client asked for: what we keep
// stays within the screen.
TEST_F(X11OutsideClient, RealResizeBeyondTheScreenIsBounded)
{
    const xcb_setup_t* setup = xcb_get_setup(peer->c());
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    const uint32_t size[] = {20000, 16000};
    xcb_configure_window(peer->c(), view->id(), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    peer->sync();
    pumpIdle();
    EXPECT_EQ(view->drawSurface().shadow().width(), screen->width_in_pixels);
    EXPECT_EQ(view->drawSurface().shadow().height(), screen->height_in_pixels);
    EXPECT_FALSE(view->isGone());
    // A size within bounds is taken as it is.
    const uint32_t back[] = {400, 150};
    xcb_configure_window(peer->c(), view->id(), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, back);
    peer->sync();
    pumpIdle();
    EXPECT_EQ(view->drawSurface().shadow().width(), 400);
    EXPECT_EQ(view->drawSurface().shadow().height(), 150);
}

// xkill: the window is gone, the descriptor is no more to watch, and the
// next window has a connection of its own.
TEST_F(X11OutsideClient, KilledConnectionEndsTheWindowsAndTheNextConnects)
{
    ASSERT_GE(system->eventDescriptor(), 0);
    xcb_kill_client(peer->c(), view->id());
    peer->sync();
    ASSERT_TRUE(pumpUntil([&] { return view->isGone(); }));
    EXPECT_TRUE(heardClose());
    EXPECT_EQ(system->eventDescriptor(), -1);
    // The editor closes its window afterwards; nothing more is heard.
    const size_t heard = sink.inputs.size();
    view->invalidate({0, 0, 10, 10});
    owned.reset();
    system->dispatchPending();
    EXPECT_EQ(sink.inputs.size(), heard);

    const xcb_window_t again = peer->createWindow(10, 10, 640, 400, true);
    CWindowStatus status;
    LoggingSink next;
    auto window = system->createEmbedded(again, 300, 100, &next, status);
    ASSERT_TRUE(window) << status.reason;
    EXPECT_TRUE(system->isUsable());
    EXPECT_GE(system->eventDescriptor(), 0);
    window->invalidate({0, 0, 10, 10});
    EXPECT_TRUE(pumpUntil([&] {
        return std::any_of(next.inputs.begin(), next.inputs.end(),
                           [](const CRawInput& in) { return in.kind == CRawInputKind::expose; });
    }));
    window.reset();
    system->sync();
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(peer->c(), xcb_query_tree(peer->c(), again), nullptr);
    ASSERT_TRUE(tree);
    EXPECT_EQ(xcb_query_tree_children_length(tree), 0);
    std::free(tree);
}

} // namespace
} // namespace zel::test
