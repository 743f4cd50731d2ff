// The headless window system: creation and its refusals, the stored frame
// and flags, backing scale and expose, scripted input (at once and through
// the pump), the pointer, cursor and screens, file dialogs and installation.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "Support/ManualMainLoop.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "Platform/CRawInputSink.h"

namespace zel {
namespace {

using namespace std::chrono_literals;

struct Recorder : CRawInputSink {
    std::vector<CRawInput> inputs;
    bool onRawInput(const CRawInput& input) override {
        inputs.push_back(input);
        return input.kind != CRawInputKind::drop || !input.paths.empty();
    }
};

CRawInput input(CRawInputKind kind, double x = 0, double y = 0)
{
    CRawInput in;
    in.kind = kind;
    in.position = {x, y};
    return in;
}

TEST(CHeadlessWindowSystem, CreationAndRefusals)
{
    CHeadlessWindowSystem system;
    Recorder sink;
    CWindowStatus status;
    auto embedded = system.createEmbedded(7, 800, 500, &sink, status);
    ASSERT_TRUE(embedded);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(embedded->kind(), CWindowKind::embedded);
    EXPECT_EQ(embedded->contentRectOnScreen().w, 800);

    struct Bad {
        uint64_t parent;
        double w, h;
        bool withSink;
        int32_t code;
    };
    for (const Bad& bad : {Bad{0, 100, 100, true, kWindowNoParent}, Bad{1, 0, 100, true, kWindowBadSize},
                           Bad{1, 100, -5, true, kWindowBadSize}, Bad{1, 16385, 100, true, kWindowBadSize},
                           Bad{1, 100, 1e300 * 1e300, true, kWindowBadSize}, Bad{1, 100, 100, false, kWindowNoSink}}) {
        CWindowStatus s;
        EXPECT_FALSE(system.createEmbedded(bad.parent, bad.w, bad.h, bad.withSink ? &sink : nullptr, s));
        EXPECT_EQ(s.code, bad.code);
        EXPECT_FALSE(s.reason.empty());
    }
    EXPECT_TRUE(system.createEmbedded(1, 16384, 16384, &sink, status));

    auto main = system.createTopLevel({10, 40, 300, 200}, CWindowKind::main, nullptr, &sink, status);
    auto child = system.createTopLevel({20, 50, 100, 80}, CWindowKind::child, main.get(), &sink, status);
    ASSERT_TRUE(child);
    EXPECT_EQ(static_cast<CHeadlessWindow*>(child.get())->owner(), main.get());
    EXPECT_FALSE(system.createTopLevel({0, 0, 10, 10}, CWindowKind::embedded, nullptr, &sink, status));
    EXPECT_EQ(status.code, kWindowNoParent);
    EXPECT_EQ(system.windows().size(), 3u);
    child.reset();
    EXPECT_EQ(system.windows().size(), 2u);
}

TEST(CHeadlessWindowSystem, FrameFlagsAndFocus)
{
    CHeadlessWindowSystem system;
    Recorder sink;
    CWindowStatus status;
    auto a = system.createTopLevel({10, 40, 300, 200}, CWindowKind::main, nullptr, &sink, status);
    auto b = system.createTopLevel({10, 40, 300, 200}, CWindowKind::modal, nullptr, &sink, status);
    auto& ha = static_cast<CHeadlessWindow&>(*a);
    auto& hb = static_cast<CHeadlessWindow&>(*b);

    a->setFrame({5, 6, 400, 250});
    EXPECT_EQ(a->contentRectOnScreen().x, 5);
    EXPECT_EQ(ha.framebuffer().width(), 400);
    a->setFrame({7, 8, 20000, 250}); // too wide: moves, keeps its size
    EXPECT_EQ(a->contentRectOnScreen().x, 7);
    EXPECT_EQ(a->contentRectOnScreen().w, 400);

    EXPECT_FALSE(ha.isVisible());
    a->show();
    a->minimize();
    EXPECT_TRUE(ha.isMinimized());
    a->show();
    EXPECT_FALSE(ha.isMinimized());
    a->hide();
    EXPECT_FALSE(ha.isVisible());

    a->takeKeyFocus();
    b->takeKeyFocus();
    EXPECT_FALSE(ha.hasKeyFocus());
    EXPECT_TRUE(hb.hasKeyFocus());
    b->releaseKeyFocus();
    EXPECT_FALSE(hb.hasKeyFocus());

    b->close();
    EXPECT_TRUE(hb.isClosed());
    b->show();
    EXPECT_FALSE(hb.isVisible());
    hb.inject(input(CRawInputKind::move));
    EXPECT_TRUE(sink.inputs.empty());
    EXPECT_EQ(system.windows().size(), 1u);
}

TEST(CHeadlessWindowSystem, BackingScaleAndExpose)
{
    CHeadlessWindowSystem system;
    system.setDefaultScale(2.0);
    Recorder sink;
    CWindowStatus status;
    auto w = system.createEmbedded(1, 100, 50, &sink, status);
    auto& hw = static_cast<CHeadlessWindow&>(*w);
    EXPECT_EQ(w->backingScale(), 2.0);
    EXPECT_EQ(hw.framebuffer().width(), 200);
    EXPECT_EQ(w->surface().boundsHeight(), 50);

    hw.setBackingScale(1.5);
    ASSERT_EQ(sink.inputs.size(), 1u);
    EXPECT_EQ(sink.inputs[0].kind, CRawInputKind::backingChanged);
    EXPECT_EQ(hw.framebuffer().width(), 150);
    hw.setBackingScale(0); // not usable: 1
    EXPECT_EQ(w->backingScale(), 1.0);
    sink.inputs.clear();

    w->invalidate({10, 10, 5, 5});
    w->invalidate({0, 0, 0, 5}); // empty: nothing
    w->invalidate({30, 2, 10, 10});
    EXPECT_TRUE(hw.deliverExpose());
    EXPECT_FALSE(hw.deliverExpose());
    ASSERT_EQ(sink.inputs.size(), 1u);
    EXPECT_EQ(sink.inputs[0].kind, CRawInputKind::expose);
    const CScreenRect& a = sink.inputs[0].area;
    EXPECT_EQ(a.x, 10);
    EXPECT_EQ(a.y, 2);
    EXPECT_EQ(a.w, 30);
    EXPECT_EQ(a.h, 13);
}

TEST(CHeadlessWindowSystem, ScriptedInputAndPump)
{
    test::ManualMainLoop loop;
    CHeadlessWindowSystem system;
    Recorder sink;
    CWindowStatus status;
    auto w = system.createTopLevel({100, 200, 300, 200}, CWindowKind::main, nullptr, &sink, status);
    auto& hw = static_cast<CHeadlessWindow&>(*w);

    CRawInput press = input(CRawInputKind::button, 10, 20);
    press.button = CMouseButton::left;
    press.down = true;
    press.clicks = 1;
    press.shift = true;
    press.buttonsHeld = kButtonLeftBit;
    hw.inject(press);
    ASSERT_EQ(sink.inputs.size(), 1u);
    CDeviceState state = system.deviceState();
    EXPECT_EQ(state.pointer.x, 110);
    EXPECT_EQ(state.pointer.y, 220);
    EXPECT_EQ(state.buttons, kButtonLeftBit);
    EXPECT_TRUE(state.shift);

    // The sink's answers to drops are kept.
    CRawInput drop = input(CRawInputKind::drop);
    EXPECT_FALSE(hw.inject(drop));
    drop.paths = {"/tmp/a"};
    EXPECT_TRUE(hw.inject(drop));
    EXPECT_EQ(hw.dropAnswers(), (std::vector<bool>{false, true}));

    // The pump: queued input first, one at a time, then exposes, then the loop.
    sink.inputs.clear();
    CRawInput key = input(CRawInputKind::key);
    key.text = "a";
    system.queueInput(hw, key);
    system.queueInput(hw, input(CRawInputKind::exit));
    w->invalidate({0, 0, 10, 10});
    int ticks = 0;
    loop.loop().addTimer(50ms, 50ms, [&] {
        ++ticks;
        if (ticks == 1)
            system.queueInput(hw, input(CRawInputKind::enter));
    });
    EXPECT_TRUE(system.pumpEvents(100ms));
    EXPECT_TRUE(system.pumpEvents(100ms));
    EXPECT_TRUE(system.pumpEvents(100ms));
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(system.pumpEvents(60ms)); // waits: the timer scripts an "enter"
    EXPECT_EQ(ticks, 1);
    ASSERT_EQ(sink.inputs.size(), 4u);
    EXPECT_EQ(sink.inputs[0].text, "a");
    EXPECT_EQ(sink.inputs[1].kind, CRawInputKind::exit);
    EXPECT_EQ(sink.inputs[2].kind, CRawInputKind::expose);
    EXPECT_EQ(sink.inputs[3].kind, CRawInputKind::enter);
    EXPECT_FALSE(system.pumpEvents(0ms));

    // Input queued for a window that goes is dropped.
    system.queueInput(hw, input(CRawInputKind::enter));
    w.reset();
    EXPECT_FALSE(system.pumpEvents(0ms));
}

TEST(CHeadlessWindowSystem, PointerCursorScreensAndDialogs)
{
    test::ManualMainLoop loop;
    CHeadlessWindowSystem system;
    system.warpPointer({5, 6});
    EXPECT_EQ(system.pointerPosition().x, 5);
    ASSERT_EQ(system.warps().size(), 1u);
    system.setCursorHidden(true);
    system.setCursorHidden(false);
    EXPECT_EQ(system.cursorLog(), (std::vector<bool>{true, false}));
    EXPECT_FALSE(system.isCursorHidden());

    auto screens = system.screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].frame.w, 1440);
    EXPECT_EQ(screens[0].frame.h, 900);
    EXPECT_EQ(screens[0].visibleFrame.y, 25);
    EXPECT_EQ(screens[0].visibleFrame.h, 875);
    EXPECT_EQ(system.mainDisplayBounds().w, 1440);

    system.addFileDialogAnswer(true, {"/tmp/a.cpf"});
    std::vector<std::pair<bool, std::vector<std::string>>> answers;
    auto done = [&](CFileDialogAnswer answer) { answers.emplace_back(answer.accepted, std::move(answer.paths)); };
    CFileChooserRequest request;
    request.title = "Open";
    system.runFileDialog(request, done);
    system.runFileDialog(request, done);
    EXPECT_TRUE(answers.empty()); // never inside the call
    loop.runPending();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[0].first);
    EXPECT_EQ(answers[0].second, std::vector<std::string>{"/tmp/a.cpf"});
    EXPECT_FALSE(answers[1].first); // no canned answer left: cancelled
    EXPECT_EQ(system.fileDialogs().size(), 2u);

    EXPECT_FALSE(system.isTerminated());
    system.terminate();
    EXPECT_TRUE(system.isTerminated());
}

TEST(CHeadlessWindowSystem, Installation)
{
    CHeadlessWindowSystem system;
    CWindowSystem* previous = CWindowSystem::install(&system);
    EXPECT_EQ(&CWindowSystem::get(), &system);
    EXPECT_EQ(CWindowSystem::install(previous), &system);
    EXPECT_NE(&CWindowSystem::get(), &system);
}

} // namespace
} // namespace zel
