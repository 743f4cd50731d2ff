// Parses arbitrary bytes as a script of stream reads: the first byte of each
// step picks the operation, the rest of the input is the stream. Checks that
// no count or position read from the bytes takes a reader outside its block,
// and that a string or block is only ever handed back whole.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Core/CError.h"
#include "Core/CMemoryReader.h"

using namespace zel;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  const size_t steps = data[0] % 16 + 1;
  if (size < 1 + steps) return 0;
  const uint8_t* ops = data + 1;
  const uint8_t* bytes = ops + steps;
  const int32_t n = int32_t(size - 1 - steps);
  CMemoryReaderStatic reader(bytes, n);

  for (size_t i = 0; i < steps; ++i) {
    int64_t before = 0;
    zel::dropError(reader.getPosition(before));
    CError* e = nullptr;
    const uint8_t op = ops[i];
    switch (op % 6) {
      case 0: {
        CString s("x");
        e = reader.readString(s);
        if (e) check(s.isEmpty());
        break;
      }
      case 1: {
        CByteBuffer b;
        e = reader.readBlock(b);
        check(e ? b.getSize() == 0 : int64_t(b.getSize()) <= n - before - 4);
        break;
      }
      case 2: {
        CString s;
        e = reader.readFixedString(op >> 3, s);
        break;
      }
      case 3:
        e = reader.skip(int32_t(int8_t(op)) * 97);
        break;
      case 4: {
        uint8_t buffer[64];
        uint32_t count = op >> 2;
        e = reader.read(buffer, count);
        check(!e && count <= uint32_t(op >> 2));
        break;
      }
      default: {
        const uint8_t* direct = reader.getDirectBuffer();
        check(direct == nullptr ? before == n : direct == bytes + before);
        uint32_t position = 0;
        e = reader.getPositionInt(position);
        check(!e && position == uint32_t(before));
        break;
      }
    }
    int64_t after = 0;
    zel::dropError(reader.getPosition(after));
    check(after >= 0 && after <= n);
    delete e;
  }
  return 0;
}
