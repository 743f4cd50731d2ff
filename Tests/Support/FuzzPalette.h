#pragma once
// The palette of the palette fuzz targets: the creator tables and a shared
// root, set up once, then under a fresh root a "ui:dynamic-palette" and its
// three colours ("Panel", "Grad" of three steps, the hoverable "Knob").
// Header-only, as FuzzObjects.h.

#include "Core/CCreatorTable.h"
#include "Core/CEventRegistry.h"
#include "Core/CObject.h"
#include "Other/CDynamicColor.h"
#include "Other/CDynamicPalette.h"
#include "OtherCreatorTable.h"
#include "Support/FuzzObjects.h"

namespace zel::test {

// Once per process: the tables, and a shared root, so that the objects made
// while it exists stay writable.
inline void setUpFuzzPalettes() {
  CObject::registerHandlers(g_objectClassTable);
  fuzzCheck(registerCreatorTable(g_coreCreatorTable) == nullptr);
  fuzzCheck(registerCreatorTable(g_otherCreatorTable) == nullptr);
  newFuzzSharedRoot();
}

// A fresh root with an event registry, the process set up on the first call.
inline CObject* newFuzzPaletteRoot() {
  static const bool ready = (setUpFuzzPalettes(), true);
  (void)ready;
  CObject* root = CObject::create();
  root->setupNew(new CEventRegistry());
  return root;
}

inline CDynamicPalette* addFuzzPalette(CObject* root) {
  return dynamic_cast<CDynamicPalette*>(addInitialised(root, "ui:dynamic-palette", "palette", {}));
}

struct FuzzColours {
  CDynamicColor* panel;
  CDynamicColor* grad;
  CDynamicColor* knob;
  CDynamicColor* const* begin() const { return &panel; }
  CDynamicColor* const* end() const { return &knob + 1; }
};

// The three colours in the palette; editable gives each features a record
// may change and "Grad" a default copied from "Panel".
inline FuzzColours addFuzzColours(CDynamicPalette* palette, bool editable) {
  auto add = [&](const char* name, FuzzAttributes attributes, FuzzAttributes extra) {
    auto* colour =
        dynamic_cast<CDynamicColor*>(addInitialisedWith(palette, "ui:dynamic-color", name, attributes,
                                                    editable ? extra : FuzzAttributes{}));
    fuzzCheck(colour != nullptr);
    return colour;
  };
  FuzzColours c;
  c.panel = add("Panel",
                {{"palette", "palette"}, {"gradient-size", "1"}, {"tone", "454545"}, {"contrast", "0.5"},
                 {"opacity", "1"}},
                {{"editable-features", "bcot"}});
  c.grad = add("Grad",
               {{"palette", "palette"}, {"gradient-size", "3"}, {"tone", "000000"}, {"tone2", "808080"},
                {"tone3", "FFFFFF"}, {"contrast", "0.4"}, {"opacity", "0.8"}},
               {{"copy-default-from", "Panel"}, {"editable-features", "bt"}});
  c.knob = add("Knob",
               {{"palette", "palette"}, {"gradient-size", "1"}, {"is-hoverable", "true"}, {"tone", "C08040"},
                {"contrast", "0.5"}, {"opacity", "1"}, {"hover-brightness", "12"}},
               {{"editable-features", "o"}});
  return c;
}

} // namespace zel::test
