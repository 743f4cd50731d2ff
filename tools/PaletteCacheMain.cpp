// zel_palettecache <UserInterface.xml text source> <output> [<record output>]
// Writes the palette cache item of the user interface's palette, every
// colour built once, for the product to embed as its default; and the item
// of the palette's record, the shared palette parameter's default.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "common/FileIo.h"
#include "common/ToolError.h"
#include "common/ToolMain.h"
#include "palettecache/PaletteCacheBuilder.h"

namespace {

void build(int argc, char** argv) {
  if (argc != 3 && argc != 4)
    throw zel::tools::ToolError("usage: zel_palettecache <UserInterface.xml> <output> [<record output>]");
  const std::vector<std::uint8_t> text = zel::tools::readFileBytes(argv[1]);
  std::string work = (std::filesystem::temp_directory_path() / "zel-palettecache-XXXXXX").string();
  if (!mkdtemp(work.data())) throw zel::tools::ToolError("cannot make a work folder in " + work);
  std::vector<std::uint8_t> item;
  std::vector<std::uint8_t> record;
  try {
    item = zel::tools::buildPaletteCache(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), work,
                                         argc == 4 ? &record : nullptr);
  } catch (const zel::tools::ToolError& error) {
    std::filesystem::remove_all(work);
    throw zel::tools::ToolError(std::string(argv[1]) + ": " + error.what());
  }
  std::filesystem::remove_all(work);
  zel::tools::writeFileBytes(argv[2], item);
  if (argc == 4) zel::tools::writeFileBytes(argv[3], record);
}

} // namespace

int main(int argc, char** argv) { return zel::tools::runTool("zel_palettecache", build, argc, argv); }
