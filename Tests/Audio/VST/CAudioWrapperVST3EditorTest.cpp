// The VST3 editor view, headless, with a recording host frame and a run
// loop the test ticks: the view's names and platform types, its life cycle,
// sizes scaled by the host's content scale, resizes sent from the run loop
// and never inside a host call, no editor without a run loop, and the
// editor's parameter-interface clients gone after every removed.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Audio/VST/CHostRunLoop.h"
#include "Core/CObject.h"
#include "Other/CAudioInterfaceClient.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "OtherCreatorTable.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "Support/AudioDataSet.h"
#include "Support/ConsoleCapture.h"
#include "Support/DataSetLoad.h"
#include "Support/FakeHostView.h"
#include "Support/ManualMainLoop.h"
#include "Support/NoticeCapture.h"
#include "Support/ObjectTree.h"
#include "Support/RecordingHandler.h"
#include "Support/WrapperDataSets.h"
#include "UI/CParamBridge.h"
#include "UI/CPluginControl.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CStdEventBridge.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UICreatorTable.h"

namespace zel {
namespace {

using namespace Steinberg;
using test::FakeRunLoop;
using test::RecordingFrame;

// The X11 window id the host hands the view.
void* const kParent = reinterpret_cast<void*>(uintptr_t(0x4a00007));

void writeSetting(CAppData& store, const char* name, const char* value) {
  ASSERT_EQ(test::takeMessage(store.writeString(CString(name), CString(value), nullptr)), "");
}

// One instance with the editor's creators, a manual main loop and the
// headless window system; the frame offers the run loop unless told not to.
// The product's instance opens the product's editor; a test data set's
// instance (other sizes and minimums) has no editor resources: sizes only.
struct SRig {
  SRig() {
    registerEditorCreators();
    product = std::make_unique<test::ProductSharedData>();
    product->folders().global();
    start();
  }
  SRig(const char* options, const char* uiScale, std::string windowSize) {
    registerEditorCreators();
    desc.options = options;
    desc.windowSize = std::move(windowSize);
    shared = std::make_unique<test::WrapperShared>(desc);
    if (uiScale) writeSetting(shared->folders().local(), "ui-scale", uiScale);
    start();
  }
  static void registerEditorCreators() {
    test::registerOnce(g_otherCreatorTable);
    test::registerOnce(g_uiEventBridgeCreatorTable);
    test::registerOnce(g_uiCreatorTable);
    test::ensureResourceMap();
  }
  void start() {
    face = static_cast<CAudioWrapperVST3*>(
        static_cast<Vst::IAudioProcessor*>(CAudioWrapperVST3::createInstance(nullptr)));
    EXPECT_EQ(face->initialize(nullptr), kResultOk);
  }
  ~SRig() {
    face->terminate();
    face->release();
    CWindowSystem::install(previous);
  }

  // A view of the name, held.
  IPtr<IPlugView> view(const char* name = "editor") { return owned(face->createView(name)); }
  CAudioWrapperVST3Editor* editor(IPlugView* v) { return static_cast<CAudioWrapperVST3Editor*>(v); }
  // The host's steps before attached.
  IPtr<IPlugView> openable(bool withRunLoop = true) {
    IPtr<IPlugView> v = view();
    frame = owned(new RecordingFrame(withRunLoop ? runLoop.get() : nullptr));
    v->setFrame(frame);
    return v;
  }
  // An in-process client connector in the open editor's tree, as the
  // editor's data makes one: it finds the audio side through
  // "BaseConnectorRootPtr".
  void connectClient(CAudioWrapperVST3Editor* editor) {
    CObject* ui = editor->getUIRoot()->findObject(CString("ui"));
    ASSERT_NE(ui, nullptr);
    CAttrMap map;
    map.findOrInsert("timer-tag")->value.setFromText("core:timer");
    map.findOrInsert("base-connector")->value.setFromText("plugin.interface-base-connector");
    map.findOrInsert("fps")->value.setFromText("40");
    CObject* connector = nullptr;
    ASSERT_EQ(test::takeAllLines(ui->createChild(&connector, CString("other:param-interface-client-connector-uni"),
                                                 CString("test-client-connector"), false, nullptr, &map)),
              "");
  }
  int32_t clientCount() {
    auto* base = dynamic_cast<CParamInterfaceBaseConnectorUni*>(
        face->getInstanceRoot()->findObject(CString("plugin.interface-base-connector")));
    EXPECT_NE(base, nullptr);
    return base ? base->getClientCount() : -1;
  }

  test::ManualMainLoop loop;
  CHeadlessWindowSystem windows;
  CWindowSystem* previous = CWindowSystem::install(&windows);
  test::WrapperDataDesc desc;
  std::unique_ptr<test::ProductSharedData> product;
  std::unique_ptr<test::WrapperShared> shared;
  CAudioWrapperVST3* face = nullptr;
  IPtr<FakeRunLoop> runLoop = owned(new FakeRunLoop());
  IPtr<RecordingFrame> frame;
};

std::string sizeText(const ViewRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.getWidth()) + "x" +
         std::to_string(r.getHeight());
}

TEST(CAudioWrapperVST3Editor, NamesAndPlatformTypes) {
  SRig rig;
  EXPECT_TRUE(rig.view("editor"));
  for (const char* name : {"Editor", "EDITOR", "editoR", "editor ", "", "view"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(rig.view(name));
  }
  EXPECT_FALSE(rig.view(nullptr));

  IPtr<IPlugView> v = rig.openable();
  EXPECT_EQ(v->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  for (FIDString type : {kPlatformTypeNSView, kPlatformTypeHWND, kPlatformTypeUIView, "x11embedwindowid",
                         "X11EmbedWindowID ", ""}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(v->isPlatformTypeSupported(type), kResultFalse);
    EXPECT_EQ(v->attached(kParent, type), kResultFalse);
  }
  EXPECT_EQ(v->isPlatformTypeSupported(nullptr), kResultFalse);
  EXPECT_EQ(v->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultFalse) << "no parent window";
  EXPECT_FALSE(rig.editor(v)->isOpen());
  EXPECT_TRUE(rig.windows.windows().empty());

  EXPECT_STREQ(rig.editor(v)->isA(), "CPluginView");
  // The view answers its own faces.
  FUnknownPtr<IPlugViewContentScaleSupport> scale(v);
  EXPECT_TRUE(scale);
  FUnknownPtr<IPlugView> again(scale);
  EXPECT_EQ(again.getInterface(), v.get());
}

// The life cycle as hosts drive it: the wheel before anything, a second
// attached, attached / removed / attached, each attach a fresh tree in the
// host's window.
TEST(CAudioWrapperVST3Editor, LifeCycle) {
  SRig rig;
  IPtr<IPlugView> v = rig.openable();
  CAudioWrapperVST3Editor* editor = rig.editor(v);
  EXPECT_EQ(v->onWheel(1.0f), kResultOk) << "before attached";

  struct SStep {
    const char* what;
    enum { kAttach, kRemove, kWheel } call;
    tresult result;
    bool open;
    size_t windows;
  } const steps[] = {
      {"attached", SStep::kAttach, kResultOk, true, 1},
      {"a second attached", SStep::kAttach, kResultFalse, true, 1},
      {"the wheel", SStep::kWheel, kResultOk, true, 1},
      {"removed", SStep::kRemove, kResultOk, false, 0},
      {"the wheel when closed", SStep::kWheel, kResultOk, false, 0},
      {"attached again", SStep::kAttach, kResultOk, true, 1},
      {"removed again", SStep::kRemove, kResultOk, false, 0},
  };
  CObject* firstRoot = nullptr;
  for (const SStep& s : steps) {
    SCOPED_TRACE(s.what);
    CObject* before = editor->getUIRoot();
    tresult result = kResultFalse;
    switch (s.call) {
    case SStep::kAttach: result = v->attached(kParent, kPlatformTypeX11EmbedWindowID); break;
    case SStep::kRemove: result = v->removed(); break;
    case SStep::kWheel: result = v->onWheel(-1.0f); break;
    }
    EXPECT_EQ(result, s.result);
    EXPECT_EQ(editor->isOpen(), s.open);
    EXPECT_EQ(rig.windows.windows().size(), s.windows);
    EXPECT_EQ(CHostRunLoop::get().editorCount(), s.open ? 1u : 0u);
    EXPECT_EQ(rig.runLoop->timerCount(), s.open ? 1u : 0u);
    if (s.call == SStep::kAttach && s.result == kResultFalse) {
      EXPECT_EQ(editor->getUIRoot(), before);
    }
    if (!s.open) continue;
    CObject* root = editor->getUIRoot();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(editor->getWindowRenderer(), nullptr);
    EXPECT_TRUE(editor->getWindowRenderer()->isOpen);
    EXPECT_EQ(editor->getWindowRenderer()->hostView, uint64_t(uintptr_t(kParent)));
    EXPECT_EQ(rig.windows.windows()[0]->kind(), CWindowKind::embedded);
    EXPECT_EQ(root->getAttrInt("IsVST3"), 1);
    EXPECT_EQ(root->getAttrDouble("VisualScale"), 0.0) << "the windows read the stored ui-scale";
    EXPECT_EQ(test::text(root->getAttrString("plugin-tech")), "VST3 PlugIn Technology by Steinberg");
    if (s.call == SStep::kAttach && s.result == kResultOk) {
      if (firstRoot) {
        EXPECT_EQ(editor->getWindowRenderer()->paintCount, 0u) << "a fresh tree";
      }
      firstRoot = root;
    }
  }
  EXPECT_EQ(rig.runLoop->lastInterval, CHostRunLoop::kTickMs);
}

// The window ends before removed (another X client destroyed the host's
// window, or the display went): the tree closes it, and the host's later
// calls that act on it answer kResultFalse without touching what it freed;
// removed and a new attached open the editor again.
TEST(CAudioWrapperVST3Editor, WindowEndedFromOutside) {
  SRig rig;
  IPtr<IPlugView> v = rig.openable();
  FUnknownPtr<IPlugViewContentScaleSupport> scale(v);
  ASSERT_TRUE(scale);
  ASSERT_EQ(v->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  ASSERT_EQ(rig.windows.windows().size(), 1u);
  CRawInput gone;
  gone.kind = CRawInputKind::closeRequest;
  rig.windows.windows()[0]->inject(gone);
  for (int i = 0; i < 5; ++i) {
    rig.runLoop->tick();
    rig.loop.runPending();
  }
  ASSERT_TRUE(rig.windows.windows().empty()) << "the tree closed its window";
  EXPECT_EQ(rig.editor(v)->getWindowRenderer(), nullptr);
  ViewRect r(0, 0, 620, 168);
  EXPECT_EQ(v->onWheel(1.0f), kResultFalse);
  EXPECT_EQ(v->onSize(&r), kResultFalse);
  EXPECT_EQ(scale->setContentScaleFactor(2.0f), kResultFalse);
  EXPECT_EQ(rig.editor(v)->getContentScale(), 1.0);
  EXPECT_EQ(v->getSize(&r), kResultTrue);
  EXPECT_EQ(r.getWidth(), 620);
  EXPECT_EQ(v->removed(), kResultOk);
  ASSERT_EQ(v->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_NE(rig.editor(v)->getWindowRenderer(), nullptr);
  EXPECT_EQ(v->onWheel(1.0f), kResultOk);
  EXPECT_EQ(v->removed(), kResultOk);
}

// Sizes: the instance's size times the content scale; a minimum widens the
// host's rectangle; the host's rectangles are bounded both ways.
TEST(CAudioWrapperVST3Editor, SizesAndConstraints) {
  struct SCase {
    const char* what;
    const char* options;
    const char* uiScale;
    std::string windowSize;
    float contentScale;
    ViewRect size;                 // getSize
    ViewRect in;                   // checkSizeConstraint
    tresult constraint;
    ViewRect out;
  } const cases[] = {
      {"the product's size", "", nullptr, "620,168", 1, {0, 0, 620, 168}, {0, 0, 400, 250}, kResultFalse,
       {0, 0, 400, 250}},
      {"a minimum at ui-scale 1.5", R"(min-window-width="300" min-window-height="200")", "1.5", "620,168", 1,
       {0, 0, 930, 300}, {0, 0, 400, 250}, kResultOk, {0, 0, 450, 300}},
      {"a rectangle above the minimum stays", R"(min-window-width="300" min-window-height="200")", "1.5", "620,168",
       1, {0, 0, 930, 300}, {10, 20, 510, 420}, kResultOk, {10, 20, 510, 420}},
      {"a minimum below 1 is none", R"(min-window-width="0" min-window-height="200")", "1.5", "620,168", 1,
       {0, 0, 930, 252}, {0, 0, 400, 250}, kResultFalse, {0, 0, 400, 250}},
      {"content scale 2 doubles", R"(min-window-width="300" min-window-height="200")", nullptr, "620,168", 2,
       {0, 0, 1240, 400}, {0, 0, 400, 250}, kResultOk, {0, 0, 600, 400}},
      {"a negative rectangle is refused", R"(min-window-width="300" min-window-height="200")", nullptr, "620,168", 1,
       {0, 0, 620, 200}, {100, 0, 50, 250}, kResultFalse, {100, 0, 50, 250}},
      {"beyond 16,384 a side is refused", R"(min-window-width="300" min-window-height="200")", nullptr, "620,168", 1,
       {0, 0, 620, 200}, {0, 0, 16385, 250}, kResultFalse, {0, 0, 16385, 250}},
      {"a size beyond the host's limit is held to it", "", "4", "8192,100", 4, {0, 0, 16384, 1600},
       {0, 0, 400, 250}, kResultFalse, {0, 0, 400, 250}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    SRig rig(c.options, c.uiScale, c.windowSize);
    IPtr<IPlugView> v = rig.openable();
    FUnknownPtr<IPlugViewContentScaleSupport> scale(v);
    ASSERT_EQ(scale->setContentScaleFactor(c.contentScale), kResultOk);
    ViewRect size;
    EXPECT_EQ(v->getSize(&size), kResultTrue);
    EXPECT_EQ(sizeText(size), sizeText(c.size));
    ViewRect r = c.in;
    EXPECT_EQ(v->checkSizeConstraint(&r), c.constraint);
    EXPECT_EQ(sizeText(r), sizeText(c.out));
    EXPECT_EQ(v->canResize(), kResultFalse) << "use-window-resizing is off";
  }
  SRig rig;
  IPtr<IPlugView> v = rig.openable();
  EXPECT_EQ(v->getSize(nullptr), kInvalidArgument);
  EXPECT_EQ(v->checkSizeConstraint(nullptr), kInvalidArgument);
  EXPECT_EQ(v->onSize(nullptr), kInvalidArgument);
  ViewRect negative(0, 0, -1, 100), huge(0, 0, 100, 20000), fine(0, 0, 700, 200);
  EXPECT_EQ(v->onSize(&negative), kResultFalse);
  EXPECT_EQ(v->onSize(&huge), kResultFalse);
  EXPECT_EQ(v->onSize(&fine), kResultOk);
}

TEST(CAudioWrapperVST3Editor, ContentScaleRange) {
  SRig rig;
  IPtr<IPlugView> v = rig.openable();
  FUnknownPtr<IPlugViewContentScaleSupport> scale(v);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (float f : {0.49f, 4.01f, 0.0f, -1.0f, nan, inf, -inf}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(scale->setContentScaleFactor(f), kResultFalse);
    EXPECT_EQ(rig.editor(v)->getContentScale(), 1.0);
  }
  for (float f : {0.5f, 4.0f, 1.25f}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(scale->setContentScaleFactor(f), kResultOk);
    EXPECT_EQ(rig.editor(v)->getContentScale(), double(f));
  }
}

// Scale 2 while open: the window's backing scale at once, the host asked
// for twice the size from its run loop, never from inside the host's call.
TEST(CAudioWrapperVST3Editor, ContentScaleResizesThroughTheRunLoop) {
  SRig rig;
  IPtr<IPlugView> v = rig.openable();
  ASSERT_EQ(v->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  ASSERT_EQ(rig.windows.windows().size(), 1u);
  CHeadlessWindow* window = rig.windows.windows()[0];
  EXPECT_EQ(window->backingScale(), 1.0);

  FUnknownPtr<IPlugViewContentScaleSupport> scale(v);
  rig.frame->inHostCall = true;
  EXPECT_EQ(scale->setContentScaleFactor(2.0f), kResultOk);
  rig.frame->inHostCall = false;
  EXPECT_TRUE(rig.frame->resizes.empty()) << "not from inside the host's call";
  EXPECT_EQ(window->backingScale(), 2.0);
  EXPECT_EQ(rig.editor(v)->getWindowRenderer()->getRootView()->viewArea->scale->pixelRatio, 2.0);
  EXPECT_EQ(window->contentRectOnScreen().w, 620.0) << "points stay";
  EXPECT_EQ(window->contentRectOnScreen().h, 168.0);

  EXPECT_EQ(rig.runLoop->tick(), 1);
  ASSERT_EQ(rig.frame->resizes.size(), 1u);
  EXPECT_EQ(sizeText(rig.frame->resizes[0]), "0,0 1240x336");
  EXPECT_EQ(rig.frame->resizesInHostCall, 0);
  ViewRect size;
  v->getSize(&size);
  EXPECT_EQ(sizeText(size), "0,0 1240x336");

  // The same scale again asks for nothing; the instance's own request goes
  // the same way, and only while the view is open.
  EXPECT_EQ(scale->setContentScaleFactor(2.0f), kResultOk);
  EXPECT_TRUE(rig.face->requestHostResize());
  rig.runLoop->tick();
  EXPECT_EQ(rig.frame->resizes.size(), 1u) << "the host has that size already";
  EXPECT_EQ(scale->setContentScaleFactor(1.0f), kResultOk);
  EXPECT_TRUE(rig.face->requestHostResize());
  EXPECT_EQ(v->removed(), kResultOk);
  rig.runLoop->tick();
  EXPECT_EQ(rig.frame->resizes.size(), 1u) << "closed before the run loop came round";
  EXPECT_FALSE(rig.face->requestHostResize());

  // A scale set before attached is the new window's.
  EXPECT_EQ(scale->setContentScaleFactor(1.5f), kResultOk);
  ASSERT_EQ(v->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  ASSERT_EQ(rig.windows.windows().size(), 1u);
  EXPECT_EQ(rig.windows.windows()[0]->backingScale(), 1.5);
  EXPECT_EQ(v->removed(), kResultOk);
}

// A scale chosen in the open editor: its window rescales at once, and the
// instance, which follows the stored scale, asks the host for the new size
// from the run loop; getSize answers that size. A choice that changes no
// size asks nothing.
TEST(CAudioWrapperVST3Editor, AScaleChoiceResizesTheHostView) {
  SRig rig;
  IPtr<IPlugView> v = rig.openable();
  ASSERT_EQ(v->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  CObject* ui = rig.editor(v)->getUIRoot()->findObject(CString("ui"));
  ASSERT_NE(ui, nullptr);
  const std::vector<uint8_t> stores = test::compileText(R"(<data-set><core:object name="local-data">
  <core:shared-attribute name="ui-scale" storage-type="local" data-name="ui-scale" attribute="scale" def-value="1.0"/>
  <core:shared-attribute name="ui-scale2" storage-type="local" data-name="ui-scale2" attribute="scale2" def-value="1.0"/>
</core:object></data-set>)");
  ASSERT_EQ(test::takeAllLines(test::loadBytes(ui, stores, true, 0)), "");
  const std::vector<uint8_t> control = test::compileText(R"(<data-set><ui:selector-scale name="scale-selector"
    shared-attribute="ui.local-data.ui-scale" shared-attribute2="ui.local-data.ui-scale2"/></data-set>)");
  CObject* mainWindow = rig.editor(v)->getUIRoot()->findObject(CString("ui.main-window"));
  ASSERT_NE(mainWindow, nullptr);
  ASSERT_EQ(test::takeAllLines(test::loadBytes(mainWindow, control, true, 0)), "");
  CObject* selector = mainWindow->findObject(CString(".scale-selector"));
  ASSERT_NE(selector, nullptr);
  auto choose = [&](const char* text) {
    CAttrMap args;
    args.findOrInsert(CString("text"))->value.setFromText(text);
    // The user's choice arrives in a run-loop tick, never in a host call.
    rig.frame->inHostCall = true;
    EXPECT_EQ(test::takeAllLines(selector->runEvent(CString("select-scale"), args)), "");
    rig.frame->inHostCall = false;
    rig.runLoop->tick();
  };
  CHeadlessWindow* window = rig.windows.windows()[0];

  choose("150%;1.5");
  EXPECT_EQ(window->contentRectOnScreen().w, 930.0) << "the window rescaled";
  EXPECT_EQ(window->contentRectOnScreen().h, 252.0);
  ASSERT_EQ(rig.frame->resizes.size(), 1u);
  EXPECT_EQ(sizeText(rig.frame->resizes[0]), "0,0 930x252");
  EXPECT_EQ(rig.frame->resizesInHostCall, 0);
  ViewRect size;
  EXPECT_EQ(v->getSize(&size), kResultTrue);
  EXPECT_EQ(sizeText(size), "0,0 930x252");

  choose("x;1.5");
  choose("x;9");
  EXPECT_EQ(rig.frame->resizes.size(), 1u) << "the same scale, then a refused one";

  // The host's content scale multiplies the chosen one.
  FUnknownPtr<IPlugViewContentScaleSupport> scale(v);
  ASSERT_EQ(scale->setContentScaleFactor(2.0f), kResultOk);
  rig.runLoop->tick();
  choose("80%;0.8");
  ASSERT_EQ(rig.frame->resizes.size(), 3u);
  EXPECT_EQ(sizeText(rig.frame->resizes[2]), "0,0 992x268");
  EXPECT_EQ(v->getSize(&size), kResultTrue);
  EXPECT_EQ(sizeText(size), "0,0 992x268");
  EXPECT_EQ(v->removed(), kResultOk);
}

TEST(CAudioWrapperVST3Editor, NoRunLoopNoEditor) {
  SRig rig;
  test::ConsoleCapture console;
  IPtr<IPlugView> v = rig.openable(false);
  EXPECT_EQ(v->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultFalse);
  EXPECT_FALSE(rig.editor(v)->isOpen());
  EXPECT_TRUE(rig.windows.windows().empty());
  EXPECT_EQ(CHostRunLoop::get().editorCount(), 0u);
  bool logged = false;
  for (const std::string& line : console.lines()) logged |= line.find("no run loop") != std::string::npos;
  EXPECT_TRUE(logged);

  // A run loop that refuses the timer is none either.
  IPtr<IPlugView> refused = rig.openable();
  rig.runLoop->refuseTimers(true);
  EXPECT_EQ(refused->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultFalse);
  EXPECT_FALSE(rig.editor(refused)->isOpen());
  rig.runLoop->refuseTimers(false);
  EXPECT_EQ(refused->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(refused->removed(), kResultOk);
}

// Hosts open and close editors again and again: every close takes the
// editor's clients off the audio side and its window and timer away.
TEST(CAudioWrapperVST3Editor, AttachRemoveCycles) {
  SRig rig;
  IPtr<IPlugView> v = rig.openable();
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(v->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
    const int32_t fromData = rig.clientCount();
    rig.connectClient(rig.editor(v));
    EXPECT_EQ(rig.clientCount(), fromData + 1);
    rig.runLoop->tick();
    ASSERT_EQ(v->removed(), kResultOk);
    EXPECT_EQ(rig.clientCount(), 0);
    EXPECT_TRUE(rig.windows.windows().empty());
    EXPECT_EQ(rig.runLoop->timerCount(), 0u);
  }
  EXPECT_EQ(rig.runLoop->unregisteredInOwnTick, 0);
  // Released while open: the tree goes with the view.
  IPtr<IPlugView> open = rig.openable();
  ASSERT_EQ(open->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  rig.connectClient(rig.editor(open));
  EXPECT_GT(rig.clientCount(), 0);
  open = nullptr;
  EXPECT_TRUE(rig.windows.windows().empty());
  EXPECT_EQ(rig.clientCount(), 0);
  EXPECT_EQ(CHostRunLoop::get().editorCount(), 0u);
}

// The editor's data joins the instance: after one frame every bridge of the
// controls has its parameter's description, and the group selector follows
// the instance's group selection.
TEST(CAudioWrapperVST3Editor, BridgesFindTheirParameters) {
  using namespace std::chrono_literals;
  SRig rig;
  IPtr<IPlugView> v = rig.openable();
  ASSERT_EQ(v->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  rig.loop.advance(50ms);
  rig.runLoop->tick();
  CObject* ui = rig.editor(v)->getUIRoot();
  for (const char* name : {"bypass-bridge", "preset-name-bridge", "ab-state-bridge", "xo-freq-bridge",
                           "xover-type-bridge", "mix-gain-bridge", "lf-gain-bridge", "lfe-gain-bridge",
                           "lfe-chn-index-bridge", "lfe-highs-mute-bridge", "def-chn-mode-bridge", "chn-mode-bridge",
                           "groupsel-bridge", "uicolor-palette-bridge", "uicolor-modename-bridge"}) {
    SCOPED_TRACE(name);
    auto* bridge = dynamic_cast<CParamBridge*>(ui->findObject(CString((std::string("ui.") + name).c_str())));
    ASSERT_NE(bridge, nullptr);
    EXPECT_NE(bridge->getInfo(), nullptr);
  }
  auto* selector = dynamic_cast<CParamGroupSelector*>(ui->findObject(CString("ui.groupsel")));
  ASSERT_NE(selector, nullptr);
  EXPECT_TRUE(selector->isUIParamActive());
  EXPECT_EQ(selector->getSelectedGroup(), 0);
  EXPECT_EQ(v->removed(), kResultOk);
}

// A write of the editor in a run-loop tick reaches the host as one gesture,
// beginEdit, performEdit, endEdit, at the end of that tick: never inside a
// host call, and before the host's next one.
TEST(CAudioWrapperVST3Editor, EditsReachTheHostFromTheRunLoop) {
  using namespace std::chrono_literals;
  SRig rig;
  test::CRecordingHandler handler;
  bool inHostCall = false;
  int32_t inside = 0;
  handler.onCall = [&] { inside += inHostCall ? 1 : 0; };
  ASSERT_EQ(rig.face->setComponentHandler(&handler), kResultTrue);
  IPtr<IPlugView> v = rig.openable();
  inHostCall = true;
  ASSERT_EQ(v->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  inHostCall = false;
  rig.loop.advance(50ms);
  rig.runLoop->tick();
  handler.calls.clear();
  auto* bridge = dynamic_cast<CParamBridge*>(rig.editor(v)->getUIRoot()->findObject(CString("ui.bypass-bridge")));
  ASSERT_NE(bridge, nullptr);
  ASSERT_NE(bridge->getInfo(), nullptr);
  CMainLoop::get().post([bridge] {
    bridge->openUndoRecord(0, false, -1, nullptr, false);
    const double on[4] = {1.0};
    bridge->setNormalizedValues(0, 0, on);
    bridge->submitUndoRecord();
  });
  rig.runLoop->tick();
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 0", "perform 0 1.000000", "end 0"}));

  // A write made inside a host call waits for the end of the next tick.
  handler.calls.clear();
  inHostCall = true;
  ViewRect size = rig.editor(v)->hostSize();
  EXPECT_EQ(v->onSize(&size), kResultOk);
  bridge->openUndoRecord(0, false, -1, nullptr, false);
  const double off[4] = {0.0};
  bridge->setNormalizedValues(0, 0, off);
  bridge->submitUndoRecord();
  EXPECT_EQ(v->getSize(&size), kResultTrue);
  inHostCall = false;
  EXPECT_TRUE(handler.calls.empty());
  rig.runLoop->tick();
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 0", "perform 0 0.000000", "end 0"}));
  EXPECT_EQ(inside, 0);
  EXPECT_EQ(v->removed(), kResultOk);
  rig.face->setComponentHandler(nullptr);
}

// What the editor changes outside a gesture (undo, redo, A/B) is no edit
// to the host: each reaches it as one restartComponent(kParamValuesChanged)
// from the run loop (A/B also as a program list change), and the values it
// reads back follow.
TEST(CAudioWrapperVST3Editor, ChangesOutsideGesturesAskForOneRestart) {
  using namespace std::chrono_literals;
  SRig rig;
  test::CRecordingHandler handler;
  ASSERT_EQ(rig.face->setComponentHandler(&handler), kResultTrue);
  IPtr<IPlugView> v = rig.openable();
  ASSERT_EQ(v->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  auto frame = [&] {
    rig.loop.advance(50ms);
    rig.runLoop->tick();
  };
  frame();
  CObject* ui = rig.editor(v)->getUIRoot();
  // "XOFreq", host index 1: a parameter presets and A/B hold.
  auto* bridge = dynamic_cast<CParamBridge*>(ui->findObject(CString("ui.xo-freq-bridge")));
  auto* client = dynamic_cast<CAudioInterfaceClient*>(ui->findObject(CString("ui.interface-client")));
  auto* control = dynamic_cast<CPluginControl*>(ui->findObject(CString("ui.plugin-control")));
  ASSERT_NE(bridge, nullptr);
  ASSERT_NE(client, nullptr);
  ASSERT_NE(control, nullptr);
  const double before = rig.face->getParamNormalized(1);
  // A/B compares with the instance as it is now: the copy, then a gesture.
  CMainLoop::get().post([control] { dropError(control->runEvent(CString("on-copy"))); });
  frame();
  handler.calls.clear();
  CMainLoop::get().post([bridge] {
    bridge->openUndoRecord(0, false, -1, nullptr, false);
    const double to[4] = {0.25};
    bridge->setNormalizedValues(0, 0, to);
    bridge->submitUndoRecord();
  });
  frame();
  frame();
  const double after = rig.face->getParamNormalized(1);
  ASSERT_NE(after, before);
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 1", "perform 1 " + std::to_string(after), "end 1"}));
  const std::string restart = "restart " + std::to_string(Vst::kParamValuesChanged);
  const int32_t position = client->getUndoPosition();
  const struct {
    const char* what;
    std::function<void()> change;
    double value;
    std::vector<std::string> calls;
  } cases[] = {
      {"undo", [&] { client->sendSetUndoHistoryPos(position - 1); }, before, {restart}},
      {"redo", [&] { client->sendSetUndoHistoryPos(position); }, after, {restart}},
      {"A/B", [&] { dropError(control->runEvent(CString("on-ab"))); }, before, {"programs 999 -1", restart}},
      {"A/B back", [&] { dropError(control->runEvent(CString("on-ab"))); }, after, {"programs 999 -1", restart}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    handler.calls.clear();
    CMainLoop::get().post(c.change);
    frame();
    EXPECT_EQ(handler.calls, c.calls);
    EXPECT_EQ(rig.face->getParamNormalized(1), c.value);
  }
  // A session-bank pick switches the program: that is an edit of 999.
  handler.calls.clear();
  CMainLoop::get().post([client, control] { client->sendSetCurrentProgram(control->getListenerId(), 1); });
  frame();
  const double program = rig.face->getParamNormalized(999);
  EXPECT_GT(program, 0.0);
  ASSERT_GE(handler.calls.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(handler.calls.begin(), handler.calls.begin() + 4),
            (std::vector<std::string>{"begin 999", "perform 999 " + std::to_string(program), "end 999",
                                      "programs 999 -1"}));
  EXPECT_EQ(v->removed(), kResultOk);
  rig.face->setComponentHandler(nullptr);
}

// The instance asks for a resize from a worker (a window-size change made
// there) while the host's thread changes the scale and closes the view:
// the resize goes out from the host's run loop, on its thread, or not at
// all once the view is closed.
TEST(HostRunLoopThreads, ResizeAskedFromAWorker) {
  SRig rig;
  IPtr<IPlugView> v = rig.openable();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(v->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
    FUnknownPtr<IPlugViewContentScaleSupport> scale(v);
    std::thread worker([&] {
      for (int i = 0; i < 100; ++i) rig.face->requestHostResize();
    });
    EXPECT_EQ(scale->setContentScaleFactor(round == 0 ? 2.0f : 1.0f), kResultOk);
    if (round == 1) {
      EXPECT_EQ(v->removed(), kResultOk);
    }
    worker.join();
    rig.runLoop->tick();
    rig.loop.runPending();
    EXPECT_EQ(rig.frame->resizes.size(), 1u) << "once, and none after removed";
    if (round == 0) {
      EXPECT_EQ(v->removed(), kResultOk);
    }
  }
}

} // namespace
} // namespace zel
