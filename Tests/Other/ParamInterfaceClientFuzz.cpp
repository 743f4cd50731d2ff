// Runs arbitrary bytes as updates on an editor's client that has a parameter
// listener and a registry listener (ids 1). The input is a run of updates,
// each a u16 byte length and that many bytes, run as the client connector
// runs them. Whatever the bytes, an update ends in success or an error,
// nothing reads outside them, and an update that fails leaves the client's
// undo names and position as they were.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "AudioCreatorTable.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Core/CCreatorTable.h"
#include "Core/CMemoryReader.h"
#include "Other/CParamInterfaceClient.h"
#include "Other/CParamInterfaceMessage.h"
#include "Support/FuzzObjects.h"

using namespace zel;

namespace {

constexpr auto check = test::fuzzCheck;

const CCreatorRecord kFuzzTable[] = {
    {"fuzz:param-interface-client", &createObject<CParamInterfaceClient>, &CParamInterfaceClient::registerHandlers},
    {"", nullptr, nullptr},
};

// Listeners that look at what they are given.
struct ParamSink : CParamInterfaceParamListener {
  [[nodiscard]] CError* updateParamInfo(const CAudioParamInfo*) override { return nullptr; }
  void updateParam(const CAudioParamValueBlock& block) override {
    volatile double sum = 0;
    for (int64_t i = 0; block.values && i < block.getValueCount(); ++i) sum = sum + block.values[i];
  }
};

struct RegistrySink : CParamInterfaceRegistryListener {
  void registryListenStarted() override {}
};

// Kept for the process's life; every object it made stays reachable from here.
struct Client {
  CObject* shared = nullptr;
  CObject* root = nullptr;
  CParamInterfaceClient* client = nullptr;
  ParamSink params;
  RegistrySink registries;

  Client() {
    CObject::registerHandlers(g_objectClassTable);
    check(registerCreatorTable(g_coreCreatorTable) == nullptr);
    check(registerCreatorTable(g_audioCreatorTable) == nullptr);
    check(registerCreatorTable(kFuzzTable) == nullptr);
    shared = CObject::create();
    shared->setupNew(nullptr);
    g_sharedRoot = shared;
    // The converter that descriptions name.
    CObject* converter = nullptr;
    check(shared->addChild(&converter, CString("audio:cvt-real"), CString("r"), 0) == nullptr);
    check(converter->init() == nullptr && converter->initAttributes() == nullptr && converter->initChilds() == nullptr);
    root = CObject::create();
    root->setupNew(nullptr);
    CObject* object = nullptr;
    check(root->addChild(&object, CString("fuzz:param-interface-client"), CString("interface-client"), 0) == nullptr);
    client = dynamic_cast<CParamInterfaceClient*>(object);
    check(client != nullptr);
    // No connector: the listens are stored, nothing is sent.
    check(client->addParamListener(CString("plugin.modMain.gain"), &params) == 1);
    int32_t id = 0;
    check(client->addRegistryListener(CString("param-registry"), &registries, id) && id == 1);
  }

  [[nodiscard]] CError* run(const uint8_t* data, int32_t size) {
    std::lock_guard<std::recursive_mutex> lock(client->getUpdateLock());
    CMemoryReader& reader = client->getUpdateReader();
    reader = CMemoryReader(data, size);
    CString name;
    CError* e = CParamInterfaceMessage::readName(reader, name);
    if (!e) e = client->runEvent(name);
    reader = CMemoryReader(nullptr, 0);
    return e;
  }
};

bool sameNames(const CStringArray& a, const CStringArray& b) {
  if (a.count != b.count) return false;
  for (int32_t i = 0; i < a.count; ++i)
    if (a[i]->compare(*b[i]) != 0) return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  static Client instance;
  test::forEachPiece(data, size, [&](const uint8_t* bytes, int32_t length) {
    const CStringArray names(instance.client->getUndoNames());
    const int32_t position = instance.client->getUndoPosition();
    if (CError* e = instance.run(bytes, length)) {
      delete e;
      check(sameNames(names, instance.client->getUndoNames()) && position == instance.client->getUndoPosition());
    }
  });
  return 0;
}
