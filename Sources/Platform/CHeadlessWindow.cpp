#include "Platform/CHeadlessWindow.h"

#include <algorithm>
#include <cmath>

#include "Platform/CHeadlessWindowSystem.h"
#include "Platform/CRawInputSink.h"

namespace zel {

namespace {

bool fits(double w, double h)
{
    return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0 && w <= kMaxWindowSide && h <= kMaxWindowSide;
}

} // namespace

CHeadlessWindow::CHeadlessWindow(CHeadlessWindowSystem& system, CWindowKind kind, const CScreenRect& frame,
                                 CNativeWindow* owner, CRawInputSink* sink, double scale)
    : m_system(system), m_kind(kind), m_frame(frame), m_owner(owner), m_sink(sink),
      m_scale(CWindowSystem::usableScale(scale))
{
    makeSurface();
}

CHeadlessWindow::~CHeadlessWindow() { m_system.forget(this); }

void CHeadlessWindow::makeSurface()
{
    m_surface = std::make_unique<CFramebufferSurface>(int32_t(std::lround(m_frame.w * m_scale)),
                                                      int32_t(std::lround(m_frame.h * m_scale)), m_scale);
}

void CHeadlessWindow::setFrame(const CScreenRect& frame)
{
    m_frame.x = frame.x;
    m_frame.y = frame.y;
    if (!fits(frame.w, frame.h) || (frame.w == m_frame.w && frame.h == m_frame.h))
        return;
    m_frame.w = frame.w;
    m_frame.h = frame.h;
    makeSurface();
}

void CHeadlessWindow::invalidate(const CScreenRect& area)
{
    if (m_closed || isEmptyRect(area))
        return;
    m_invalid = joinRects(m_invalid, area);
}

void CHeadlessWindow::show()
{
    if (m_closed)
        return;
    m_visible = true;
    m_minimized = false;
    ++m_shows;
}

void CHeadlessWindow::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_visible = false;
    m_keyFocus = false;
    m_invalid = {};
    m_system.forget(this);
}

void CHeadlessWindow::takeKeyFocus()
{
    if (m_closed)
        return;
    m_system.focusTo(this);
    m_keyFocus = true;
}

bool CHeadlessWindow::inject(const CRawInput& input)
{
    if (m_closed || !m_sink)
        return false;
    if (input.kind == CRawInputKind::button || input.kind == CRawInputKind::move || input.kind == CRawInputKind::wheel) {
        CDeviceState state;
        state.pointer = {m_frame.x + input.position.x, m_frame.y + input.position.y};
        state.buttons = input.buttonsHeld;
        state.shift = input.shift;
        state.control = input.control;
        state.alt = input.alt;
        m_system.setDeviceState(state);
    }
    const bool taken = m_sink->onRawInput(input);
    if (input.kind == CRawInputKind::drop)
        m_dropAnswers.push_back(taken);
    return taken;
}

void CHeadlessWindow::setBackingScale(double scale)
{
    m_scale = CWindowSystem::usableScale(scale);
    makeSurface();
    CRawInput input;
    input.kind = CRawInputKind::backingChanged;
    inject(input);
}

bool CHeadlessWindow::deliverExpose()
{
    if (m_closed || isEmptyRect(m_invalid))
        return false;
    CRawInput input;
    input.kind = CRawInputKind::expose;
    input.area = m_invalid;
    m_invalid = {};
    inject(input);
    return true;
}

} // namespace zel
