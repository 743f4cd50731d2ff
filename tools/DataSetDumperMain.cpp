// zel_datasetdump <compiled data set> [<text output>]   (standard output without one)
#include <iostream>
#include <string>

#include "common/FileIo.h"
#include "common/ToolError.h"
#include "common/ToolMain.h"
#include "datasetc/DataSetCompiler.h"

namespace {

void dump(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    throw zel::tools::ToolError("usage: zel_datasetdump <compiled data set> [<text output>]");
  }
  // Declared outside the try so that the output steps can follow the catch; their errors are then
  // not prefixed with the input path, while errors from reading or dumping are.
  std::string text;
  try {
    text = zel::tools::dumpDataSet(zel::tools::readFileBytes(argv[1]));
  } catch (const zel::tools::ToolError& error) {
    throw zel::tools::ToolError(std::string(argv[1]) + ": " + error.what());
  }
  if (argc == 3) {
    // The flush is part of the condition, so output that fails only when the buffer is emptied is
    // still reported.
    zel::tools::writeFileBytes(argv[2], {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  } else if (!(std::cout << text << std::flush)) {
    throw zel::tools::ToolError("cannot write the standard output");
  }
}

} // namespace

int main(int argc, char** argv) {
  return zel::tools::runTool("zel_datasetdump", dump, argc, argv);
}
