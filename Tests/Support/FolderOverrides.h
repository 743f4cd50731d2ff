#pragma once
// Points the bundle path and the user's preferences folder at paths the test
// chooses, and back to the real lookup when the fixture goes.

#include "Platform/CFolders.h"

#include <optional>
#include <string>

namespace zel::test {

class FolderOverrides {
public:
    FolderOverrides(std::optional<std::string> bundlePath, std::optional<std::string> preferencesFolder)
    {
        CFolders::overrideBundlePath(std::move(bundlePath));
        CFolders::overrideUserPreferencesFolder(std::move(preferencesFolder));
    }
    ~FolderOverrides()
    {
        CFolders::overrideBundlePath(std::nullopt);
        CFolders::overrideUserPreferencesFolder(std::nullopt);
    }
    FolderOverrides(const FolderOverrides&) = delete;
    FolderOverrides& operator=(const FolderOverrides&) = delete;
};

} // namespace zel::test
