// Reads arbitrary bytes as a parameter-interface message, request or update:
// the name, then the record of that name, as the base's and the client's
// handlers read them. Any input must end in a record or an error, with no
// over-read and no memory taken for a count the bytes cannot back. A record
// that reads writes a message that reads back whole and writes the same bytes
// again.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "AudioCreatorTable.h"
#include "Core/CCreatorTable.h"
#include "Core/CMemoryReader.h"
#include "Other/CParamInterfaceMessage.h"
#include "Other/CParamMessageReader.h"
#include "Other/CParamMessageWriter.h"
#include "Other/ParamInterfaceRequests.h"
#include "Other/ParamInterfaceUpdates.h"
#include "Support/SameBytes.h"

namespace {

using namespace zel;

void check(bool ok) {
  if (!ok) std::abort();
}

// A global shared root with the converter that descriptions name.
CObject* makeSharedRoot() {
  CObject::registerHandlers(g_objectClassTable);
  check(registerCreatorTable(g_coreCreatorTable) == nullptr);
  check(registerCreatorTable(g_audioCreatorTable) == nullptr);
  CObject* root = CObject::create();
  root->setupNew(nullptr);
  CObject* converter = nullptr;
  check(root->addChild(&converter, CString("audio:cvt-real"), CString("r"), 0) == nullptr);
  check(converter->init() == nullptr && converter->initAttributes() == nullptr && converter->initChilds() == nullptr);
  return root;
}

using test::sameBytes;

template <class R>
void roundTrip(CMemoryReader& in) {
  R record;
  if (CError* e = readParamFields(in, record)) {
    delete e;
    return;
  }
  CByteBuffer first;
  writeParamMessage(record, first);
  CMemoryReader back(first.getData(), int32_t(first.getSize()));
  CString name;
  check(CParamInterfaceMessage::readName(back, name) == nullptr);
  R again;
  check(readParamFields(back, again) == nullptr);
  int64_t position = 0;
  zel::dropError(back.getPosition(position));
  check(position == int64_t(first.getSize()));
  CByteBuffer second;
  writeParamMessage(again, second);
  check(sameBytes(first, second));
}

struct Entry {
  const char* name;
  void (*run)(CMemoryReader&);
};

template <class R>
constexpr Entry entry() {
  return {R::kName, &roundTrip<R>};
}

const Entry kRecords[] = {
    entry<CParamRequestCreateUndoData>(),       entry<CParamRequestRemoveUndoData>(),
    entry<CParamRequestSubmitUndoData>(),       entry<CParamRequestUndoHistory>(),
    entry<CParamRequestSetUndoHistoryPos>(),    entry<CParamRequestListenParam>(),
    entry<CParamRequestUnlistenParam>(),        entry<CParamRequestChangeParam>(),
    entry<CParamRequestResetParam>(),           entry<CParamRequestListenRegistry>(),
    entry<CParamRequestUnlistenRegistry>(),     entry<CParamRequestSetCurrentProgram>(),
    entry<CParamRequestRenamePreset>(),         entry<CParamRequestActivateFactoryPreset>(),
    entry<CParamRequestActivatePreset>(),       entry<CParamRequestRequestPreset>(),
    entry<CParamRequestRequestBank>(),          entry<CParamRequestSetDefaultPreset>(),
    entry<CParamRequestActivateDefaultPreset>(), entry<CParamRequestExchangeShadowPreset>(),
    entry<CParamRequestUpdateShadowPreset>(),   entry<CParamUpdateUndoHistory>(),
    entry<CParamUpdateParamInfo>(),             entry<CParamUpdateParam>(),
    entry<CParamUpdateRegistry>(),              entry<CParamUpdateRegistryData>(),
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  static CObject* const root = makeSharedRoot();
  g_sharedRoot = root;
  CMemoryReader in(data, int32_t(size));
  CString name;
  if (CError* e = CParamInterfaceMessage::readName(in, name)) {
    delete e;
    return 0;
  }
  for (const Entry& record : kRecords) {
    if (name.compare(CString(record.name)) == 0) record.run(in);
  }
  return 0;
}
