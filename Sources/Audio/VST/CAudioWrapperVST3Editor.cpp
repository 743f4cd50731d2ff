#include "Audio/VST/CAudioWrapperVST3Editor.h"

#include <cmath>
#include <cstring>

#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CHostRunLoop.h"
#include "Core/CApplication.h"
#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CSystem.h"
#include "Core/RoundSaturated.h"
#include "Platform/CMainLoop.h"
#include "Platform/CWindowSystem.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace zel {

using namespace Steinberg;

namespace {

// The main window's renderer in the editor's tree.
const char* const kRendererName = "ui.main-window.window-renderer";

ViewRect rectAt(int32_t width, int32_t height) { return ViewRect(0, 0, width, height); }

// A host rectangle the editor takes: no side below 0 or beyond the limit.
bool usableRect(const ViewRect& r) {
  const int64_t w = int64_t(r.right) - r.left;
  const int64_t h = int64_t(r.bottom) - r.top;
  return w >= 0 && h >= 0 && w <= CAudioWrapperVST3Editor::kMaxHostSide && h <= CAudioWrapperVST3Editor::kMaxHostSide;
}

// A size in the editor's pixels as the host's, held to the host's limit.
int32_t hostSide(int32_t pixels, double scale) {
  const int32_t side = roundSaturated<int32_t>(pixels * scale);
  return side < 0 ? 0 : side > CAudioWrapperVST3Editor::kMaxHostSide ? CAudioWrapperVST3Editor::kMaxHostSide : side;
}

// Prints and drops an error of a step that does not stop attaching.
void printDropped(CError* error) {
  if (!error) return;
  printError(error);
  delete error;
}

} // namespace

CAudioWrapperVST3Editor::CAudioWrapperVST3Editor(CAudioWrapperVST3* face)
    : EditorView(face), m_instanceRoot(face->getInstanceRoot()) {
  int32_t width = 0, height = 0;
  face->getEditorSize(width, height);
  rect = rectAt(width, height);
}

CAudioWrapperVST3Editor::~CAudioWrapperVST3Editor() { closeUI(); }

CAudioWrapperVST3* CAudioWrapperVST3Editor::face() const { return static_cast<CAudioWrapperVST3*>(controller); }

tresult PLUGIN_API CAudioWrapperVST3Editor::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(iid, IPlugViewContentScaleSupport::iid)) {
    addRef();
    *obj = static_cast<IPlugViewContentScaleSupport*>(this);
    return kResultOk;
  }
  if (FUnknownPrivate::iidEqual(iid, IPlugView::iid)) {
    addRef();
    *obj = static_cast<IPlugView*>(this);
    return kResultOk;
  }
  return EditorView::queryInterface(iid, obj);
}

tresult PLUGIN_API CAudioWrapperVST3Editor::isPlatformTypeSupported(FIDString type) {
  return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::attached(void* parent, FIDString type) {
  if (m_uiRoot) return kResultFalse;
  if (isPlatformTypeSupported(type) != kResultTrue || !parent) return kResultFalse;
  // The tree runs on the host's GUI thread, from its run loop: without one
  // nothing would ever draw or answer.
  Linux::IRunLoop* runLoop = nullptr;
  FUnknownPtr<Linux::IRunLoop> frameLoop(plugFrame);
  IPtr<Linux::IRunLoop> contextLoop = face()->hostRunLoop();
  runLoop = frameLoop ? frameLoop.getInterface() : contextLoop.get();
  CAudioWrapperVST3::CHostCall call(face(), true);
  // What the editor's work leaves owed to the host goes out after each tick.
  if (!CHostRunLoop::get().addEditor(this, runLoop, [face = face()] { face->sendOwedCallsAfterTick(); })) {
    printDropped(ZEL_ERROR(nullptr, g_emptyString,
                           runLoop ? "@zelstr_CAudioWrapperVST3Editor_attached_TimerRefused The host's run loop "
                                     "refused the editor's timer; the editor stays closed."
                                   : "@zelstr_CAudioWrapperVST3Editor_attached_NoRunLoop The host offers no run "
                                     "loop; the editor stays closed."));
    return kResultFalse;
  }
  const tresult result = EditorView::attached(parent, type);
  if (result != kResultOk) {
    CHostRunLoop::get().removeEditor(this);
    return result;
  }
  CObject* root = nullptr;
  if (CError* e = CApplication::initRootObject(&root, g_emptyString)) {
    showAppErrorMessage(&e);
    CHostRunLoop::get().removeEditor(this);
    return kResultFalse;
  }
  m_uiRoot = root;
  printDropped(m_uiRoot->setAttrInt(CString("IsVST3"), 1, 1));
  printDropped(m_uiRoot->setAttrPointer(CString("BaseConnectorRootPtr"), &m_instanceRoot, 1));
  printDropped(m_uiRoot->setAttrPointer(CString("ParentWindow"), parent, 1));
  // No user-interface scale from the host: the windows read the stored
  // "ui-scale", which the scale selector changes; the host's content scale
  // is their backing scale.
  printDropped(m_uiRoot->setAttrDouble(CString("VisualScale"), 0.0, 1));
  printDropped(m_uiRoot->setAttrString(CString("plugin-tech"), CString("VST3 PlugIn Technology by Steinberg"), 1));
  if (CError* e = m_uiRoot->loadXMLData(CString("UserInterface.xml"), 0)) {
    showAppErrorMessage(&e);
    closeUI();
    return kResultFalse;
  }
  auto* renderer = dynamic_cast<CWindowRenderer*>(m_uiRoot->findObject(CString(kRendererName)));
  if (!renderer || !renderer->nativeWindow) {
    // The window system refused the window (no display, say); it said why.
    if (renderer)
      printDropped(ZEL_ERROR(nullptr, g_emptyString,
                             "@zelstr_CAudioWrapperVST3Editor_attached_NoWindow The editor's window could not be "
                             "opened in the host's window; the editor stays closed."));
    closeUI();
    return kResultFalse;
  }
  CHostRunLoop::get().watchWindowSystem();
  m_handle = std::make_shared<SHandle>(SHandle{this});
  if (m_contentScale != 1.0) applyBackingScale();
  face()->editorOpened(this);
  // The opening's round trips read the window's first expose along, where
  // the host's poll does not see it: the frame it made ready is put now,
  // not at the first tick.
  CWindowSystem::get().dispatchPending();
  return kResultOk;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::removed() {
  CAudioWrapperVST3::CHostCall call(face(), true);
  closeUI();
  return EditorView::removed();
}

void CAudioWrapperVST3Editor::closeUI() {
  // The instance forgets the view first: no resize is queued from now on.
  if (m_handle) {
    face()->editorClosed(this);
    m_handle->editor = nullptr;
    m_handle.reset();
  }
  if (CObject* root = m_uiRoot) {
    m_uiRoot = nullptr;
    root->release();
  }
  CHostRunLoop::get().removeEditor(this);
}

CWindowRenderer* CAudioWrapperVST3Editor::getWindowRenderer() const {
  // Looked up each time: the tree frees the window's objects when its window
  // ends from outside.
  auto* renderer =
      m_uiRoot ? dynamic_cast<CWindowRenderer*>(m_uiRoot->findObject(CString(kRendererName))) : nullptr;
  return renderer && renderer->isOpen && renderer->nativeWindow ? renderer : nullptr;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::onWheel(float distance) {
  CAudioWrapperVST3::CHostCall call(face(), true);
  if (!m_uiRoot) return kResultOk;
  CWindowRenderer* renderer = getWindowRenderer();
  if (!renderer) return kResultFalse;
  renderer->onHostMouseWheel(distance < 0);
  return kResultOk;
}

ViewRect CAudioWrapperVST3Editor::hostSize() const {
  int32_t width = 0, height = 0;
  face()->getEditorSize(width, height);
  return rectAt(hostSide(width, m_contentScale), hostSide(height, m_contentScale));
}

tresult PLUGIN_API CAudioWrapperVST3Editor::getSize(ViewRect* size) {
  if (!size) return kInvalidArgument;
  const ViewRect s = hostSize();
  *size = ViewRect(rect.left, rect.top, rect.left + s.getWidth(), rect.top + s.getHeight());
  return kResultTrue;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::onSize(ViewRect* newSize) {
  CAudioWrapperVST3::CHostCall call(face(), true);
  if (!newSize) return kInvalidArgument;
  if (!usableRect(*newSize)) return kResultFalse;
  if (m_uiRoot && !getWindowRenderer()) return kResultFalse;
  face()->setWindowSizeFromHost(roundSaturated<int32_t>(newSize->getWidth() / m_contentScale),
                                roundSaturated<int32_t>(newSize->getHeight() / m_contentScale));
  EditorView::onSize(newSize);
  return kResultOk;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::canResize() {
  return face()->usesWindowResizing() ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::checkSizeConstraint(ViewRect* r) {
  CAudioWrapperVST3::CHostCall call(face(), true);
  if (!r) return kInvalidArgument;
  if (!usableRect(*r)) return kResultFalse;
  int32_t minWidth = 0, minHeight = 0;
  if (!face()->getMinWindowSize(minWidth, minHeight)) return kResultFalse;
  minWidth = hostSide(minWidth, m_contentScale);
  minHeight = hostSide(minHeight, m_contentScale);
  if (r->getWidth() < minWidth) r->right = r->left + minWidth;
  if (r->getHeight() < minHeight) r->bottom = r->top + minHeight;
  return kResultOk;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::setContentScaleFactor(ScaleFactor factor) {
  CAudioWrapperVST3::CHostCall call(face(), true);
  if (!std::isfinite(factor) || factor < kMinContentScale || factor > kMaxContentScale) return kResultFalse;
  if (m_uiRoot && !getWindowRenderer()) return kResultFalse;
  if (double(factor) == m_contentScale) return kResultOk;
  m_contentScale = factor;
  if (!m_uiRoot) return kResultOk;
  applyBackingScale();
  queueHostResize();
  return kResultOk;
}

void CAudioWrapperVST3Editor::applyBackingScale() {
  auto* shared = dynamic_cast<CWindowSharedData*>(m_uiRoot->findObject(CString("ui.window-shared-data")));
  if (!shared) return;
  // Copied: a window may close while it takes the new scale.
  const std::vector<CString> names = shared->getWindowList();
  for (const CString& name : names) {
    auto* window = dynamic_cast<CWindowRenderer*>(m_uiRoot->findObject(name));
    if (window && window->nativeWindow && window->nativeWindow->backingScale() != m_contentScale)
      window->nativeWindow->setBackingScale(m_contentScale);
  }
}

void CAudioWrapperVST3Editor::queueHostResize() {
  if (!m_handle || m_resizeOwed.exchange(true)) return;
  CMainLoop::get().post([handle = m_handle] {
    if (CAudioWrapperVST3Editor* editor = handle->editor) {
      editor->m_resizeOwed.store(false);
      editor->sendHostResize();
    }
  });
}

void CAudioWrapperVST3Editor::sendHostResize() {
  if (!plugFrame || !m_uiRoot) return;
  ViewRect size = hostSize();
  if (size.getWidth() == rect.getWidth() && size.getHeight() == rect.getHeight()) return;
  // Keep a reference: the host may drop the view from inside resizeView.
  IPtr<CAudioWrapperVST3Editor> self(this);
  plugFrame->resizeView(this, &size);
}

} // namespace zel
