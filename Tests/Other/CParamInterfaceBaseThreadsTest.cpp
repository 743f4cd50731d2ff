// The base's registry listeners against a registry used from another thread:
// a program switch holds the registry's preset mutex and then the history's
// lock, so "listen-registry" must never hold the history's lock while it
// waits for the registry.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Other/ParamInterfaceRequests.h"
#include "Support/ParamInterfaceFixtures.h"

namespace zel {
namespace {

using test::requestOf;

TEST(CParamInterfaceBaseThreads, ListenRegistryAgainstProgramSwitches) {
  test::BaseInstance instance;
  const int32_t client = instance.addClient();
  CAudioParamRegistry* master = instance.tree.master();
  constexpr int kRounds = 200;

  std::thread switcher([&] {
    for (int i = 1; i <= kRounds; ++i) master->setCurrentProgram(i % 4, nullptr);
  });
  std::string lastKind0;
  for (int32_t id = 1; id <= kRounds; ++id) {
    CParamRequestListenRegistry listen;
    listen.fullName = CString("param-registry");
    listen.listenerId = id;
    EXPECT_EQ(instance.request(requestOf(listen)), "");
    if (id > 1) {
      EXPECT_EQ(instance.request(test::wordMessage("unlisten-registry", {id - 1})), "");
    }
    // Drained as the editor would, while the switches go on.
    for (const std::string& update : instance.updates(client))
      if (update.rfind("update-registry " + std::to_string(id) + " kind 0", 0) == 0) lastKind0 = update;
  }
  switcher.join();
  for (const std::string& update : instance.updates(client))
    if (update.rfind("update-registry " + std::to_string(kRounds) + " kind 0", 0) == 0) lastKind0 = update;
  // Names are read and sent under the registry's lock: the last one a
  // listener got tells the current program.
  const std::string current = " cur " + std::to_string(master->getCurrentProgram()) + " ";
  EXPECT_NE(lastKind0.find(current), std::string::npos) << lastKind0;
}

} // namespace
} // namespace zel
