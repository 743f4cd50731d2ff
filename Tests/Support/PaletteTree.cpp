/*
 * Loads palette data sets into a registry-backed root and finds typed objects in it by path. Text
 * is compiled to bytes before loading, and failures come back as error lines.
 */
#include "Support/PaletteTree.h"

#include "Core/CEventRegistry.h"
#include "Other/CColorSwatch.h"
#include "Other/CDynamicColor.h"
#include "Other/CDynamicPalette.h"
#include "OtherCreatorTable.h"

namespace zel::test {

PaletteTree::PaletteTree() : root(new CEventRegistry()), m_shared(root.get()) { registerOnce(g_otherCreatorTable); }

std::string PaletteTree::load(const std::string& xml) { return takeAllLines(loadBytes(root.get(), compileText(xml), true)); }

CDynamicPalette* PaletteTree::palette(const char* path) {
  return dynamic_cast<CDynamicPalette*>(root->findObject(CString(path)));
}

CDynamicColor* PaletteTree::color(const char* path) { return dynamic_cast<CDynamicColor*>(root->findObject(CString(path))); }

CColorSwatch* PaletteTree::swatch(const char* path) { return dynamic_cast<CColorSwatch*>(root->findObject(CString(path))); }

// Forgetting the root stops its destructor from releasing it again; loads and lookups must not
// follow, since the root pointer is then null.
void PaletteTree::release() {
  root->release();
  root.forget();
}

} // namespace zel::test
