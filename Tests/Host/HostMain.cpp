// The test host's runner: the module is opened once for every test of the
// process, with the user's settings folder pointed at a fresh temporary one
// so that no test reads or writes the real user's settings.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "HostExitChild.h"
#include "HostModule.h"
#include "Support/PooledDisplay.h"

namespace {

class CModuleEnvironment final : public testing::Environment {
public:
  void SetUp() override {
    char folder[] = "/tmp/zel-vst3host-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_folder = folder;
    setenv("XDG_CONFIG_HOME", folder, 1);
    const std::string error = host::openModule();
    ASSERT_EQ(error, "") << host::bundlePath();
  }
  void TearDown() override {
    EXPECT_EQ(host::closeModule(), "");
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

private:
  std::string m_folder;
};

} // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], host::kExitChildOption) == 0) return host::runExitChild(false);
  if (argc == 2 && std::strcmp(argv[1], host::kExitChildAttachedOption) == 0) return host::runExitChild(true);
  zel::test::usePooledDisplay();
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new CModuleEnvironment);
  return RUN_ALL_TESTS();
}
