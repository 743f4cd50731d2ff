// XDND: the uri-list decoding as a table, and drops from a source written
// here: 300 files of which the first 256 arrive, decoded, at the pointer's
// place and finished as accepted; a source offering no files is refused.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Platform/X11/CX11DropTarget.h"
#include "Platform/X11/CX11Window.h"
#include "Platform/X11/X11Fixture.h"

namespace zel::test {
namespace {

// Each row is one whole list decoded with room for 256 paths, and the comparison covers order as
// well as content. The failing row's list is printed, since the loop gives the rows no names.
TEST(CX11DropTarget, DecodesFileUris)
{
    struct Case {
        const char* list;
        std::vector<std::string> paths;
    };
    // The first two rows fix what is accepted: CRLF or bare LF, %20 turned into a space, localhost
    // as a local host, and the scheme in either case. The third row holds near misses that give no
    // path, a plain path among them. %C3%A9 becomes two raw bytes. A cut-off escape or a %00 costs
    // its own line only, so /ok still comes through.
    const Case cases[] = {
        {"file:///home/a/b.cpf\r\nfile:///tmp/c%20d.cbf\r\n", {"/home/a/b.cpf", "/tmp/c d.cbf"}},
        {"# comment\r\nfile://localhost/x\nFILE:///y", {"/x", "/y"}},
        {"file://otherhost/x\r\nhttp://a/b\r\nfile:relative\r\n/plain", {}},
        {"file:/z%C3%A9", {"/z\xc3\xa9"}},
        {"file:///bad%2\r\nfile:///nul%00x\r\nfile:///ok", {"/ok"}},
        {"file:///no-end", {"/no-end"}},
        {"", {}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(CX11DropTarget::decodeUriList(k.list, 256), k.paths) << k.list;
    // The limit keeps the first paths in list order: three lines with a limit of 2 give /a and /b.
    EXPECT_EQ(CX11DropTarget::decodeUriList("file:///a\nfile:///b\nfile:///c", 2),
              (std::vector<std::string>{"/a", "/b"}));
}

class X11Drop : public X11Test {
protected:
    // The source: enter with the types, a position at root (x, y), the
    // drop; answers the conversion with list. The XdndStatus and
    // XdndFinished it got (data32[1]).
    void drag(CX11Window& target, const std::vector<xcb_atom_t>& types, int16_t x, int16_t y, const std::string& list,
              uint32_t& status, uint32_t& finished)
    {
        xcb_connection_t* c = peer->c();
        const xcb_window_t source = peer->createWindow(0, 0, 1, 1, false);
        const xcb_atom_t selection = peer->atom("XdndSelection");
        // The source must own the selection before the drop, because the target's request for the
        // list goes to the selection's owner.
        xcb_set_selection_owner(c, source, selection, XCB_CURRENT_TIME);
        // The enter message has three slots for types, data32[2] to data32[4]. A longer offer goes
        // into the XdndTypeList property on the source window, and the lowest bit of data32[1]
        // tells the target to read it there.
        const bool many = types.size() > 3;
        if (many)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, source, peer->atom("XdndTypeList"), XCB_ATOM_ATOM, 32,
                                uint32_t(types.size()), types.data());
        // The protocol version sits in the top byte, so four types give 0x05000001 and one type
        // gives 0x05000000.
        uint32_t enter[5] = {source, (5u << 24) | (many ? 1u : 0u), 0, 0, 0};
        for (size_t i = 0; i < types.size() && i < 3; ++i)
            enter[2 + i] = types[i];
        peer->sendMessage(target.id(), peer->atom("XdndEnter"), enter);
        // The root position is packed as x in the high half and y in the low one: 150, 120 becomes
        // 0x00960078. The cast to uint16_t keeps the sign bits of a negative y out of x's half.
        peer->sendMessage(target.id(), peer->atom("XdndPosition"),
                          {source, 0, uint32_t(x) << 16 | uint16_t(y), XCB_CURRENT_TIME, peer->atom("XdndActionCopy")});
        // All bits set stands for "not heard yet", so an answer of 0 ends the wait just as 1 does.
        // Both are reset here because callers pass the same variables to several drags.
        status = finished = ~0u;
        const xcb_atom_t statusType = peer->atom("XdndStatus"), finishedType = peer->atom("XdndFinished");
        // Handed to both waits, so the target's request for the list can be served while the
        // source looks for another message.
        auto answer = [&](const xcb_generic_event_t& e) {
            if ((e.response_type & 0x7f) != XCB_SELECTION_REQUEST)
                return;
            peer->answerSelection(reinterpret_cast<const xcb_selection_request_event_t&>(e), &list);
        };
        // The mask drops the top bit of response_type, which the server sets on events made with
        // SendEvent, as these client messages are.
        auto messageOf = [](const xcb_generic_event_t& e, xcb_atom_t type) {
            return (e.response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                   reinterpret_cast<const xcb_client_message_event_t&>(e).type == type;
        };
        // Source and target share this thread. The peer therefore looks with a timeout of 0 and
        // returns at once, so that the target gets its turn to handle the messages and reply.
        pumpUntil([&] { return status != ~0u; },
                  [&] {
                      if (xcb_generic_event_t* e =
                              peer->waitFor([&](const auto& e) { return messageOf(e, statusType); }, 0, answer)) {
                          status = reinterpret_cast<xcb_client_message_event_t*>(e)->data.data32[1];
                          std::free(e);
                      }
                  });
        // The drop is sent whatever the status said, which lets the text-only case check the
        // refusal at this stage too.
        peer->sendMessage(target.id(), peer->atom("XdndDrop"), {source, 0, XCB_CURRENT_TIME, 0, 0});
        pumpUntil([&] { return finished != ~0u; },
                  [&] {
                      if (xcb_generic_event_t* e =
                              peer->waitFor([&](const auto& e) { return messageOf(e, finishedType); }, 0, answer)) {
                          finished = reinterpret_cast<xcb_client_message_event_t*>(e)->data.data32[1];
                          std::free(e);
                      }
                  });
    }
};

TEST_F(X11Drop, FilesFromASource)
{
    CWindowStatus status;
    auto made = system->createTopLevel({100, 80, 300, 200}, CWindowKind::popup, nullptr, &sink, status);
    ASSERT_TRUE(made);
    auto& window = static_cast<CX11Window&>(*made);
    window.show();
    pumpIdle();

    // Neither of these lines gives a path, and neither may use up one of the places under the
    // limit.
    std::string list = "# dragged\r\nfile://otherhost/skipped\r\n";
    for (int i = 0; i < 300; ++i)
        list += "file:///tmp/preset%20" + std::to_string(i) + ".cpf\r\n";
    uint32_t accepted = 0, finished = 0;
    // Four types: the list is read from the source's property.
    drag(window, {peer->atom("text/plain"), peer->atom("UTF8_STRING"), peer->atom("STRING"), peer->atom("text/uri-list")},
         150, 120, list, accepted, finished);
    EXPECT_EQ(accepted, 1u);
    EXPECT_EQ(finished, 1u);
    ASSERT_FALSE(sink.inputs.empty());
    const CRawInput& drop = sink.inputs.back();
    ASSERT_EQ(drop.kind, CRawInputKind::drop);
    // With 300 files numbered from 0, a last path of 255 shows that 256 were kept and that the two
    // skipped lines were not counted.
    ASSERT_EQ(drop.paths.size(), CX11DropTarget::kMaxPaths);
    EXPECT_EQ(drop.paths.front(), "/tmp/preset 0.cpf");
    EXPECT_EQ(drop.paths.back(), "/tmp/preset 255.cpf");
    // The drop position is relative to the window: root 150, 120 less the window's corner 100, 80
    // gives 50, 40.
    EXPECT_EQ(drop.position.x, 50);
    EXPECT_EQ(drop.position.y, 40);

    // The editor refuses the files: the source hears it.
    sink.takes = false;
    drag(window, {peer->atom("text/uri-list")}, 150, 120, "file:///x.cpf\r\n", accepted, finished);
    // The status is still 1 although the sink refuses. Its refusal shows up only in the finished
    // message, after the files were delivered.
    EXPECT_EQ(accepted, 1u);
    EXPECT_EQ(finished, 0u);
    ASSERT_EQ(sink.inputs.back().kind, CRawInputKind::drop);
    sink.takes = true;

    // A list longer than what is read: cut, and the rest is not left on the
    // server.
    std::string longList = "file:///tmp/first.cpf\r\n#" + std::string(size_t(1) << 20, 'x') + "\r\nfile:///late\r\n";
    drag(window, {peer->atom("text/uri-list")}, 150, 120, longList, accepted, finished);
    EXPECT_EQ(finished, 1u);
    ASSERT_EQ(sink.inputs.back().kind, CRawInputKind::drop);
    EXPECT_EQ(sink.inputs.back().paths, std::vector<std::string>{"/tmp/first.cpf"});
    // Asks for no data and does not delete, so the look itself changes nothing. A type of None in
    // the reply means that the property does not exist.
    xcb_get_property_reply_t* left = xcb_get_property_reply(
        peer->c(),
        xcb_get_property(peer->c(), 0, system->helperWindow(), peer->atom("ZEL_XDND"), XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
        nullptr);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->type, xcb_atom_t(XCB_ATOM_NONE));
    std::free(left);

    // Text only: refused at the position and at the drop.
    sink.inputs.clear();
    drag(window, {peer->atom("text/plain")}, 150, 120, "file:///x", accepted, finished);
    EXPECT_EQ(accepted, 0u);
    EXPECT_EQ(finished, 0u);
    EXPECT_TRUE(sink.inputs.empty() || sink.inputs.back().kind != CRawInputKind::drop);
}

} // namespace
} // namespace zel::test
