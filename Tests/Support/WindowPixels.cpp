/*
 * Copies a headless window's framebuffer, either as shown or after dropping the sector caches and
 * repainting the whole root view, so that the two results can be compared byte for byte.
 */
#include "Support/WindowPixels.h"

#include <gtest/gtest.h>

#include "Platform/CHeadlessWindow.h"
#include "Support/ObjectTree.h"
#include "Support/HeadlessEditor.h"
#include "UI/CSectorMap.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"

namespace zel::test {

std::vector<uint8_t> windowPixels(CWindowRenderer* window) {
  CFramebufferSurface& fb = static_cast<CHeadlessWindow*>(window->nativeWindow)->framebuffer();
  // Four bytes a pixel: 200 x 100 gives 80000 bytes.
  return std::vector<uint8_t>(fb.pixelAt(0, 0), fb.pixelAt(0, 0) + size_t(fb.width()) * fb.height() * 4);
}

std::vector<uint8_t> fullRedrawPixels(CWindowRenderer* window) {
  CSectorMap& map = *window->sectorMap;
  // Caches must go before the paint, or kept pixels could end up in the reference picture.
  for (auto& sector : map.sectors) sector->dropCache();
  map.addDirtyRect(window->getRootView()->viewArea->clipRect, nullptr);
  EXPECT_EQ(takeAllLines(paintWholeWindow(window)), "");
  return windowPixels(window);
}

} // namespace zel::test
