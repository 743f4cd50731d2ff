/*
 * Finds the plug-in's bundle and the user's preferences folder. An override, guarded by one mutex,
 * wins and is returned unchanged; otherwise the bundle is searched for upward from the loaded
 * library's own path, and the preferences folder comes from the environment, with the password
 * database standing in for an unusable HOME.
 */
#include "Platform/CFolders.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace zel {

namespace {

std::mutex s_overrideMutex;
std::optional<std::string> s_bundleOverride;
std::optional<std::string> s_preferencesOverride;

// folder without trailing separators (the root stays "/"), then "/" + leaf.
std::string joinFolder(std::string folder, std::string_view leaf)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // "/home/u//" with ".config/" gives "/home/u/.config/"; the root gets no second '/', and an
    // empty leaf just leaves the folder ending in '/'.
    if (folder != "/")
        folder += '/';
    folder += leaf;
    return folder;
}

std::string homeFromPasswd()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no size to suggest, hence the fallback.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is reported as success with found null, so both are checked. The
    // strings live in buffer, so the home path is copied out on return.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return {};
    return found->pw_dir;
}

} // namespace

std::string CFolders::libraryPath()
{
    Dl_info info{};
    // The address of a function in this code makes the loader name the module holding it, not the
    // host's executable.
    if (dladdr(reinterpret_cast<void*>(&CFolders::libraryPath), &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}

std::string CFolders::findBundleAbove(std::string_view path)
{
    if (path.empty())
        return {};
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec)
        return {};
    p = p.lexically_normal();
    if (!p.has_filename())  // "…/folder/": the folder itself is the start
        p = p.parent_path();
    static constexpr std::string_view suffix = ".vst3";
    // The search starts at the parent, so path itself never matches, and stops at the root, whose
    // parent is itself. "/a/Q.vst3/Contents/Q.so" gives "/a/Q.vst3".
    for (std::filesystem::path folder = p.parent_path(); folder.has_relative_path();
         folder = folder.parent_path()) {
        const std::string name = folder.filename().string();
        // A folder named just ".vst3" does not count.
        if (name.size() > suffix.size() && name.ends_with(suffix))
            return folder.string();
    }
    return {};
}

std::string CFolders::configHome(const char* xdgConfigHome, const char* home)
{
    // Relative values are invalid by the XDG rules and are ignored.
    if (xdgConfigHome && xdgConfigHome[0] == '/')
        return joinFolder(xdgConfigHome, "");
    if (home && home[0] == '/')
        return joinFolder(home, ".config/");
    return {};
}

std::string CFolders::bundlePath()
{
    {
        std::lock_guard lock(s_overrideMutex);
        if (s_bundleOverride)
            return *s_bundleOverride;
    }
    return findBundleAbove(libraryPath());
}

std::string CFolders::userPreferencesFolder()
{
    {
        std::lock_guard lock(s_overrideMutex);
        if (s_preferencesOverride)
            return *s_preferencesOverride;
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return configHome(std::getenv("XDG_CONFIG_HOME"), home);
    const std::string passwdHome = homeFromPasswd();
    // An empty result fails configHome's test for a leading '/', so an absolute XDG_CONFIG_HOME
    // still works without a home.
    return configHome(std::getenv("XDG_CONFIG_HOME"), passwdHome.c_str());
}

void CFolders::overrideBundlePath(std::optional<std::string> path)
{
    std::lock_guard lock(s_overrideMutex);
    s_bundleOverride = std::move(path);
}

void CFolders::overrideUserPreferencesFolder(std::optional<std::string> path)
{
    std::lock_guard lock(s_overrideMutex);
    s_preferencesOverride = std::move(path);
}

} // namespace zel
