/*
 * Checks how notices travel from CNotices::write to the sink in force: text is cut at newlines and
 * handed over one line per call, from whichever thread wrote it. NoticeCapture gathers the lines
 * for comparison, and the sink test installs its own through setSink. The sink is shared by the
 * whole process, so a test that changes it has to put the earlier one back.
 */
#include "Platform/CNotices.h"

#include "Support/NoticeCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using zel::CNotices;
using zel::test::NoticeCapture;
using Lines = std::vector<std::string>;

TEST(CNotices, TextIsSplitIntoLines)
{
    struct Case {
        const char* text;
        Lines lines;
    };
    // A newline ends a line and does not open another: "one\n" gives one line, "\n" gives one
    // empty line, and "" gives none.
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\ntwo", {"one", "two"}},
        {"one\n\nthree\n", {"one", "", "three"}},
        {"\n", {""}},
    };
    for (const Case& c : cases) {
        NoticeCapture capture;
        CNotices::write(c.text);
        EXPECT_EQ(capture.lines(), c.lines) << '"' << c.text << '"';
    }
}

TEST(CNotices, DefaultSinkIsStandardErrorAndCapturesNest)
{
    // This part has to run before any NoticeCapture exists, while the default sink is still in
    // force.
    testing::internal::CaptureStderr();
    CNotices::write("to stderr\nsecond");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\nsecond\n");

    NoticeCapture outer;
    {
        NoticeCapture inner;
        CNotices::write("inner");
        EXPECT_EQ(inner.lines(), Lines{"inner"});
    }
    CNotices::write("outer");
    EXPECT_EQ(outer.lines(), Lines{"outer"});
}

TEST(CNotices, SinkMayWriteNoticesItself)
{
    Lines seen;
    CNotices::Sink previous = CNotices::setSink([&](std::string_view line) {
        seen.emplace_back(line);
        // Only "first" triggers the nested write, so the recursion ends after one level.
        if (line == "first")
            CNotices::write("from the sink");
    });
    CNotices::write("first");
    // The sink refers to the local seen, so it must be replaced before this function returns.
    CNotices::setSink(std::move(previous));
    EXPECT_EQ(seen, (Lines{"first", "from the sink"}));
}

TEST(CNoticesThreads, LinesFromSeveralThreadsAllArriveWhole)
{
    NoticeCapture capture;
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                CNotices::write("thread " + std::to_string(t) + " line " + std::to_string(i) + "\n");
        });
    }
    for (std::thread& th : threads)
        th.join();
    const Lines lines = capture.lines();
    ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
    // Threads may interleave, but each one's lines must arrive in the order written; next[t] is
    // the number expected from thread t.
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(i, next[t]++);
    }
}
