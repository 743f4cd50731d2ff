// Runs arbitrary bytes as the content of the palette cache through a fresh
// palette, before its three colours ("Panel", "Grad" of three steps, the
// hoverable "Knob") take their records; then every colour is looked up,
// recomputed and looked up again. Whatever the bytes, the cache is read or
// dropped whole, nothing reads outside them, every lookup gives a ramp with
// a full shade table, and a cache that was read writes back to bytes that
// read to the same records.

#include <cstdint>
#include <cstring>

#include "Core/CCreatorTable.h"
#include "Core/CEventRegistry.h"
#include "Other/CDynamicColor.h"
#include "Other/CDynamicPalette.h"
#include "Other/CShadeRamp.h"
#include "OtherCreatorTable.h"
#include "Support/FuzzObjects.h"

using namespace zel;

namespace {

constexpr auto check = test::fuzzCheck;

void setUp() {
  CObject::registerHandlers(g_objectClassTable);
  check(registerCreatorTable(g_coreCreatorTable) == nullptr);
  check(registerCreatorTable(g_otherCreatorTable) == nullptr);
  // Objects made while a shared root exists stay writable.
  CObject* shared = CObject::create();
  shared->setupNew(nullptr);
  g_sharedRoot = shared;
}

CByteBuffer copyOf(const uint8_t* data, size_t size) {
  CByteBuffer b{int32_t(size)};
  if (size) std::memcpy(b.getData(), data, size);
  return b;
}

bool sameBytes(const CByteBuffer& a, const CByteBuffer& b) {
  return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp(a.getData(), b.getData(), a.getSize()) == 0);
}

CDynamicPalette* newPalette(CObject* root) {
  return dynamic_cast<CDynamicPalette*>(test::addInitialised(root, "ui:dynamic-palette", "palette", {}));
}

// Every lookup answers with a drawable ramp; its shades are read through.
void lookUp(CDynamicPalette* palette) {
  volatile uint32_t sum = 0;
  for (const char* name : {"Panel", "Grad", "Knob", "Knob_Hover", "Grad_Hover"})
    for (double position : {0.0, 0.5, 1.0}) {
      CShadeRamp* ramp = palette->findColor(CString(name), position);
      check(ramp != nullptr && ramp->shades != nullptr);
      for (int32_t i = 0; i < CShadeRamp::kShadeCount * 4; ++i) sum = sum + ramp->shades[i];
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  static bool ready = (setUp(), true);
  (void)ready;

  CObject* root = CObject::create();
  root->setupNew(new CEventRegistry());
  CDynamicPalette* palette = newPalette(root);
  check(palette->readCacheData(copyOf(data, size)) == nullptr);
  if (palette->isCacheDirty()) {
    // Damaged: dropped whole.
    check(palette->getColorRecords().count == 0);
  } else {
    CByteBuffer written;
    palette->writeCacheData(written);
    CObject* other = CObject::create();
    other->setupNew(nullptr);
    CDynamicPalette* again = newPalette(other);
    check(again->readCacheData(written) == nullptr && !again->isCacheDirty());
    check(again->getColorRecords().count == palette->getColorRecords().count);
    CByteBuffer rewritten;
    again->writeCacheData(rewritten);
    check(sameBytes(written, rewritten));
    other->release();
  }

  CDynamicColor* colours[] = {
      dynamic_cast<CDynamicColor*>(test::addInitialised(
          palette, "ui:dynamic-color", "Panel",
          {{"palette", "palette"}, {"gradient-size", "1"}, {"tone", "454545"}, {"contrast", "0.5"}, {"opacity", "1"}})),
      dynamic_cast<CDynamicColor*>(test::addInitialised(palette, "ui:dynamic-color", "Grad",
                                                        {{"palette", "palette"},
                                                         {"gradient-size", "3"},
                                                         {"tone", "000000"},
                                                         {"tone2", "808080"},
                                                         {"tone3", "FFFFFF"},
                                                         {"contrast", "0.4"},
                                                         {"opacity", "0.8"}})),
      dynamic_cast<CDynamicColor*>(test::addInitialised(palette, "ui:dynamic-color", "Knob",
                                                        {{"palette", "palette"},
                                                         {"gradient-size", "1"},
                                                         {"is-hoverable", "true"},
                                                         {"tone", "C08040"},
                                                         {"contrast", "0.5"},
                                                         {"opacity", "1"},
                                                         {"hover-brightness", "12"}})),
  };
  lookUp(palette);
  for (CDynamicColor* c : colours) {
    check(c != nullptr && c->getData() != nullptr);
    c->setReady(true);
    check(c->update() == nullptr);
  }
  lookUp(palette);
  root->release();
  return 0;
}
