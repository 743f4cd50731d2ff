// The CLIPBOARD selection over the clipboard store, between the backend and
// another connection: ours answered (TARGETS, UTF8_STRING), theirs brought
// in on a read, an owner that never answers costs a bounded wait, and the
// link lives as long as a window is open.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <cstdlib>
#include <string>
#include <thread>

#include "Platform/CClipboardStore.h"
#include "Platform/X11/X11Fixture.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Keeps one popup window open for each test, because the clipboard store is tied to the X11
// selection only while a window exists. The peer connection from the base fixture plays the other
// client.
class X11Clipboard : public X11Test {
protected:
    void SetUp() override
    {
        X11Test::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before system is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        CWindowStatus status;
        window = system->createTopLevel({0, 0, 40, 40}, CWindowKind::popup, nullptr, &sink, status);
        ASSERT_TRUE(window) << status.reason;
    }
    void TearDown() override
    {
        // The window goes while the window system still exists, and the store, shared by the whole
        // process, is emptied so that no item leaks into the next test.
        window.reset();
        CClipboardStore::general().clear();
        X11Test::TearDown();
    }
    // The peer asks for the selection as target; the property's bytes, or
    // nullopt without an answer.
    std::optional<std::vector<uint8_t>> peerConvert(xcb_window_t requestor, xcb_atom_t target)
    {
        const xcb_atom_t clipboard = peer->atom("CLIPBOARD"), property = peer->atom("PEER_DATA");
        xcb_convert_selection(peer->c(), requestor, clipboard, target, property, XCB_CURRENT_TIME);
        xcb_flush(peer->c());
        xcb_generic_event_t* event = nullptr;
        // The backend answers from this same thread, so blocking on the peer would keep the answer
        // from ever being sent. The peer is polled with a zero timeout while the backend is
        // pumped. The 0x7f mask drops the flag that marks events sent by another client.
        pumpUntil([&] { return event != nullptr; },
                  [&] {
                      event = peer->waitFor(
                          [](const xcb_generic_event_t& e) { return (e.response_type & 0x7f) == XCB_SELECTION_NOTIFY; },
                          0);
                  });
        if (!event)
            return std::nullopt;
        // A notify without a property is a refusal. It is returned as an empty vector, which keeps
        // it apart from nullopt, where no notify came at all.
        const xcb_atom_t answered = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property;
        std::free(event);
        if (answered == XCB_NONE)
            return std::vector<uint8_t>{};
        // The delete flag is 1, so reading also removes the property and the next conversion
        // cannot pick up old data. The length limit counts 32-bit units, so 1 << 20 allows 4 MiB.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            peer->c(), xcb_get_property(peer->c(), 1, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
            nullptr);
        std::vector<uint8_t> out;
        if (reply) {
            const auto* p = static_cast<const uint8_t*>(xcb_get_property_value(reply));
            out.assign(p, p + xcb_get_property_value_length(reply));
        }
        std::free(reply);
        return out;
    }

    std::unique_ptr<CNativeWindow> window;
};

TEST_F(X11Clipboard, OursAnsweredToAnotherClient)
{
    const xcb_window_t requestor = peer->createWindow(0, 0, 1, 1, false);
    // Text flavours as the store holds them: UTF-8, UTF-16 and 8-bit.
    const std::u16string wide = u"h\u00e9llo \U0001F600";
    struct Case {
        std::string_view type;
        std::vector<uint8_t> data;
        std::string text;
    };
    // The UTF-16 case stores the string's bytes in host order, and its surrogate pair must become
    // the single sequence f0 9f 98 80. In the 8-bit case e9 becomes c3 a9 and the text ends at the
    // zero byte, so the 'x' is dropped.
    const Case cases[] = {
        {kClipboardUTF8Text, bytes("gain \xe2\x86\x92 -3 dB"), "gain \xe2\x86\x92 -3 dB"},
        {kClipboardUTF16Text,
         std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(wide.data()),
                              reinterpret_cast<const uint8_t*>(wide.data() + wide.size())),
         "h\xc3\xa9llo \xf0\x9f\x98\x80"},
        {kClipboardPlainText, {'c', 0xe9, 0, 'x'}, "c\xc3\xa9"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.type));
        CClipboardStore::general().clear();
        CClipboardStore::general().putItem({{std::string(k.type), k.data}});
        EXPECT_TRUE(system->clipboard().ownsSelection());
        // The server gives no order between two connections, so the ownership request must have
        // been processed before the peer asks for the selection.
        system->sync();
        const auto text = peerConvert(requestor, peer->atom("UTF8_STRING"));
        ASSERT_TRUE(text);
        EXPECT_EQ(std::string(text->begin(), text->end()), k.text);
    }
    const auto targets = peerConvert(requestor, peer->atom("TARGETS"));
    ASSERT_TRUE(targets);
    // Two atoms of four bytes each; they are copied out because a byte vector's data is not typed
    // as uint32_t.
    ASSERT_EQ(targets->size(), 8u);
    uint32_t atoms[2];
    std::memcpy(atoms, targets->data(), 8);
    EXPECT_EQ(atoms[0], peer->atom("TARGETS"));
    EXPECT_EQ(atoms[1], peer->atom("UTF8_STRING"));
    // Other targets are refused.
    const auto other = peerConvert(requestor, peer->atom("image/png"));
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->empty());
}

TEST_F(X11Clipboard, TheirsBroughtInOnARead)
{
    CClipboardStore::general().clear();
    CClipboardStore::general().putItem({{std::string(kClipboardUTF8Text), bytes("ours")}});
    // Another client takes the selection and answers on its own thread.
    X11Peer owner;
    const xcb_window_t ownerWindow = owner.createWindow(0, 0, 1, 1, false);
    const xcb_atom_t clipboard = owner.atom("CLIPBOARD"), utf8 = owner.atom("UTF8_STRING");
    xcb_set_selection_owner(owner.c(), ownerWindow, clipboard, XCB_CURRENT_TIME);
    owner.sync();
    // The backend learns that it lost the selection from an event, so it has to be pumped before
    // the read below.
    ASSERT_TRUE(pumpUntil([&] { return !system->clipboard().ownsSelection(); }));
    const std::string theirs = "theirs \xe2\x9c\x93";
    std::atomic<bool> stop{false};
    // items() waits for the answer on the calling thread, so the owner has to reply from another
    // one. The short timeout in waitFor lets the loop notice stop even when no request comes.
    std::thread answering([&] {
        while (!stop) {
            xcb_generic_event_t* event = owner.waitFor(
                [](const xcb_generic_event_t& e) { return (e.response_type & 0x7f) == XCB_SELECTION_REQUEST; }, 20);
            if (!event)
                continue;
            const auto& request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
            owner.answerSelection(request, request.target == utf8 ? &theirs : nullptr);
            std::free(event);
        }
    });
    const std::vector<CClipboardItem> items = CClipboardStore::general().items();
    // After the join nobody serves the owner's connection, yet its window still holds the
    // selection. That makes it the silent owner needed for the second read.
    stop = true;
    answering.join();
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0].size(), 1u);
    EXPECT_EQ(items[0][0].type, kClipboardUTF8Text);
    EXPECT_EQ(std::string(items[0][0].data.begin(), items[0][0].data.end()), theirs);

    // An owner that never answers: the read waits its bound and keeps the store.
    const auto start = std::chrono::steady_clock::now();
    const std::vector<CClipboardItem> kept = CClipboardStore::general().items();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    ASSERT_EQ(kept.size(), 1u);
    // The first read replaced "ours" in the store, so the text kept after the failed read is the
    // one brought in from the other client.
    EXPECT_EQ(kept[0][0].data, bytes(theirs));
    bool logged = false;
    for (const std::string& line : notices.lines())
        logged = logged || line.find("did not answer") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(X11Clipboard, LinkedWhileAWindowIsOpen)
{
    CClipboardStore::general().putItem({{std::string(kClipboardUTF8Text), bytes("x")}});
    EXPECT_TRUE(system->clipboard().ownsSelection());
    window.reset();
    // No window: the store is the process's own again.
    X11Peer owner;
    const xcb_window_t ownerWindow = owner.createWindow(0, 0, 1, 1, false);
    xcb_set_selection_owner(owner.c(), ownerWindow, owner.atom("CLIPBOARD"), XCB_CURRENT_TIME);
    owner.sync();
    // This owner never serves requests, so a read that still consulted the selection would have to
    // wait for it. Getting the stored item back within 400 ms shows that closing the last window
    // cut the link.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CClipboardStore::general().items().size(), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 400ms);
}

} // namespace
} // namespace zel::test
