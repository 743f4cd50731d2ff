#pragma once

#include <cstdint>
#include <vector>

#include "datasetc/DataSetElement.h"

namespace zel::tools {

// Writes the compiled form of a data set: string id 0 is the empty string, the
// other ids follow the order of first appearance in the records, every string
// is stored once in a pool sorted by bytes and packed, and attributes are kept
// whatever their value. Throws ToolError when the tree exceeds a limit of the
// format (65,536 strings, 65,535 attributes or children, 4 GB bodies).
std::vector<std::uint8_t> encodeDataSet(const DataSetElement& root);

} // namespace zel::tools
