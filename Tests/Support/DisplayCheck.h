#pragma once
// Whether the tests that need an X display can run here (header-only and
// framework-free: the x11 tests and the test host both use it). Without a
// display they skip, saying why; ZEL_REQUIRE_X11=1 makes that a failure.

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace zel::test {

// Empty when the display can be opened; else why not.
inline std::string missingDisplay()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return "no X display: DISPLAY is not set";
    // The server resets when its last client leaves (the test before this
    // one, in another process) and refuses connections meanwhile: a held
    // connection keeps it up for the rest of this process, and the first
    // one is tried again for up to 2 s.
    static xcb_connection_t* s_held = nullptr;
    static int s_error = 0;
    if (!s_held && !s_error) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            s_held = xcb_connect(name, nullptr);
            s_error = xcb_connection_has_error(s_held);
            if (!s_error)
                break;
            xcb_disconnect(s_held);
            s_held = nullptr;
            poll(nullptr, 0, 20);
        }
    }
    return s_error ? "the X display '" + std::string(name) + "' cannot be opened (XCB error " +
                         std::to_string(s_error) + ")"
                   : std::string();
}

inline bool displayRequired()
{
    const char* required = std::getenv("ZEL_REQUIRE_X11");
    return required && std::string(required) == "1";
}

// In a GoogleTest body or SetUp: skips (or fails, under ZEL_REQUIRE_X11=1)
// the test without a display.
#define ZEL_REQUIRE_DISPLAY()                                                                                      \
    do {                                                                                                           \
        const std::string why = ::zel::test::missingDisplay();                                                     \
        if (!why.empty()) {                                                                                        \
            if (::zel::test::displayRequired())                                                                    \
                FAIL() << why << " (ZEL_REQUIRE_X11=1)";                                                           \
            GTEST_SKIP() << why;                                                                                   \
        }                                                                                                          \
    } while (0)

} // namespace zel::test
