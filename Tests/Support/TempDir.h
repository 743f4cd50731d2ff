#pragma once
// A fresh temporary folder for one test, removed with everything in it when
// the fixture goes.

#include <filesystem>
#include <string>
#include <string_view>

namespace zel::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // path() / relative, as a string.
    std::string operator/(std::string_view relative) const;
    // Creates the folder and its parents; returns its path.
    std::string makeFolder(std::string_view relative) const;
    // Creates the file (and its folders) holding contents; returns its path.
    std::string writeFile(std::string_view relative, std::string_view contents = {}) const;

private:
    std::filesystem::path m_path;
};

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);

} // namespace zel::test
