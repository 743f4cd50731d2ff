#pragma once

#include <string_view>

namespace zel::tools {

// Names with a fixed meaning in the text form of a data set (see tools/README.md).
inline constexpr std::string_view kTextDocumentElement = "data-set";
inline constexpr std::string_view kTextTemplateTag = "template";
inline constexpr std::string_view kTextNameAttribute = "name";
inline constexpr std::string_view kTextCreatorAttribute = "creator";

} // namespace zel::tools
