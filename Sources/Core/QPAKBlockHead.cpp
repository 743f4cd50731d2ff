/*
 * Writes and parses the block head with the same field offsets and the same check over the sizes.
 * The parser fills head as it goes, so after a failure the caller can still report the values read
 * so far.
 */
#include "Core/QPAKBlockHead.h"

#include <zlib.h>

#include "Core/QPAKEncoder.h"
#include "Core/RawBytes.h"

namespace zel {

namespace {

// Covers the 8 bytes of both sizes but not the id, which the parser compares directly.
uint32_t sizesCheck(const uint8_t* sizes) {
  return uint32_t(adler32(1, sizes, 8));
}

} // namespace

void writeQPAKBlockHead(uint8_t* bytes, uint32_t id, uint32_t rawSize, uint32_t packedSize) {
  storeU32LE(bytes, id);
  storeU32LE(bytes + 4, rawSize);
  storeU32LE(bytes + 8, packedSize);
  storeU32LE(bytes + 12, sizesCheck(bytes + 4));
}

EQPAKHead parseQPAKBlockHead(const uint8_t* bytes, size_t available, uint32_t expectedId, SQPAKBlockHead& head,
                             uint32_t rawLimit) {
  if (available < kQPAKBlockIdSize) return EQPAKHead::NeedMore;
  head.id = loadU32LE(bytes);
  if (head.id != expectedId) return EQPAKHead::InvalidId;
  if (available < kQPAKBlockHeadSize) return EQPAKHead::NeedMore;
  head.rawSize = loadU32LE(bytes + 4);
  head.packedSize = loadU32LE(bytes + 8);
  head.storedCheck = loadU32LE(bytes + 12);
  head.computedCheck = sizesCheck(bytes + 4);
  if (head.storedCheck != head.computedCheck) return EQPAKHead::HeadCRC;
  // No decoder takes sizes of 2^31 or more, whatever the caller allows.
  const uint32_t limit = rawLimit < 0x7FFFFFFFu ? rawLimit : 0x7FFFFFFFu;
  // For limits near 2^31 this bound itself exceeds 2^31 - 1, so the packed size is also tested
  // against that maximum.
  const uint64_t packedLimit = qpakBound(limit);
  if (head.rawSize > limit || head.packedSize > 0x7FFFFFFFu || head.packedSize > packedLimit)
    return EQPAKHead::TooLarge;
  return EQPAKHead::Ok;
}

} // namespace zel
