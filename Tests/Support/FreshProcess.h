#pragma once
// Runs a body in a fresh run of the test binary (only the current test), so
// that process start-up and shut-down meet none of the state other tests
// left behind; the child's failures and sanitizer reports fail the test.
// Suites that use it are named *DeathTest.

#include <gtest/gtest.h>

#include <cstdlib>

#define RUN_IN_FRESH_PROCESS(body)                                                                 \
  do {                                                                                             \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                                \
    EXPECT_EXIT(                                                                                   \
        {                                                                                          \
          body;                                                                                    \
          std::exit(::testing::Test::HasFailure() ? 1 : 0);                                        \
        },                                                                                         \
        ::testing::ExitedWithCode(0), "");                                                         \
  } while (0)
