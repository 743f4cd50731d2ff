#pragma once
// Collects the lines written to the notice sink while it lives, then puts
// the previous sink back.

#include "Platform/CNotices.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zel::test {

class NoticeCapture {
public:
    NoticeCapture();
    ~NoticeCapture();
    NoticeCapture(const NoticeCapture&) = delete;
    NoticeCapture& operator=(const NoticeCapture&) = delete;

    std::vector<std::string> lines() const;

private:
    struct Lines {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    // Shared with the sink, which may outlive the capture on another thread.
    std::shared_ptr<Lines> m_lines = std::make_shared<Lines>();
    CNotices::Sink m_previous;
};

} // namespace zel::test
