#pragma once
// "font": one typeface of the shared data with a font per style. Each child
// whose "is-font-style" is true declares the style its name gives and loads
// the font its "file" names (an embedded resource, else a file); other
// children are ignored. A later child of a style replaces the earlier font.
//
// Loaded with the shared root, before any editor exists; afterwards only
// read: getFont is [any thread] (the main thread and the paint workers draw
// with the fonts without a lock).

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CObject.h"

namespace zel {

class CFont;

class CFontObject : public CObject {
public:
  // Style slots, the index users take a font by.
  enum Style : int32_t { kBold = 0, kBoldItalic = 1, kItalic = 2, kRegular = 3, kSuperscript = 4, kStyleCount = 5 };

  CFontObject() = default;

  static CObject* create();
  // CObject's entries only.
  static void registerHandlers(CClassTable& table);

  // Makes the five slots, then a font per style child in child order. An
  // unknown style name stops there ("Unknown font style '%1'."); a font that
  // cannot be read fails with the loader's error and stays in its slot with
  // what was read. Fonts made before a failure stay.
  [[nodiscard]] CError* initChilds() override;

  // [any thread] The font of the style; null for a style no child declares
  // or an index outside the slots.
  CFont* getFont(int32_t style) const { return style >= 0 && style < fonts.count ? fonts[style] : nullptr; }

protected:
  // Destroys the fonts, the last slot first.
  ~CFontObject() override;

private:
  CArray<CFont*> fonts;
};

} // namespace zel
