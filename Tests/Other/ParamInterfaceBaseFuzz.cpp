// Runs arbitrary bytes as requests on the audio side's base of a small
// instance (a master registry with two parameters, the base as its history).
// The input is a run of requests, each a u16 byte length and that many
// bytes. Whatever the bytes, a request ends in success or an error, nothing
// reads outside them, and every update the base queues reads back whole as
// the record of its name.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "AudioCreatorTable.h"
#include "Core/CCreatorTable.h"
#include "Core/CMemoryReader.h"
#include "Other/CParamInterfaceBase.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "Other/CParamInterfaceMessage.h"
#include "Other/CParamMessageReader.h"
#include "Other/ParamInterfaceUpdates.h"
#include "OtherCreatorTable.h"
#include "Support/FuzzObjects.h"

using namespace zel;

namespace {

constexpr auto check = test::fuzzCheck;
constexpr auto add = test::addInitialised;

class FuzzBase : public CParamInterfaceBase {
protected:
  ~FuzzBase() override = default;
};

const CCreatorRecord kFuzzTable[] = {
    {"fuzz:param-interface-base", &createObject<FuzzBase>, &CParamInterfaceBase::registerHandlers},
    {"", nullptr, nullptr},
};

// The definitions, made once for the process.
struct Definitions {
  CObject* shared;

  Definitions() {
    CObject::registerHandlers(g_objectClassTable);
    check(registerCreatorTable(g_coreCreatorTable) == nullptr);
    check(registerCreatorTable(g_audioCreatorTable) == nullptr);
    check(registerCreatorTable(g_otherCreatorTable) == nullptr);
    check(registerCreatorTable(kFuzzTable) == nullptr);
    CObject* defs = test::newFuzzParamDefs();
    shared = g_sharedRoot;
    add(defs, "audio:param", "preset-name",
        {{"element-size", "1"}, {"data-type", "string"}, {"converter", "audio.paramcvt.text"},
         {"def-values", "Default"}, {"is-storable", "true"}, {"is-single-group", "true"},
         {"is-single-element", "true"}});
  }
};

// One instance per input, so that every input starts from the same state.
struct Instance {
  CObject* root;
  CParamInterfaceBaseConnectorUni* connector;
  int32_t client = -1;

  Instance() {
    root = CObject::create();
    root->setupNew(nullptr);
    add(root, "audio:audio-env", "audio-env", {});
    auto* collector = dynamic_cast<CAudioParamCollector*>(
        add(root, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}));
    connector = dynamic_cast<CParamInterfaceBaseConnectorUni*>(
        add(root, "other:param-interface-base-connector-uni", "interface-base-connector", {}));
    add(root, "fuzz:param-interface-base", "interface-base",
        {{"base-connector", "^interface-base-connector"}, {"param-collector", "^param-collector"},
         {"undo-count-max", "8"}});
    add(root, "audio:param-registry", "param-registry",
        {{"id", "FZ"}, {"hierarchy", "plugin.modMain"}, {"is-master", "true"}, {"def-name-remap", "plugin=audio"},
         {"param-collector", "^param-collector"}, {"param-undo", "^interface-base"},
         {"preset-name-param", "plugin.modMain.preset-name"}, {"preset-naming", "Fuzz preset"}});
    for (const char* name : {"gain", "preset-name"}) collector->getParam(CString("plugin.modMain.") + name);
    collector->bindParams();
    check(connector->registerClient(nullptr, client) == nullptr);
  }
  ~Instance() { root->release(); }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
};

template <class R>
void readsBack(CMemoryReader& in) {
  R record;
  CError* e = readParamFields(in, record);
  check(e == nullptr);
}

// Every queued update is one of the base's and reads back whole.
void checkUpdates(Instance& instance) {
  CByteBuffer message;
  while (instance.connector->popMessage(instance.client, message)) {
    CMemoryReader in(message.getData(), int32_t(message.getSize()));
    CString name;
    check(CParamInterfaceMessage::readName(in, name) == nullptr);
    if (name.compare(CString(CParamUpdateUndoHistory::kName)) == 0) readsBack<CParamUpdateUndoHistory>(in);
    else if (name.compare(CString(CParamUpdateParamInfo::kName)) == 0) readsBack<CParamUpdateParamInfo>(in);
    else if (name.compare(CString(CParamUpdateParam::kName)) == 0) readsBack<CParamUpdateParam>(in);
    else if (name.compare(CString(CParamUpdateRegistry::kName)) == 0) readsBack<CParamUpdateRegistry>(in);
    else if (name.compare(CString(CParamUpdateRegistryData::kName)) == 0) readsBack<CParamUpdateRegistryData>(in);
    else check(false);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  static Definitions definitions;
  Instance instance;
  test::forEachPiece(data, size, [&](const uint8_t* bytes, int32_t length) {
    CMemoryReader request(bytes, length);
    delete instance.connector->processClientData(request);
    checkUpdates(instance);
  });
  return 0;
}
