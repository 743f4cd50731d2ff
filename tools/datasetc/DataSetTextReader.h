#pragma once

#include <string_view>

#include "datasetc/DataSetElement.h"

namespace zel::tools {

// Parses the text form of a data set into its tree; throws ToolError, with the
// line where it is known, when the text is not well-formed XML or breaks a rule
// of the text form.
DataSetElement readDataSetText(std::string_view text);

} // namespace zel::tools
