#pragma once

#include <chrono>

#include <time.h>

namespace zel::test {

// This thread's CPU time: what a bounded piece of work costs, without the
// time other processes of a loaded machine ran meanwhile.
inline std::chrono::nanoseconds threadCpuNow()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace zel::test
