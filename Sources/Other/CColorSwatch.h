#pragma once
// "ui:color-swatch": numbers a set of palette colours. Controls keep a small
// colour index and reach the palette colour name through a swatch. Each
// child with "is-color" true enters its "color" under its "index" (0 when
// absent); a later child with the same index replaces the earlier name.
//
// Filled in initChilds and only read afterwards, on the [main thread].

#include <cstdint>

#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zel {

class CColorSwatch : public CObject {
public:
  CColorSwatch() = default;

  static CObject* create();
  // CObject's entries only.
  static void registerHandlers(CClassTable& table);

  [[nodiscard]] CError* initChilds() override;

  // The colour name of the index; null when the index has no entry.
  const CString* getColorName(int32_t index) const;
  const CTreeMap<int32_t, CString>& getColors() const { return colors; }

protected:
  ~CColorSwatch() override = default;

private:
  CTreeMap<int32_t, CString> colors;
};

} // namespace zel
