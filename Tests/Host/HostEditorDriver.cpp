#include "HostEditorDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace host {

xcb_window_t CHostEditorDriver::editorWindow() const {
  const std::vector<xcb_window_t> kids = m_display.children(m_parent);
  return kids.size() == 1 ? kids[0] : 0;
}

SScreenshot CHostEditorDriver::runUntilPainted(uint16_t w, uint16_t h) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  SScreenshot shot;
  while (std::chrono::steady_clock::now() < end) {
    m_runLoop.runOnce(10);
    if (const xcb_window_t window = editorWindow()) {
      shot = m_display.screenshot(window);
      if (shot.width == w && shot.height == h && !uniform(shot)) return shot;
    }
  }
  ADD_FAILURE() << "no paint of " << w << "x" << h << " within 5 s";
  return shot;
}

SScreenshot CHostEditorDriver::runUntilPixelChanges(const SScreenshot& from, int32_t x, int32_t y) {
  SScreenshot shot;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    m_runLoop.runOnce(10);
    shot = m_display.screenshot(editorWindow());
    if (shot.width == from.width && shot.height == from.height && std::memcmp(shot.at(x, y), from.at(x, y), 3) != 0)
      return shot;
  }
  ADD_FAILURE() << "the pixel at " << x << "," << y << " did not change within 5 s";
  return shot;
}

bool CHostEditorDriver::uniform(const SScreenshot& s) {
  for (size_t i = 3; i + 2 < s.rgb.size(); i += 3)
    if (s.rgb[i] != s.rgb[0] || s.rgb[i + 1] != s.rgb[1] || s.rgb[i + 2] != s.rgb[2]) return false;
  return true;
}

} // namespace host
