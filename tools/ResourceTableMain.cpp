// zel_restable <output.cpp> <symbol> [<resource name> <file>]...
// Later pairs win over earlier ones of the same name when the table is read.
#include <string>
#include <vector>

#include "common/FileIo.h"
#include "common/ToolError.h"
#include "common/ToolMain.h"
#include "restable/ResourceTableSource.h"

namespace {

void generate(int argc, char** argv) {
  if (argc < 3 || argc % 2 != 1) {
    throw zel::tools::ToolError("usage: zel_restable <output.cpp> <symbol> [<resource name> <file>]...");
  }
  std::vector<zel::tools::ResourceFile> resources;
  for (int i = 3; i < argc; i += 2) {
    resources.push_back({argv[i], zel::tools::readFileBytes(argv[i + 1])});
  }
  const std::string source = zel::tools::makeResourceTableSource(resources, argv[2]);
  zel::tools::writeFileBytes(argv[1], {reinterpret_cast<const std::uint8_t*>(source.data()), source.size()});
}

} // namespace

int main(int argc, char** argv) {
  return zel::tools::runTool("zel_restable", generate, argc, argv);
}
