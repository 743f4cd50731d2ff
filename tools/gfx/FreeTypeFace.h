#pragma once
// FreeType's library and one face of a typeface file, opened together and
// released together; the graphics tools' one way into FreeType's faces.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "common/ToolError.h"

namespace zel::tools {

class FreeTypeFace {
public:
  explicit FreeTypeFace(const std::string& path) {
    if (FT_Init_FreeType(&m_library)) throw ToolError("FreeType cannot start");
    if (FT_New_Face(m_library, path.c_str(), 0, &m_face)) {
      FT_Done_FreeType(m_library);
      throw ToolError(path + ": not a typeface FreeType can read");
    }
  }
  ~FreeTypeFace() {
    FT_Done_Face(m_face);
    FT_Done_FreeType(m_library);
  }
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;
  FT_Face get() const { return m_face; }

private:
  FT_Library m_library = nullptr;
  FT_Face m_face = nullptr;
};

} // namespace zel::tools
