// Runs arbitrary bytes as the palette record through applyParamData into a
// palette of three editable colours ("Panel", "Grad" of three steps with a
// copied default, the hoverable "Knob"). Whatever the bytes, nothing reads
// outside them, the palette ends not applying with every colour ready, and
// its own record of the result applies again without error and writes back
// to the same bytes.

#include <cstdint>
#include <cstring>

#include "Support/FuzzPalette.h"
#include "Support/SameBytes.h"

using namespace zel;

namespace {

constexpr auto check = test::fuzzCheck;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  CObject* root = test::newFuzzPaletteRoot();
  CDynamicPalette* palette = test::addFuzzPalette(root);
  const test::FuzzColours colours = test::addFuzzColours(palette, true);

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
