#pragma once
// A memory window of the headless window system: its frame, flags and
// backing scale are stored, its surface is a framebuffer of device pixels,
// and the input a test scripts reaches its sink through inject (at once) or
// the system's queue (pumpEvents).
//
// Everything runs on the [main thread].

#include <memory>
#include <vector>

#include "Platform/CFramebufferSurface.h"
#include "Platform/CNativeWindow.h"

namespace zel {

class CHeadlessWindowSystem;
class CRawInputSink;

class CHeadlessWindow : public CNativeWindow {
public:
    // Made by CHeadlessWindowSystem only; frame within the size limits.
    CHeadlessWindow(CHeadlessWindowSystem& system, CWindowKind kind, const CScreenRect& frame, CNativeWindow* owner,
                    CRawInputSink* sink, double scale);
    ~CHeadlessWindow() override;

    CWindowKind kind() const override { return m_kind; }
    // A frame beyond the size limits keeps the old size (the position moves).
    void setFrame(const CScreenRect& frame) override;
    CScreenRect contentRectOnScreen() const override { return m_frame; }
    double backingScale() const override { return m_scale; }
    void invalidate(const CScreenRect& area) override;
    CDrawSurface& surface() override { return *m_surface; }

    void show() override;
    void hide() override { m_visible = false; }
    void close() override;
    void minimize() override { m_minimized = true; }
    void takeKeyFocus() override;
    void releaseKeyFocus() override { m_keyFocus = false; }

    // Delivers the input to the sink now (nothing once closed) and gives the
    // sink's answer (false once closed). A button, move or wheel input also
    // moves the system's pointer there and sets its buttons and modifier
    // keys. The answer to a drop is recorded.
    bool inject(const CRawInput& input);
    // A new backing scale (not above 0 or not finite: 1): the framebuffer is
    // made anew at that scale, and "backingChanged" is delivered.
    void setBackingScale(double scale) override;
    // Delivers the joined invalid area as one "expose" and clears it; false
    // when nothing was invalid.
    bool deliverExpose();

    // Reads for tests.
    CFramebufferSurface& framebuffer() { return *m_surface; }
    CNativeWindow* owner() const { return m_owner; }
    const CScreenRect& invalidArea() const { return m_invalid; }
    bool isVisible() const { return m_visible; }
    bool isMinimized() const { return m_minimized; }
    bool isClosed() const { return m_closed; }
    bool hasKeyFocus() const { return m_keyFocus; }
    int32_t showCount() const { return m_shows; }
    // The sink's answers to the drops delivered, in order.
    const std::vector<bool>& dropAnswers() const { return m_dropAnswers; }

private:
    void makeSurface();

    CHeadlessWindowSystem& m_system;
    const CWindowKind m_kind;
    CScreenRect m_frame;
    CNativeWindow* m_owner;
    CRawInputSink* m_sink;
    double m_scale;
    std::unique_ptr<CFramebufferSurface> m_surface;
    CScreenRect m_invalid;
    bool m_visible = false;
    bool m_minimized = false;
    bool m_closed = false;
    bool m_keyFocus = false;
    int32_t m_shows = 0;
    std::vector<bool> m_dropAnswers;
};

} // namespace zel
