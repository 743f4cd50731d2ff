// An editor embedded in a host's window on the X11 backend hears the
// embedder's XEMBED activation: the host's window losing activation marks the open popup
// (which takes no focus of its own) deactivated, and activation again clears
// the mark and gives the key focus back to the window that held it.

#include <gtest/gtest.h>

#include <cstdlib>

#include <xcb/xtest.h>

#include "Platform/X11/CX11Window.h"
#include "Platform/X11/X11Fixture.h"
#include "Support/ConsoleCapture.h"
#include "Support/HeadlessEditor.h"
#include "Support/ObjectTree.h"
#include "UI/CViewArea.h"
#include "UI/CWindowContent.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "Support/ErrorLines.h"

namespace zel::test {
namespace {

class CWindowRendererX11 : public X11Test {};

TEST_F(CWindowRendererX11, XEmbedActivationReachesTheWindows)
{
    HeadlessEditor editor("EditorFixture.xml", nullptr, system.get());
    ASSERT_EQ(editor.loadError, "");
    // XEMBED speaks only to a window with an embedder: the main window opens in
    // a host's window.
    const xcb_window_t host = peer->createWindow(10, 10, 400, 300, true);
    EXPECT_EQ(test::takeMessage(editor.root()->setAttrPointer(CString("ParentWindow"), reinterpret_cast<void*>(uintptr_t(host)), 1)), "");
    EditorView* root = editor.addView("main", nullptr, 0, 0, 200, 100);
    setText(root, "window-alignment", "center");
    EditorView* field = editor.addView("field", root, 10, 10, 40, 20);
    field->focusable = true;
    ASSERT_EQ(takeAllLines(root->viewArea->update()), "");
    std::string error;
    CWindowRenderer* window = editor.openWindow(root, error, {{"is-main-window", "true"}});
    ASSERT_EQ(error, "");
    auto* native = dynamic_cast<CX11Window*>(window->nativeWindow);
    ASSERT_TRUE(native) << "the window is the X11 backend's";
    // Mapped: the server's expose is its first paint.
    ASSERT_TRUE(pumpUntil([&] { return window->paintCount > 0; }));

    EditorView* popupRoot = editor.addRootView("popup", field);
    setText(popupRoot, "window-alignment", "center");
    setText(popupRoot, "width", "60");
    setText(popupRoot, "height", "40");
    ASSERT_EQ(takeAllLines(popupRoot->viewArea->update()), "");
    CWindowRenderer* popup = editor.openWindow(popupRoot, error);
    ASSERT_EQ(error, "");
    editor.shared()->setCurrentPopup(field, popup);

    ASSERT_EQ(takeAllLines(editor.shared()->setKeyFocus(field, false)), "");
    ASSERT_EQ(CWindowContent::getKeyFocusWindow(), window);
    ASSERT_TRUE(pumpUntil([&] { return peer->inputFocus() == native->id(); }));

    // The host's window loses activation and takes the focus with it.
    xcb_set_input_focus(peer->c(), XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    xcb_flush(peer->c());
    const xcb_atom_t xembed = peer->atom("_XEMBED");
    peer->sendMessage(native->id(), xembed, {XCB_CURRENT_TIME, 2, 0, 0, 0});
    ASSERT_TRUE(pumpUntil([&] { return popup->getAttrBool("popup-deactivated"); }));
    EXPECT_NE(peer->inputFocus(), native->id());

    // The user comes back: the pointer moves over the window (its time is
    // what the focus request carries), and the embedder activates it.
    int16_t x = 0, y = 0;
    peer->rootPosition(native->id(), x, y);
    xcb_test_fake_input(peer->c(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, peer->root(), int16_t(x + 20), int16_t(y + 15), 0);
    xcb_flush(peer->c());
    ASSERT_TRUE(pumpUntil([&] {
        const CScreenPoint& at = editor.shared()->hidInfo.mouse;
        return at.x == x + 20 && at.y == y + 15;
    }));
    peer->sendMessage(native->id(), xembed, {XCB_CURRENT_TIME, 1, 0, 0, 0});
    ASSERT_TRUE(pumpUntil([&] { return !popup->getAttrBool("popup-deactivated"); }));
    EXPECT_TRUE(pumpUntil([&] { return peer->inputFocus() == native->id(); }));
}

} // namespace
} // namespace zel::test
