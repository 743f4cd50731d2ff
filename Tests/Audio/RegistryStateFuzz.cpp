// Activates arbitrary bytes as a preset or a bank in a small master
// registry, plain and inside "aprs" and "abnk" blocks, as host states and
// preset and bank files arrive. Whatever the bytes, an activation ends in
// success or an error, nothing reads outside them, and after an error the
// session bank (captured from the parameters) is byte for byte what it was.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "AudioCreatorTable.h"
#include "Core/CCreatorTable.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Support/FuzzObjects.h"
#include "Support/SameBytes.h"

using namespace zel;

namespace {

constexpr auto check = test::fuzzCheck;
constexpr auto add = test::addInitialised;

struct Instance {
  CObject* shared;
  CObject* root;
  CAudioParamCollector* collector;
  CAudioParamRegistry* registry;

  Instance() {
    CObject::registerHandlers(g_objectClassTable);
    check(registerCreatorTable(g_coreCreatorTable) == nullptr);
    check(registerCreatorTable(g_audioCreatorTable) == nullptr);
    CObject* defs = test::newFuzzParamDefs();
    shared = g_sharedRoot;
    add(defs, "audio:param", "pair",
        {{"element-size", "2"}, {"converter", "audio.paramcvt.real"}, {"converter2", "audio.paramcvt.real"},
         {"min-values", "0 0"}, {"max-values", "5 5"}, {"def-values", "1 2,3 4"}, {"is-storable", "true"}});
    add(defs, "audio:param", "keep",
        {{"element-size", "1"}, {"converter", "audio.paramcvt.real"}, {"min-values", "-1"}, {"max-values", "1"},
         {"def-values", "0"}, {"is-persistent", "true"}});
    add(defs, "audio:param", "preset-name",
        {{"element-size", "1"}, {"data-type", "string"}, {"converter", "audio.paramcvt.text"},
         {"def-values", "Default"}, {"is-storable", "true"}});

    root = CObject::create();
    root->setupNew(nullptr);
    add(root, "audio:audio-env", "audio-env", {});
    collector = dynamic_cast<CAudioParamCollector*>(
        add(root, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}));
    registry = dynamic_cast<CAudioParamRegistry*>(
        add(root, "audio:param-registry", "param-registry",
            {{"id", "FZ"}, {"hierarchy", "plugin.modMain"}, {"is-master", "true"}, {"def-name-remap", "plugin=audio"},
             {"param-collector", "^param-collector"}, {"preset-name-param", "plugin.modMain.preset-name"},
             {"preset-naming", "Fuzz preset"}}));
    for (const char* name : {"gain", "pair", "keep"}) collector->getParam(CString("plugin.modMain.") + name);
    collector->bindParams();
  }

  CByteBuffer session() {
    CWriteSeqBuffer out;
    check(registry->acquireBank(false, out) == nullptr);
    CByteBuffer bytes;
    out.takeData(bytes);
    return bytes;
  }
};

using test::sameBytes;

} // namespace

// First byte: bits 0-1 the way (0 preset, 1 bank, 2 "aprs" block, 3 "abnk"
// block), bit 2 include persistent, bits 3-4 the preset's group (3: all).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  static Instance instance;
  const uint8_t way = data[0] & 3;
  const bool persistent = (data[0] & 4) != 0;
  const int32_t group = ((data[0] >> 3) & 3) == 3 ? -1 : (data[0] >> 3) & 3;
  const CByteBuffer before = instance.session();

  CMemoryReader in(data + 1, int32_t(size - 1));
  CByteBuffer content;
  CError* e = nullptr;
  if (way >= 2) e = in.readCompressedData(content, way == 2 ? CAudioPreset::kFileTag : CAudioPresetBank::kFileTag);
  CMemoryReader block(content.getData(), int32_t(content.getSize()));
  CInputStream& source = way >= 2 ? static_cast<CInputStream&>(block) : static_cast<CInputStream&>(in);
  if (!e) e = (way & 1) ? instance.registry->activateBank(source, persistent)
                        : instance.registry->activatePreset(source, persistent, group);
  if (e) {
    delete e;
    check(sameBytes(instance.session(), before));
  }
  return 0;
}
