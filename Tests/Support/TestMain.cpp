// The test programs' main. Besides running the tests it says so when every
// test that ran was skipped, a line CTest reads to report a whole suite run
// in one process as skipped (gtest's own summary cannot tell that apart from
// skips beside failures). A test CTest gives a display of a pool runs on it.

#include <gtest/gtest.h>

#include <cstdio>

#include "PooledDisplay.h"

namespace {

class SkipSummary : public testing::EmptyTestEventListener {
    void OnTestProgramEnd(const testing::UnitTest& unit) override {
        if (unit.skipped_test_count() > 0 && unit.successful_test_count() == 0 && unit.failed_test_count() == 0)
            std::printf("Every test that ran was skipped.\n");
    }
};

} // namespace

int main(int argc, char** argv) {
    zel::test::usePooledDisplay();
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new SkipSummary);
    return RUN_ALL_TESTS();
}
