#pragma once

#include <cstdint>
#include <span>

#include "datasetc/DataSetElement.h"

namespace zel::tools {

// Reads a compiled data set (starting with N, without a resource length) into
// its tree. The bytes are untrusted: every offset, id, count and length is
// checked against what is there, and anything that does not decode exactly to
// the last byte throws ToolError. Also refused, because the text form cannot
// hold them: a document root that is a template, a template body whose tag
// differs from its creator tag, and record kinds other than 0 and 1.
DataSetElement decodeDataSet(std::span<const std::uint8_t> bytes);

} // namespace zel::tools
