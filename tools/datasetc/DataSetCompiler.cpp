/*
 * Chains the two directions: text is parsed to an element tree and encoded, and compiled bytes are
 * decoded to such a tree and written as text.
 */
#include "datasetc/DataSetCompiler.h"

#include "datasetc/DataSetDecoder.h"
#include "datasetc/DataSetEncoder.h"
#include "datasetc/DataSetTextReader.h"
#include "datasetc/DataSetTextWriter.h"

namespace zel::tools {

std::vector<std::uint8_t> compileDataSet(std::string_view text) {
  return encodeDataSet(readDataSetText(text));
}

std::string dumpDataSet(std::span<const std::uint8_t> bytes) {
  return writeDataSetText(decodeDataSet(bytes));
}

} // namespace zel::tools
