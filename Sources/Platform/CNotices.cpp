#include "Platform/CNotices.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace zel {

namespace {

std::mutex s_sinkMutex;
// Emptied at the library's end, never destroyed: notices may come from
// static destructors and from a host's exit handler after this unit's
// statics are gone, and go to standard error then.
union CSinkSlot {
    constexpr CSinkSlot() : sink() {}
    ~CSinkSlot()
    {
        std::lock_guard lock(s_sinkMutex);
        sink.reset();
    }
    std::shared_ptr<const CNotices::Sink> sink;
};
constinit CSinkSlot s_slot;
std::shared_ptr<const CNotices::Sink>& s_sink = s_slot.sink;

void writeToStdErr(std::string_view line)
{
    // One call per line keeps lines of different threads apart.
    std::string out(line);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

} // namespace

void CNotices::write(std::string_view text)
{
    if (text.empty())
        return;
    std::shared_ptr<const Sink> sink;
    {
        std::lock_guard lock(s_sinkMutex);
        sink = s_sink;
    }
    // The sink runs without the lock, so it may write notices itself.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (sink)
            (*sink)(line);
        else
            writeToStdErr(line);
        start = next;
    }
}

CNotices::Sink CNotices::setSink(Sink sink)
{
    std::shared_ptr<const Sink> previous;
    {
        std::lock_guard lock(s_sinkMutex);
        previous = std::move(s_sink);
        if (sink)
            s_sink = std::make_shared<const Sink>(std::move(sink));
    }
    return previous ? *previous : Sink();
}

} // namespace zel
