#pragma once
// The plug-in view a host embeds in its window. It draws nothing itself:
// attached builds a fresh user-interface root, tells it where it runs (a
// VST3 host, where the audio side is, the host's X11 window), loads
// "UserInterface.xml" into it and keeps the main window's renderer, which
// opens the editor's window inside the host's one. removed releases the
// whole tree, the editor's parameter-interface clients with it.
//
// Sizes: the instance keeps the editor's size in points times the stored
// user-interface scale ("ui-scale"); the host sees that size times its
// content scale, which is also the backing scale of the editor's windows.
// Host rectangles with a side below 0 or above kMaxHostSide are refused,
// and sizes given to the host are held to it.
//
// The editor's window may end before removed: another X client destroys the
// host's window or ours, or the connection to the display is lost. The
// window tree then closes itself; the view notices on the host's next call
// (it keeps no pointer into the tree) and answers the calls that would act
// on the window with kResultFalse until removed; a new attached after
// removed opens a new editor.
//
// The editor's object tree runs on the host's GUI thread, from the host's
// run loop (CHostRunLoop); an attach without a run loop fails. The host is
// never called back from inside a call it makes: a resize the instance or
// a content-scale change asks for is sent from the run loop later.
//
// [main thread] Everything but queueHostResize.

#include <atomic>
#include <memory>

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace zel {

class CAudioWrapperVST3;
class CObject;
class CWindowRenderer;

class CAudioWrapperVST3Editor : public Steinberg::Vst::EditorView, public Steinberg::IPlugViewContentScaleSupport {
public:
  static constexpr double kMinContentScale = 0.5;
  static constexpr double kMaxContentScale = 4.0;
  static constexpr int32_t kMaxHostSide = 16384;

  // The view of face's instance at the instance's editor size; one
  // reference.
  explicit CAudioWrapperVST3Editor(CAudioWrapperVST3* face);

  // IPlugView. Only "X11EmbedWindowID" is taken.
  Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
  // parent: the host's X11 window id. kResultFalse when an editor is open
  // already, for another platform type, a null parent, without a run loop
  // (frame's, else the component handler's, else the instance's host
  // context's, else the factory's), or when the tree fails to build.
  Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API removed() override;
  Steinberg::tresult PLUGIN_API onWheel(float distance) override;
  Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
  Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
  Steinberg::tresult PLUGIN_API canResize() override;
  Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

  // IPlugViewContentScaleSupport: kResultOk for a factor in
  // [kMinContentScale, kMaxContentScale], else kResultFalse and nothing
  // changes.
  Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

  // [any thread] Asks the host, from its run loop, for the editor's size;
  // nothing once the view is closed. The caller keeps the view alive for
  // the call (the instance holds its lock).
  void queueHostResize();

  bool isOpen() const { return m_uiRoot != nullptr; }
  // The host's frame around the view; null before setFrame.
  Steinberg::IPtr<Steinberg::IPlugFrame> frame() const { return plugFrame; }
  CObject* getUIRoot() const { return m_uiRoot; }
  // The main window's renderer while its window is open; null before
  // attached, after removed and once the window ended.
  CWindowRenderer* getWindowRenderer() const;
  double getContentScale() const { return m_contentScale; }
  // The size the host is given: the editor's times the content scale.
  Steinberg::ViewRect hostSize() const;

  // The class id stays the SDK's "CPluginView".
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  REFCOUNT_METHODS(Steinberg::Vst::EditorView)

protected:
  ~CAudioWrapperVST3Editor() override;

private:
  // What the posts of an open view reach; cleared when it closes.
  struct SHandle {
    CAudioWrapperVST3Editor* editor;
  };

  CAudioWrapperVST3* face() const;
  // Releases the tree and leaves the run loop.
  void closeUI();
  // The content scale on every open window of the editor.
  void applyBackingScale();
  void sendHostResize();

  // The instance's root: "BaseConnectorRootPtr" is this field's address.
  CObject* m_instanceRoot;
  CObject* m_uiRoot = nullptr;
  double m_contentScale = 1.0;
  std::shared_ptr<SHandle> m_handle;
  std::atomic<bool> m_resizeOwed{false};
};

} // namespace zel
