#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel::tools {

struct ResourceFile {
  std::string name;
  std::vector<std::uint8_t> content;
};

// C++ source of the embedded resource table named `symbol` (in namespace zel),
// of the record type that Core/CResourceRecord.h declares (the source includes
// it):
// one record { data, name } per resource in the given order, the data a block
// of u32 little-endian length and content, then a record with null data and an
// empty name. Records are never merged: of two with one name the later wins
// when the table is read. Throws ToolError for an invalid symbol, an empty
// name or content of 4 GB or more.
std::string makeResourceTableSource(std::span<const ResourceFile> resources, std::string_view symbol);

} // namespace zel::tools
