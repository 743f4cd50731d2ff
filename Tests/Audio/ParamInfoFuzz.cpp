// Reads arbitrary bytes as a parameter description stream, as the editor's
// side reads one from a message. Any input must end in a description or an
// error that leaves the owner empty: no over-read, no size taken from a
// count the bytes cannot back. A description that loads writes a stream
// that loads again.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Audio/CAudioParamInfo.h"
#include "AudioCreatorTable.h"
#include "Core/CCreatorTable.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// A global shared root holding a few converters, as the shared data does.
zel::CObject* makeSharedRoot() {
  zel::CObject::registerHandlers(zel::g_objectClassTable);
  check(zel::registerCreatorTable(zel::g_coreCreatorTable) == nullptr);
  check(zel::registerCreatorTable(zel::g_audioCreatorTable) == nullptr);
  zel::CObject* root = zel::CObject::create();
  root->setupNew(nullptr);
  const char* const converters[][2] = {{"audio:cvt-freq", "f"}, {"audio:cvt-real", "r"}, {"audio:cvt-text", "t"},
                                       {"audio:cvt-enum", "e"}};
  for (const auto& c : converters) {
    zel::CObject* child = nullptr;
    check(root->addChild(&child, zel::CString(c[0]), zel::CString(c[1]), 0) == nullptr);
    check(child->init() == nullptr && child->initAttributes() == nullptr && child->initChilds() == nullptr);
  }
  return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  static zel::CObject* const root = makeSharedRoot();
  zel::g_sharedRoot = root;
  zel::COwned<zel::CAudioParamInfo> owner;
  zel::CMemoryReader in(data, int32_t(size));
  zel::CError* e = zel::CAudioParamInfo::loadInto(owner, in);
  check(!e == bool(owner));
  delete e;
  if (!owner) return 0;
  zel::CWriteSeqBuffer out;
  check(owner->save(out) == nullptr);
  zel::CByteBuffer bytes;
  out.takeData(bytes);
  zel::COwned<zel::CAudioParamInfo> again;
  zel::CMemoryReader back(bytes.getData(), int32_t(bytes.getSize()));
  check(zel::CAudioParamInfo::loadInto(again, back) == nullptr);
  return 0;
}
