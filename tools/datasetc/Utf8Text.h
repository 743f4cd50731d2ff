#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zel::tools {

// Where the first byte that does not belong to well-formed UTF-8 lies (an
// overlong form, a surrogate or a value above 10FFFF included); npos when
// the whole text is UTF-8.
std::size_t findInvalidUtf8(std::string_view text);

// Appends the UTF-8 form of a code point below 110000 that is no surrogate.
void appendUtf8(std::string& out, std::uint32_t code);

} // namespace zel::tools
