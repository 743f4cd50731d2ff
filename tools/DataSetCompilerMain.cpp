// zel_datasetc <text source> <compiled output>
#include <string>
#include <string_view>

#include "common/FileIo.h"
#include "common/ToolError.h"
#include "common/ToolMain.h"
#include "datasetc/DataSetCompiler.h"

namespace {

void compile(int argc, char** argv) {
  if (argc != 3) {
    throw zel::tools::ToolError("usage: zel_datasetc <text source> <compiled output>");
  }
  const std::vector<std::uint8_t> text = zel::tools::readFileBytes(argv[1]);
  try {
    // The view borrows the bytes of text and carries their length, so no terminating zero is
    // needed; text has to outlive the call.
    const std::vector<std::uint8_t> compiled = zel::tools::compileDataSet(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    zel::tools::writeFileBytes(argv[2], compiled);
  } catch (const zel::tools::ToolError& error) {
    // Puts the source path before the message. The read stands outside the try, so its errors pass
    // on unchanged.
    throw zel::tools::ToolError(std::string(argv[1]) + ": " + error.what());
  }
}

} // namespace

int main(int argc, char** argv) {
  return zel::tools::runTool("zel_datasetc", compile, argc, argv);
}
