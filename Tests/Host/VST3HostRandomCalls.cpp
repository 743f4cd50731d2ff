// Seeded random sequences of the calls a host may legally make, on one
// thread (blocks included), each on a fresh instance; see RandomHost.h for
// what is checked after every step.

#include <gtest/gtest.h>

#include "RandomHost.h"

namespace host {
namespace {

TEST(VST3HostRandomCalls, SeededSequencesOnOneThread) {
  constexpr uint32_t kSequences = 150;
  constexpr int32_t kSteps = 60;
  for (uint32_t seed = 1; seed <= kSequences; ++seed) {
    CRandomHost host(seed, false);
    const std::string failure = host.run(kSteps);
    ASSERT_EQ(failure, "");
  }
}

} // namespace
} // namespace host
