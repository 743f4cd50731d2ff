// Seeded random sequences of the calls a host may legally make, on one
// thread (blocks included), each on a fresh instance; see RandomHost.h for
// what is checked after every step.

#include <gtest/gtest.h>

#include "RandomHost.h"

namespace host {
namespace {

TEST(VST3HostRandomCalls, SeededSequencesOnOneThread) {
  EXPECT_EQ(CRandomHost::runSequences(120, 60, false), "");
}

} // namespace
} // namespace host
