// Reads arbitrary bytes as a preset stream, a bank stream and a bank list,
// bare or inside an "aprs" or "abnk" block. Whatever loads must save to bytes
// that load back and save the same; a failed load must leave its target as it
// was. The first byte picks the form.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"

namespace {

using namespace zel;

// Bounds the memory a small input may inflate to.
constexpr uint32_t kRawLimit = 1u << 22;

void check(bool ok) {
  if (!ok) std::abort();
}

template <class T>
bool save(const T& object, CByteBuffer& out) {
  CWriteSeqBuffer stream;
  CError* e = object.save(stream);
  delete e;
  stream.takeData(out);
  return !e;
}

bool same(const CByteBuffer& a, const CByteBuffer& b) {
  return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp(a.getData(), b.getData(), a.getSize()) == 0);
}

// A preset or bank whose content before the load is known.
void prime(CAudioPreset& p) {
  p.name = CString("before");
  p.findOrAddEntry(CString("k")).allocate(3);
  std::memset(p.findOrAddEntry(CString("k")).getData(), 7, 3);
}
void prime(CAudioPresetBank& b) {
  b.name = CString("before");
  prime(*appendNewPreset(b.presets));
}

template <class T>
void fuzzStream(const uint8_t* data, size_t size, bool inBlock, uint32_t tag) {
  CByteBuffer content;
  CMemoryReader raw(data, int32_t(size));
  if (inBlock) {
    CError* e = raw.readCompressedData(content, tag, kRawLimit);
    delete e;
    if (e) return;
    data = content.getData();
    size = content.getSize();
  }
  T target;
  prime(target);
  CByteBuffer before;
  check(save(target, before));
  CMemoryReader in(data, int32_t(size));
  if (CError* e = target.load(in)) {
    delete e;
    CByteBuffer after;
    check(save(target, after) && same(before, after));
    return;
  }
  CByteBuffer first, second;
  if (!save(target, first)) return; // a text too long to write
  T back;
  CMemoryReader again(first.getData(), int32_t(first.getSize()));
  CError* e = back.load(again);
  check(!e);
  check(save(back, second) && same(first, second));
}

void fuzzList(const uint8_t* data, size_t size) {
  CArray<CAudioPresetBank*> banks;
  CMemoryReader in(data, int32_t(size));
  CError* e = CAudioPresetBank::loadList(in, banks, 4);
  if (e) check(banks.count == 0);
  delete e;
  for (CAudioPresetBank* b : banks) delete b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t selector = data[0] % 5;
  ++data;
  --size;
  switch (selector) {
  case 0: fuzzStream<CAudioPreset>(data, size, false, 0); break;
  case 1: fuzzStream<CAudioPresetBank>(data, size, false, 0); break;
  case 2: fuzzStream<CAudioPreset>(data, size, true, CAudioPreset::kFileTag); break;
  case 3: fuzzStream<CAudioPresetBank>(data, size, true, CAudioPresetBank::kFileTag); break;
  default: fuzzList(data, size); break;
  }
  return 0;
}
