// Reads arbitrary bytes as one zlib-form block and as a bare zlib stream
// through the inflating stream, and checks that a block written from the
// same bytes reads back unchanged. Any input must end in content or an
// error: no over-read, no hang, no content of another size than the head's.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CInputZipStream.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/RawBytes.h"

namespace {

constexpr uint32_t kAdat = 0x74616461; // "adat"
// Bounds the memory a small input may inflate to.
constexpr uint32_t kRawLimit = 1u << 20;

void check(bool ok) {
  if (!ok) std::abort();
}

void readBlock(const uint8_t* data, size_t size) {
  zel::CMemoryReader in(data, int32_t(size));
  zel::CByteBuffer out;
  zel::CError* e = in.readCompressedData(out, kAdat, kRawLimit);
  if (!e) check(size >= 12 && out.getSize() == zel::loadU32LE(data + 4));
  delete e;
}

// The stream alone, read in pieces whose sizes the input's first byte picks.
void readZipStream(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const int32_t piece = 1 + data[0] * 257;
  zel::CMemoryReader source(data + 1, int32_t(size - 1));
  zel::CInputZipStream zip;
  zel::CError* e = zip.open(source);
  zel::CByteBuffer out(piece);
  for (uint32_t total = 0; !e && total < kRawLimit; total += uint32_t(piece)) e = zip.read(out.getData(), piece);
  delete e;
  delete zip.readEnd();
  delete zip.close();
}

void roundTrip(const uint8_t* data, size_t size) {
  zel::CByteBuffer content{int32_t(size)};
  if (size) std::memcpy(content.getData(), data, size);
  zel::CWriteSeqBuffer block;
  check(block.writeCompressedData(content, kAdat) == nullptr);
  zel::CByteBuffer bytes;
  block.takeData(bytes);
  zel::CMemoryReader in(bytes.getData(), int32_t(bytes.getSize()));
  zel::CByteBuffer back;
  check(in.readCompressedData(back, kAdat) == nullptr);
  check(back.getSize() == size && (size == 0 || std::memcmp(back.getData(), data, size) == 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  readBlock(data, size);
  readZipStream(data, size);
  roundTrip(data, size);
  return 0;
}
