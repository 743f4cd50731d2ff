// Runs arbitrary bytes as the content of the palette cache through a fresh
// palette, before its three colours ("Panel", "Grad" of three steps, the
// hoverable "Knob") take their records; then every colour is looked up,
// recomputed and looked up again. Whatever the bytes, the cache is read or
// dropped whole, nothing reads outside them, every lookup gives a ramp with
// a full shade table, and a cache that was read writes back to bytes that
// read to the same records.

#include <cstdint>
#include <cstring>

#include "Other/CShadeRamp.h"
#include "Support/FuzzPalette.h"
#include "Support/SameBytes.h"

using namespace zel;

namespace {

constexpr auto check = test::fuzzCheck;

CByteBuffer copyOf(const uint8_t* data, size_t size) {
  CByteBuffer b{int32_t(size)};
  if (size) std::memcpy(b.getData(), data, size);
  return b;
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
  CObject* root = test::newFuzzPaletteRoot();
  CDynamicPalette* palette = test::addFuzzPalette(root);
  check(palette->readCacheData(copyOf(data, size)) == nullptr);
  if (palette->isCacheDirty()) {
    // Damaged: dropped whole.
    check(palette->getColorRecords().count == 0);
  } else {
    CByteBuffer written;
    palette->writeCacheData(written);
    CObject* other = CObject::create();
    other->setupNew(nullptr);
    CDynamicPalette* again = test::addFuzzPalette(other);
    check(again->readCacheData(written) == nullptr && !again->isCacheDirty());
    check(again->getColorRecords().count == palette->getColorRecords().count);
    CByteBuffer rewritten;
    again->writeCacheData(rewritten);
    check(test::sameBytes(written, rewritten));
    other->release();
  }

  const test::FuzzColours colours = test::addFuzzColours(palette, false);
  lookUp(palette);
  for (CDynamicColor* c : colours) {
    check(c->getData() != nullptr);
    c->setReady(true);
    check(c->update() == nullptr);
  }
  lookUp(palette);
  root->release();
  return 0;
}
