#pragma once
// Where the plug-in's files are: the .vst3 bundle that holds the loaded
// library, and the user's preferences folder (the XDG config home). Tests
// set either path by hand.

#include <optional>
#include <string>
#include <string_view>

namespace zel {

class CFolders {
public:
    // [any thread] The bundle folder ("…/QXR.vst3", no final '/'), or empty
    // when the library is not inside a .vst3 folder.
    static std::string bundlePath();
    // [any thread] The user's preferences folder, ending in '/'; empty when
    // neither the environment nor the password database gives a home.
    static std::string userPreferencesFolder();

    // [any thread] The nearest folder above path whose name ends in ".vst3",
    // or empty. A relative path is taken from the working folder.
    static std::string findBundleAbove(std::string_view path);
    // [any thread] $XDG_CONFIG_HOME when it is absolute, else home + "/.config",
    // ending in '/'; empty when neither is usable.
    static std::string configHome(const char* xdgConfigHome, const char* home);
    // [any thread] The file of the loaded library (or program) that holds
    // this code; empty when the loader cannot tell.
    static std::string libraryPath();

    // [any thread] Test doubles: a set path is returned as it is instead of
    // the lookup; nullopt goes back to the lookup.
    static void overrideBundlePath(std::optional<std::string> path);
    static void overrideUserPreferencesFolder(std::optional<std::string> path);
};

} // namespace zel
