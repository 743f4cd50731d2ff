#pragma once
// The sink for notices meant for the user. There is no dialog: by default
// each line goes to standard error; tests put a sink in to capture lines.

#include <functional>
#include <string_view>

namespace zel {

class CNotices {
public:
    // Receives one line, without its line end. May be called on any thread,
    // and on several at once.
    using Sink = std::function<void(std::string_view line)>;

    // [any thread] Sends text to the sink line by line: split at '\n', no
    // empty line after a final '\n'; empty text sends nothing.
    static void write(std::string_view text);
    // [any thread] Puts sink in place (empty: standard error again) and
    // returns the one it replaces (empty for standard error). A line that
    // is being written when the sink changes still reaches the old sink.
    static Sink setSink(Sink sink);
};

} // namespace zel
