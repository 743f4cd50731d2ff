// Feeds arbitrary bytes to the QPAK block head parser, both decoders (format
// 3 by both of its paths, which must agree) and the block reader (in place,
// copied from a positioned stream and from one without a position), and
// checks that the encoder's output of the same bytes decodes back to them.
// An input is read as one block: 16 head bytes, then the packed stream.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/QPAKBlockHead.h"
#include "Core/QPAKDecoder.h"
#include "Core/QPAKEncoder.h"
#include "Core/RawBytes.h"

namespace {

constexpr uint32_t kRawLimit = 1u << 16;

using Decoder = int32_t (*)(const uint8_t*, uint32_t, uint8_t*, uint32_t);

// Exact-size heap buffers so that the sanitizers see any stray access.
std::unique_ptr<uint8_t[]> decodeInto(Decoder decoder, const uint8_t* packed, uint32_t packedSize, uint32_t rawSize,
                                      int32_t& r) {
  std::unique_ptr<uint8_t[]> in(new uint8_t[packedSize]);
  std::unique_ptr<uint8_t[]> out(new uint8_t[rawSize]);
  if (packedSize) std::memcpy(in.get(), packed, packedSize);
  r = decoder(in.get(), packedSize, out.get(), rawSize);
  if (r > int32_t(rawSize)) std::abort();
  return out;
}

void decodeInto(Decoder decoder, const uint8_t* packed, uint32_t packedSize, uint32_t rawSize) {
  int32_t r;
  decodeInto(decoder, packed, packedSize, rawSize, r);
}

// The chunked format-3 loop must agree with the checked element decoder:
// the same result or error code, and on success the same bytes.
void compareFormat3Paths(const uint8_t* packed, uint32_t packedSize, uint32_t rawSize) {
  int32_t fast, careful;
  const auto a = decodeInto(zel::decompressQPAK3, packed, packedSize, rawSize, fast);
  const auto b = decodeInto(zel::decompressQPAK3Careful, packed, packedSize, rawSize, careful);
  if (fast != careful || (fast >= 0 && std::memcmp(a.get(), b.get(), rawSize) != 0)) std::abort();
}

// Serves the bytes without a position or direct buffer: the reader copies.
class CPipeInput : public zel::CInputStream {
public:
  CPipeInput(const uint8_t* data, size_t size) : data(data), left(size) {}
  using zel::CInputStream::read;
  [[nodiscard]] zel::CError* read(uint8_t* buffer, int32_t count) override {
    if (count < 1) return nullptr;
    if (size_t(count) > left) return ZEL_ERROR(nullptr, zel::g_emptyString, "@zelstr_CPipeInput_read_EOF end of pipe");
    std::memcpy(buffer, data, size_t(count));
    data += count;
    left -= size_t(count);
    return nullptr;
  }

private:
  const uint8_t* data;
  size_t left;
};

void readBlock(zel::CInputStream& in, const uint8_t* data) {
  zel::CByteBuffer out;
  zel::CError* e = in.readCompressedDataQPAK(out, 0, kRawLimit);
  if (!e && out.getSize() != zel::loadU32LE(data + 4)) std::abort();
  delete e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  if (size >= kQPAKBlockHeadSize) {
    SQPAKBlockHead head;
    const uint32_t rest = uint32_t(std::min<size_t>(size - kQPAKBlockHeadSize, 0x7FFFFFFF));
    const uint8_t* packed = data + kQPAKBlockHeadSize;
    // The reader's road: head first, then only sizes that are really there.
    if (parseQPAKBlockHead(data, size, 0, head, kRawLimit) == EQPAKHead::Ok && head.packedSize <= rest)
      decodeInto(decompressQPAK, packed, head.packedSize, head.rawSize);
    // The decoders themselves, whatever the check says.
    const uint32_t raw = std::min(uint32_t(data[4] | data[5] << 8 | data[6] << 16), kRawLimit);
    compareFormat3Paths(packed, rest, raw);
    decodeInto(decompressQPAK2, packed, rest, raw);

    const int32_t n = int32_t(std::min<size_t>(size, 0x7FFFFFFF));
    CMemoryReaderStatic inPlace(data, n);
    CMemoryReader positioned(data, n);
    CPipeInput pipe(data, size_t(n));
    readBlock(inPlace, data);
    readBlock(positioned, data);
    readBlock(pipe, data);
  }

  std::vector<uint8_t> packed(qpakBound(size));
  const int32_t n = compressQPAK(data, uint32_t(size), packed.data(), packed.size());
  if (n < 0) std::abort();
  std::vector<uint8_t> back(size);
  if (decompressQPAK(packed.data(), uint32_t(n), back.data(), uint32_t(size)) != int32_t(size)) std::abort();
  if (size && std::memcmp(back.data(), data, size) != 0) std::abort();
  return 0;
}
