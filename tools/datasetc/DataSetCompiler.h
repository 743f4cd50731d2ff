#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel::tools {

// Text form → compiled data set. Throws ToolError.
std::vector<std::uint8_t> compileDataSet(std::string_view text);

// Compiled data set (untrusted bytes) → text form. Throws ToolError.
std::string dumpDataSet(std::span<const std::uint8_t> bytes);

} // namespace zel::tools
