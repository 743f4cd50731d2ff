// zel_fontc <font list> <face folder> <output folder>
// Writes every font of the list (Gfx/Fonts/fonts.xml) as <output>/<file>,
// drawn with FreeType from the typefaces in the face folder.
#include <string>
#include <string_view>

#include "common/FileIo.h"
#include "common/ToolError.h"
#include "common/ToolMain.h"
#include "fontc/FontCompiler.h"

namespace {

void compile(int argc, char** argv) {
  if (argc != 4) throw zel::tools::ToolError("usage: zel_fontc <font list> <face folder> <output folder>");
  const std::vector<std::uint8_t> text = zel::tools::readFileBytes(argv[1]);
  const auto fonts = zel::tools::readFontList(argv[1], std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  for (const zel::tools::FontSpec& font : fonts)
    zel::tools::writeFileBytes(std::string(argv[3]) + "/" + font.file, zel::tools::compileFont(font, argv[2]));
}

} // namespace

int main(int argc, char** argv) { return zel::tools::runTool("zel_fontc", compile, argc, argv); }
