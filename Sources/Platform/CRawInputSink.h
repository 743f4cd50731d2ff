#pragma once
// What receives a native window's input: the framework's window object.

#include "Platform/CRawInput.h"

namespace zel {

class CRawInputSink {
public:
    virtual ~CRawInputSink() = default;
    // [main thread] Delivered one at a time, never from inside another
    // delivery to the same sink. False: a key that no window of the sink's
    // editor takes (the window system may give it to the host), or a drop
    // that failed (the drag's source is told).
    virtual bool onRawInput(const CRawInput& input) = 0;
};

} // namespace zel
