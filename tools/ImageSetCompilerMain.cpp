// zel_isetc <image-set source> <face folder> <output>
// Draws the image set of the text source (Gfx/Imagesets/<name>.xml) and
// writes it as an image-set resource.
#include <string>
#include <string_view>

#include "common/FileIo.h"
#include "common/ToolError.h"
#include "common/ToolMain.h"
#include "isetc/ImageSetCompiler.h"

namespace {

void compile(int argc, char** argv) {
  if (argc != 4) throw zel::tools::ToolError("usage: zel_isetc <image-set source> <face folder> <output>");
  const std::vector<std::uint8_t> text = zel::tools::readFileBytes(argv[1]);
  zel::tools::writeFileBytes(
      argv[3], zel::tools::compileImageSet(argv[1], std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                                           argv[2]));
}

} // namespace

int main(int argc, char** argv) { return zel::tools::runTool("zel_isetc", compile, argc, argv); }
