#pragma once
// The product's window from "UserInterface.xml", headless with the product's
// shared data, opened at a UI scale and pixel ratio, the audio side's first
// answers taken and painted once; its views by path and rectangle, and the
// other windows the editor opens from it.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "Platform/CRawInput.h"
#include "Support/AudioDataSet.h"
#include "Support/ConsoleCapture.h"
#include "Support/HeadlessEditor.h"
#include "Support/WindowChecks.h"

namespace zel {
class CFramebufferSurface;
class CHeadlessWindow;
class CView;
class CWindowRenderer;
} // namespace zel

namespace zel::test {

class ProductWindow {
public:
  // channels: the instance's inputs and outputs (a 7.1 track by default).
  ProductWindow(double uiScale, double pixelRatio, int32_t channels = 8);

  [[nodiscard]] CError* paint();
  CFramebufferSurface& framebuffer();
  // Bridged calls and due timers run, the frame timer fires and the window
  // is laid out and painted whole, a few times over (errors expected none).
  void settle();
  // One raw input at a point of a window's content (the main window's when
  // target is null), the pointer there first.
  void input(CRawInputKind kind, double x, double y, CMouseButton button = CMouseButton::none, bool down = false,
             uint32_t held = 0, CWindowRenderer* target = nullptr);
  // The pointer moved to the middle of a view of the main window.
  void hover(const std::string& path);

  // A view below the main window by its path ("crossover.xo-freq").
  CView* view(const std::string& path);
  static Rect rectOf(CView* v);
  // Every view below the main window that is neither decorative nor
  // without area (the invisible parameter controllers), by path.
  std::map<std::string, CView*> namedViews() { return namedViewsBelow(main); }
  static std::map<std::string, CView*> namedViewsBelow(CView* root);

  ConsoleCapture console; // before anything loads
  ProductSharedData shared;
  HeadlessEditor editor;
  CWindowRenderer* window = nullptr;
  CView* main = nullptr;
};

// The framebuffer of the window a view lies in.
CFramebufferSurface& framebufferOf(CWindowRenderer* window);

// The windows the product's editor opens besides the main window, each
// opened from it by its template, laid out, and given to check before it
// closes again.
void forEachOtherWindow(ProductWindow& w, const std::function<void(CView* root)>& check);

// One window opened from the main window by its template and laid out; it
// is released with this.
class OtherWindow {
public:
  OtherWindow(ProductWindow& w, const char* tag);
  ~OtherWindow();
  OtherWindow(const OtherWindow&) = delete;
  OtherWindow& operator=(const OtherWindow&) = delete;

  // Paints it whole (the paint's error lines expected empty).
  void paint();
  CFramebufferSurface& framebuffer();
  CView* view(const std::string& path);

  ProductWindow& owner;
  CView* root = nullptr;
  CWindowRenderer* renderer = nullptr;
};

} // namespace zel::test
