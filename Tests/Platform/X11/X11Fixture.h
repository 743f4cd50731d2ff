#pragma once
// The x11 tests' fixture: a display (or a skip), the backend under test with
// its own connection, a peer client, a sink that logs what it hears, and the
// notices captured: no test leaves an X error in the log.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/CRawInputSink.h"
#include "Platform/X11/CX11WindowSystem.h"
#include "Platform/X11/X11Peer.h"
#include "Support/NoticeCapture.h"

namespace zel::test {

// One line per input: its kind and the fields that matter for it.
std::string describeInput(const CRawInput& input);

struct LoggingSink : CRawInputSink {
    std::vector<CRawInput> inputs;
    std::vector<std::string> lines;
    std::function<void(const CRawInput&)> during;
    // The answer to every input.
    bool takes = true;
    bool onRawInput(const CRawInput& input) override;
    // Lines without the exposes, activations and visibility changes.
    std::vector<std::string> inputLines() const;
};

class X11Test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Pumps the backend (and runs step between pumps) until done, at most
    // about 3 s of waiting on the connection; done's last answer.
    bool pumpUntil(const std::function<bool()>& done, const std::function<void()>& step = {});
    // Pumps until a pass delivers nothing.
    void pumpIdle();
    // The lines logged that report X errors.
    std::vector<std::string> xErrors() const;

    NoticeCapture notices;
    std::unique_ptr<X11Peer> peer;
    std::unique_ptr<CX11WindowSystem> system;
    LoggingSink sink;
};

} // namespace zel::test
