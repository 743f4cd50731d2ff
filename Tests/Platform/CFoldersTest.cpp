#include "Platform/CFolders.h"

#include "Support/FolderOverrides.h"
#include "Support/ScopedEnv.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

using zel::CFolders;
using zel::test::FolderOverrides;
using zel::test::ScopedEnv;
using zel::test::TempDir;

TEST(CFolders, ConfigHomeFollowsTheXdgRules)
{
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/x/cfg", "/h", "/x/cfg/"},
        {"/x/cfg//", "/h", "/x/cfg/"},
        {"/", "/h", "/"},
        {"", "/h", "/h/.config/"},
        {"relative/cfg", "/h", "/h/.config/"},  // relative values are ignored
        {nullptr, "/h/", "/h/.config/"},
        {nullptr, "/", "/.config/"},
        {nullptr, "relative", ""},
        {nullptr, nullptr, ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CFolders::configHome(c.xdg, c.home), c.expected)
            << "xdg=" << (c.xdg ? c.xdg : "(unset)") << " home=" << (c.home ? c.home : "(unset)");
    }
}

TEST(CFolders, UserPreferencesFolderComesFromTheEnvironmentOrTheOverride)
{
    TempDir tmp;
    ScopedEnv home("HOME", tmp.path().c_str());
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(CFolders::userPreferencesFolder(), tmp / ".config/");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", (tmp / "cfg").c_str());
        EXPECT_EQ(CFolders::userPreferencesFolder(), tmp / "cfg/");
        FolderOverrides overrides(std::nullopt, "/elsewhere/prefs/");
        EXPECT_EQ(CFolders::userPreferencesFolder(), "/elsewhere/prefs/");
    }
    {
        // Without a usable HOME the password database still gives one.
        ScopedEnv noHome("HOME", nullptr);
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        const std::string folder = CFolders::userPreferencesFolder();
        if (!folder.empty()) {
            EXPECT_TRUE(folder.starts_with("/") && folder.ends_with("/.config/")) << folder;
        }
    }
}

TEST(CFolders, BundleIsTheNearestVst3FolderAboveTheLibrary)
{
    TempDir tmp;
    const std::string lib = tmp.writeFile("Plug-Ins/QXR.vst3/Contents/x86_64-linux/QXR.so");
    const std::string nested = tmp.writeFile("Outer.vst3/Contents/Inner.vst3/Contents/x.so");
    const std::string loose = tmp.writeFile("lib/QXR.so");
    const std::string hidden = tmp.writeFile(".vst3/Contents/x.so");

    EXPECT_EQ(CFolders::findBundleAbove(lib), tmp / "Plug-Ins/QXR.vst3");
    EXPECT_EQ(CFolders::findBundleAbove(nested), tmp / "Outer.vst3/Contents/Inner.vst3");
    EXPECT_EQ(CFolders::findBundleAbove(loose), "");
    EXPECT_EQ(CFolders::findBundleAbove(hidden), "");  // a name, not just the suffix
    EXPECT_EQ(CFolders::findBundleAbove(""), "");
    // Dots in the path are resolved before walking up.
    EXPECT_EQ(CFolders::findBundleAbove(tmp / "lib/../Plug-Ins/QXR.vst3/Contents/./x86_64-linux/QXR.so"),
              tmp / "Plug-Ins/QXR.vst3");

    // A library loaded by a relative path is found from the working folder.
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(tmp.path() / "Plug-Ins");
    const std::string relative = CFolders::findBundleAbove("QXR.vst3/Contents/x86_64-linux/QXR.so");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(relative, tmp / "Plug-Ins/QXR.vst3");
}

TEST(CFolders, BundlePathComesFromTheLoadedLibraryOrTheOverride)
{
    const std::string lib = CFolders::libraryPath();
    ASSERT_FALSE(lib.empty());
    EXPECT_TRUE(std::filesystem::exists(lib)) << lib;
    // The test program is not inside a bundle.
    EXPECT_EQ(CFolders::bundlePath(), CFolders::findBundleAbove(lib));
    {
        FolderOverrides overrides("/opt/QXR.vst3", std::nullopt);
        EXPECT_EQ(CFolders::bundlePath(), "/opt/QXR.vst3");
    }
    EXPECT_EQ(CFolders::bundlePath(), CFolders::findBundleAbove(lib));
}
