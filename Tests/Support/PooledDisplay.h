#pragma once
// The display of a test that CTest runs from a pool of displays (header-only
// and framework-free: the test programs' mains and the test host's use it).
// With a resource spec file whose "displays" are X display numbers, CTest
// hands each test one of them in CTEST_RESOURCE_GROUP_0_DISPLAYS
// ("id:<number>,slots:1"); the test then talks to that display and no other
// test does meanwhile. Must run before any thread starts (it sets DISPLAY).

#include <stdlib.h>

#include <cstdio>
#include <string>

namespace zel::test {

inline void usePooledDisplay()
{
    const char* group = std::getenv("CTEST_RESOURCE_GROUP_0_DISPLAYS");
    if (!group)
        return;
    const std::string value = group;
    const std::string prefix = "id:";
    const size_t end = value.find(',');
    const std::string id = value.compare(0, prefix.size(), prefix) == 0
                               ? value.substr(prefix.size(), end == std::string::npos ? end : end - prefix.size())
                               : std::string();
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
        // A display the test was not given could be another test's: no display.
        std::fprintf(stderr, "CTEST_RESOURCE_GROUP_0_DISPLAYS='%s' names no display number\n", group);
        unsetenv("DISPLAY");
        return;
    }
    setenv("DISPLAY", (":" + id).c_str(), 1);
}

} // namespace zel::test
