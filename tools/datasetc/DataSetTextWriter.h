#pragma once

#include <string>

#include "datasetc/DataSetElement.h"

namespace zel::tools {

// Writes the text form of a data set (UTF-8, two-space indentation). Throws
// ToolError for a tree the text form cannot hold: a non-empty document tag,
// a tag or attribute name that is not an XML name or clashes with a reserved
// one, a repeated attribute, text that is not UTF-8.
std::string writeDataSetText(const DataSetElement& root);

} // namespace zel::tools
