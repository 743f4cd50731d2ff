#pragma once
// Sends the log to a capturing sink and to a log file in a fresh temporary
// folder while it lives, starting the file afresh; then puts the previous
// sink and path back.

#include <mutex>
#include <string>
#include <vector>

#include "Core/CConsole.h"
#include "Support/TempDir.h"

namespace zel::test {

class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // Lines the sink received, in order.
    std::vector<std::string> lines() const { return m_sink.lines(); }
    // How often the sink was asked to clear itself.
    int clears() const { return m_sink.clears(); }
    // The log file's content; empty when there is no file.
    std::string logText() const;
    const std::string& logPath() const { return m_logPath; }

private:
    class Sink : public CConsole {
    public:
        void clear() override;
        void writeLine(const char* text) override;
        std::vector<std::string> lines() const;
        int clears() const;

    private:
        mutable std::mutex m_mutex;
        std::vector<std::string> m_lines;
        int m_clears = 0;
    };

    TempDir m_dir;
    std::string m_logPath;
    Sink m_sink;
    const char* m_previousPath;
    CConsole* m_previousSink;
};

} // namespace zel::test
