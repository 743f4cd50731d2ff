#pragma once
// A user-interface tree for palette tests: a root with an event registry,
// standing in as the shared root so that its objects stay writable, the
// product's other creator tags, and data-set text loaded into it.

#include <string>

#include "Core/CObject.h"
#include "Support/DataSetLoad.h"
#include "Support/ObjectTree.h"

namespace zel {
class CColorSwatch;
class CDynamicColor;
class CDynamicPalette;
} // namespace zel

namespace zel::test {

class PaletteTree {
public:
  PaletteTree();
  PaletteTree(const PaletteTree&) = delete;
  PaletteTree& operator=(const PaletteTree&) = delete;

  // Compiles the data-set text and loads it into the root; the load's error
  // lines, empty on success.
  std::string load(const std::string& xml);
  // Objects at a path from the root; null when missing or of another class.
  CDynamicPalette* palette(const char* path = "palette");
  CDynamicColor* color(const char* path);
  CColorSwatch* swatch(const char* path);
  // Releases the whole tree now, as closing the editor does.
  void release();

  RootObject root;

private:
  SharedRootScope m_shared;
};

} // namespace zel::test
