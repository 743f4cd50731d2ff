#include "Support/ConsoleCapture.h"

#include <fstream>
#include <sstream>

namespace zel::test {

ConsoleCapture::ConsoleCapture()
    : m_logPath(m_dir / "log.txt"), m_previousPath(g_logFilePath), m_previousSink(g_consoleSink)
{
    g_consoleSink = nullptr; // the previous sink is not cleared
    g_logFilePath = m_logPath.c_str();
    consoleClear(); // the next line starts a fresh file
    g_consoleSink = &m_sink;
}

ConsoleCapture::~ConsoleCapture()
{
    g_consoleSink = m_previousSink;
    g_logFilePath = m_previousPath;
}

std::string ConsoleCapture::logText() const
{
    std::ifstream in(m_logPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void ConsoleCapture::Sink::clear()
{
    std::lock_guard lock(m_mutex);
    ++m_clears;
}

void ConsoleCapture::Sink::writeLine(const char* text)
{
    std::lock_guard lock(m_mutex);
    m_lines.emplace_back(text);
}

std::vector<std::string> ConsoleCapture::Sink::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

int ConsoleCapture::Sink::clears() const
{
    std::lock_guard lock(m_mutex);
    return m_clears;
}

} // namespace zel::test
