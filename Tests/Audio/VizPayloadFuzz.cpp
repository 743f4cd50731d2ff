// Reads arbitrary bytes as the two visualisation payloads an editor takes
// in: the first byte picks "viz-data" (block time, source blocks of record
// frames, end mark) or "export-slot-names". Any input must end in a result
// or an error, with no over-read and no memory taken for a count the bytes
// cannot back. Every record read writes a frame that reads back to the same
// bytes.

#include <cstdint>
#include <cstdlib>

#include "Audio/CAudioVizData.h"
#include "Audio/CAudioVizSlotManager.h"
#include "Audio/StreamFields.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Support/SameBytes.h"

namespace {

using namespace zel;

void check(bool ok) {
  if (!ok) std::abort();
}

CByteBuffer frameOf(const CAudioVizData& record) {
  CWriteSeqBuffer out;
  check(record.writeFrame(out) == nullptr);
  CByteBuffer b;
  out.takeData(b);
  return b;
}

void roundTrip(const CAudioVizData& record) {
  const CByteBuffer first = frameOf(record);
  CMemoryReader in(first.getData(), int32_t(first.getSize()));
  CAudioVizData* back = nullptr;
  check(CAudioVizData::readVizData(in, back) == nullptr && back);
  check(test::sameBytes(frameOf(*back), first));
  delete back;
}

void readVizPayload(CMemoryReader& in) {
  double time = 0.0;
  if (CError* e = readF64s(in, &time, 1)) {
    delete e;
    return;
  }
  for (;;) {
    uint32_t n = 0;
    CString name;
    CError* e = readU32(in, n);
    if (!e && n == 0) return;
    if (!e) e = in.readString(name);
    for (uint32_t i = 0; i < n && !e; ++i) {
      CAudioVizData* record = nullptr;
      e = CAudioVizData::readVizData(in, record);
      if (record) roundTrip(*record);
      delete record;
    }
    if (e) {
      delete e;
      return;
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  CMemoryReader in(data + 1, int32_t(size - 1));
  if (data[0] & 1) {
    CTreeMap<int32_t, CString> names;
    delete CAudioVizSlotManager::readExportSlotNames(in, names);
    check(names.count <= CAudioVizSlotManager::kSlotCount);
  } else {
    readVizPayload(in);
  }
  return 0;
}
