#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zel::tools {

// Whole-file reads and writes for the tools' programs; throw ToolError naming the path.
std::vector<std::uint8_t> readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes);

} // namespace zel::tools
