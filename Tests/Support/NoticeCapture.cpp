/*
 * Gathers notice lines in a list that the capture and its sink own jointly, with one mutex
 * guarding both appending and reading.
 */
#include "Support/NoticeCapture.h"

namespace zel::test {

NoticeCapture::NoticeCapture()
{
    // Captures the shared list and not this, so a late call still finds it alive.
    m_previous = CNotices::setSink([lines = m_lines](std::string_view line) {
        std::lock_guard lock(lines->mutex);
        lines->lines.emplace_back(line);
    });
}

NoticeCapture::~NoticeCapture()
{
    CNotices::setSink(std::move(m_previous));
}

std::vector<std::string> NoticeCapture::lines() const
{
    std::lock_guard lock(m_lines->mutex);
    return m_lines->lines;
}

} // namespace zel::test
