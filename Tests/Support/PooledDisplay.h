#pragma once
// The display of a test that runs beside others on a pool of displays
// (header-only and framework-free: the test programs' mains and the test
// host's use it). ZEL_X11_DISPLAY_POOL names a folder holding one file per X
// display, named by its number; a test takes the first display whose file it
// can lock and holds the lock until it exits, so no other test uses that
// display meanwhile. With every display taken it waits for the first. A child
// process keeps the display its parent took. Must run before any thread starts
// (it sets DISPLAY).

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace zel::test {

inline void usePooledDisplay()
{
    const char* folder = std::getenv("ZEL_X11_DISPLAY_POOL");
    if (!folder || std::getenv("ZEL_X11_DISPLAY_TAKEN"))
        return;
    std::vector<std::string> numbers;
    if (DIR* dir = opendir(folder)) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (!name.empty() && name.size() < 8 && name.find_first_not_of("0123456789") == std::string::npos)
                numbers.push_back(name);
        }
        closedir(dir);
    }
    std::sort(numbers.begin(), numbers.end());
    if (numbers.empty()) {
        // A display the test did not take could be another test's: no display.
        std::fprintf(stderr, "ZEL_X11_DISPLAY_POOL='%s' holds no display\n", folder);
        unsetenv("DISPLAY");
        return;
    }
    // The lock lives as long as the process: the descriptor is never closed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const std::string& number : numbers) {
            const int fd = open((std::string(folder) + "/" + number).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            if (flock(fd, attempt == 0 ? LOCK_EX | LOCK_NB : LOCK_EX) == 0) {
                setenv("DISPLAY", (":" + number).c_str(), 1);
                setenv("ZEL_X11_DISPLAY_TAKEN", "1", 1);
                return;
            }
            close(fd);
        }
    }
    std::fprintf(stderr, "ZEL_X11_DISPLAY_POOL='%s': no display could be locked\n", folder);
    unsetenv("DISPLAY");
}

} // namespace zel::test
