// The dumper on arbitrary bytes: it either rejects them with a ToolError or
// gives a text that compiles to a data set decoding to the same tree.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "common/ToolError.h"
#include "datasetc/DataSetDecoder.h"
#include "datasetc/DataSetEncoder.h"
#include "datasetc/DataSetTextReader.h"
#include "datasetc/DataSetTextWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zel::tools;
  std::string text;
  DataSetElement tree;
  try {
    tree = decodeDataSet(std::span(data, size));
    text = writeDataSetText(tree);
  } catch (const ToolError&) {
    return 0;
  }
  if (decodeDataSet(encodeDataSet(readDataSetText(text))) != tree) {
    std::abort();
  }
  return 0;
}
