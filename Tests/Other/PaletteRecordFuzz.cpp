// Runs arbitrary bytes as the palette record through applyParamData into a
// palette of three editable colours ("Panel", "Grad" of three steps with a
// copied default, the hoverable "Knob"). Whatever the bytes, nothing reads
// outside them, the palette ends not applying with every colour ready, and
// its own record of the result applies again without error and writes back
// to the same bytes.

#include <cstdint>
#include <cstring>

#include "Core/CCreatorTable.h"
#include "Core/CEventRegistry.h"
#include "Other/CDynamicColor.h"
#include "Other/CDynamicPalette.h"
#include "OtherCreatorTable.h"
#include "Support/FuzzObjects.h"
#include "Support/SameBytes.h"

using namespace zel;

namespace {

constexpr auto check = test::fuzzCheck;

void setUp() {
  CObject::registerHandlers(g_objectClassTable);
  check(registerCreatorTable(g_coreCreatorTable) == nullptr);
  check(registerCreatorTable(g_otherCreatorTable) == nullptr);
  CObject* shared = CObject::create();
  shared->setupNew(nullptr);
  g_sharedRoot = shared;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  static bool ready = (setUp(), true);
  (void)ready;

  CObject* root = CObject::create();
  root->setupNew(new CEventRegistry());
  auto* palette = dynamic_cast<CDynamicPalette*>(test::addInitialised(root, "ui:dynamic-palette", "palette", {}));
  CDynamicColor* colours[] = {
      dynamic_cast<CDynamicColor*>(test::addInitialised(palette, "ui:dynamic-color", "Panel",
                                                        {{"palette", "palette"},
                                                         {"gradient-size", "1"},
                                                         {"tone", "454545"},
                                                         {"contrast", "0.5"},
                                                         {"opacity", "1"},
                                                         {"editable-features", "bcot"}})),
      dynamic_cast<CDynamicColor*>(test::addInitialised(palette, "ui:dynamic-color", "Grad",
                                                        {{"palette", "palette"},
                                                         {"gradient-size", "3"},
                                                         {"tone", "000000"},
                                                         {"tone2", "808080"},
                                                         {"tone3", "FFFFFF"},
                                                         {"contrast", "0.4"},
                                                         {"opacity", "0.8"},
                                                         {"copy-default-from", "Panel"},
                                                         {"editable-features", "bt"}})),
      dynamic_cast<CDynamicColor*>(test::addInitialised(palette, "ui:dynamic-color", "Knob",
                                                        {{"palette", "palette"},
                                                         {"gradient-size", "1"},
                                                         {"is-hoverable", "true"},
                                                         {"tone", "C08040"},
                                                         {"contrast", "0.5"},
                                                         {"opacity", "1"},
                                                         {"hover-brightness", "12"},
                                                         {"editable-features", "o"}})),
  };
  for (CDynamicColor* c : colours) check(c != nullptr);

  CByteBuffer bytes{int32_t(size)};
  if (size) std::memcpy(bytes.getData(), data, size);
  delete palette->applyParamData(bytes);
  check(!palette->isApplying());
  for (CDynamicColor* c : colours) check(c->isReady());

  CByteBuffer written;
  check(palette->writeParamData(written) == nullptr);
  check(palette->applyParamData(written) == nullptr);
  CByteBuffer again;
  check(palette->writeParamData(again) == nullptr);
  check(test::sameBytes(written, again));
  root->release();
  return 0;
}
