// Reads arbitrary bytes as a data-item stream, a storage stream and a
// value-block stream. Whatever loads must save, and what it saves must load
// back and save to the same bytes; a failed load must leave its target as it
// was. The first byte picks the stream and the storage's format.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"

namespace {

using namespace zel;

void check(bool ok) {
  if (!ok) std::abort();
}

template <class Fn>
bool save(CByteBuffer& out, Fn&& write) {
  CWriteSeqBuffer stream;
  CError* e = write(stream);
  delete e;
  stream.takeData(out);
  return !e;
}

bool same(const CByteBuffer& a, const CByteBuffer& b) {
  return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp(a.getData(), b.getData(), a.getSize()) == 0);
}

void fuzzData(const uint8_t* data, size_t size) {
  CAudioParamData items;
  items.addString(CString("before"));
  CMemoryReader in(data, int32_t(size));
  if (CError* e = items.load(in)) {
    delete e;
    check(items.items.count == 1 && items.getString(1).equals("before"));
    return;
  }
  CByteBuffer first, second;
  if (!save(first, [&](COutputStream& out) { return items.save(out); })) return; // an overlong text
  CAudioParamData back;
  CMemoryReader again(first.getData(), int32_t(first.getSize()));
  CError* e = back.load(again);
  check(!e);
  check(save(second, [&](COutputStream& out) { return back.save(out); }) && same(first, second));
}

void fuzzStorage(uint8_t selector, const uint8_t* data, size_t size) {
  const CAudioParamFormat format{1 + selector % 3, uint32_t(selector / 3 % 3), 0, 0};
  CAudioParamStorage storage;
  storage.setFormat(format);
  const double kept[] = {0};
  storage.setDefaults(kept, format.holdsItems() ? 0 : 1, CAudioParamData());
  CMemoryReader in(data, int32_t(size));
  if (CError* e = storage.load(in)) {
    delete e;
    check(storage.getGroupCount() == 0 && storage.data.items.count == 0);
    return;
  }
  CByteBuffer first, second;
  if (!save(first, [&](COutputStream& out) { return storage.save(out, -1); })) return;
  CAudioParamStorage back;
  back.setFormat(format);
  CMemoryReader again(first.getData(), int32_t(first.getSize()));
  CError* e = back.load(again);
  check(!e);
  check(save(second, [&](COutputStream& out) { return back.save(out, -1); }) && same(first, second));
}

void fuzzBlock(const uint8_t* data, size_t size) {
  CAudioParamValueBlock::CBuffer buffer;
  CAudioParamValueBlock block;
  CMemoryReader in(data, int32_t(size));
  if (CError* e = CAudioParamValueBlock::load(buffer, in, block, nullptr)) {
    delete e;
    check(block.data == nullptr);
    return;
  }
  CByteBuffer first, second;
  if (!save(first, [&](COutputStream& out) { return block.save(out); })) return;
  // Applied where the sizes stay small: a group index or gap is not bounded
  // by the bytes of a block.
  const int64_t end = (int64_t(block.first) + block.count) * block.format.elementSize;
  if ((block.group < 64 || block.group == CAudioParamValueBlock::kAllGroups) && end < 4096) {
    CAudioParamStorage storage;
    storage.setFormat(block.format);
    storage.applyValues(block);
    storage.applyValues(block);
    // A block whose elements hold no values is refused.
    if (block.format.elementSize < 1)
      check(storage.getGroupCount() == 0);
    else
      check(block.group == CAudioParamValueBlock::kAllGroups || storage.getGroupCount() == block.group + 1);
  }
  CAudioParamValueBlock::CBuffer backBuffer;
  CAudioParamValueBlock back;
  CMemoryReader again(first.getData(), int32_t(first.getSize()));
  CError* e = CAudioParamValueBlock::load(backBuffer, again, back, nullptr);
  check(!e);
  check(save(second, [&](COutputStream& out) { return back.save(out); }) && same(first, second));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t selector = data[0];
  switch (selector % 3) {
  case 0: fuzzData(data + 1, size - 1); break;
  case 1: fuzzStorage(uint8_t(selector / 3), data + 1, size - 1); break;
  default: fuzzBlock(data + 1, size - 1); break;
  }
  return 0;
}
