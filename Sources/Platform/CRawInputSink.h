#pragma once
// What receives a native window's input: the framework's window object.

#include "Platform/CRawInput.h"

namespace zel {

class CRawInputSink {
public:
    virtual ~CRawInputSink() = default;
    // [main thread] Delivered one at a time, never from inside another
    // delivery to the same sink.
    virtual void onRawInput(const CRawInput& input) = 0;
};

} // namespace zel
