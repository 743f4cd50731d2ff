// Feeds bytes to a bank-tree preset list as its shared-bank item, after an
// item of two banks: the list must hold either exactly the banks a whole
// read of the bytes gives or the two banks it held, never a part.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Audio/CAudioPresetBank.h"
#include "Audio/StreamFields.h"
#include "Core/CAppData.h"
#include "Core/CAppDataLocal.h"
#include "Core/CEventRegistry.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Platform/CFolders.h"
#include "Support/FuzzEditorSetUp.h"
#include "UI/CDynListPresets.h"

using namespace zel;

namespace {

constexpr auto check = test::fuzzCheck;
const CString kItem("fuzz-banks");

void setUpStore() {
  char folder[] = "/tmp/zel-banklist-XXXXXX";
  check(mkdtemp(folder) != nullptr);
  CFolders::overrideUserPreferencesFolder(std::string(folder) + "/");
  g_appDataLocal = new CAppDataLocal("Dravlin", "Audio Plug-Ins", "QXR");
}

void storeBytes(const uint8_t* data, size_t size) {
  CByteBuffer content{int32_t(size)};
  for (size_t i = 0; i < size; ++i) content.getData()[i] = data[i];
  if (CError* e = g_appDataLocal->store(kItem, content, nullptr, kAppDataList)) delete e;
}

void storeTwoBanks() {
  CWriteSeqBuffer out;
  check(writeU32(out, 2) == nullptr);
  for (const char* name : {"Mixes", "Drums"}) {
    CAudioPresetBank bank;
    bank.name = CString(name);
    appendNewPreset(bank.presets)->name = CString("5l8l:x");
    check(bank.save(out) == nullptr);
  }
  CByteBuffer bytes;
  out.takeData(bytes);
  storeBytes(bytes.getData(), bytes.getSize());
}

// The bank names a whole read of the bytes gives; false when it fails.
bool wholeRead(const uint8_t* data, size_t size, CStringArray& names) {
  if (size < 4) return false;
  CMemoryReader in(data, int32_t(size));
  uint32_t count = 0;
  if (CError* e = readU32(in, count)) {
    delete e;
    return false;
  }
  if (uint64_t(count) * 8 > size - 4) return false;
  zel::dropError(in.setPosition(0));
  CArray<CAudioPresetBank*> banks;
  CError* e = CAudioPresetBank::loadList(in, banks, count);
  for (CAudioPresetBank* bank : banks) names.add(bank->name);
  for (CAudioPresetBank* bank : banks) delete bank;
  if (e) delete e;
  return !e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  static bool ready = (test::setUpFuzzEditorTables(), setUpStore(), true);
  (void)ready;

  storeTwoBanks();
  // Under a plain object: no bridge, so the store's notice posts nothing and
  // the reload below is the only one.
  CObject* root = CObject::create();
  root->setupNew(new CEventRegistry());
  CObject* ui = test::addInitialised(root, "core:object", "ui", {});
  auto* list = dynamic_cast<CDynListPresets*>(
      test::addInitialised(ui, "ui:dynlist-presets", "list", {{"store-name", "fuzz-banks"}, {"is-show-banks", "true"}}));
  check(list != nullptr);
  check(list->getStoreBanks().count == 2);

  storeBytes(data, size);
  check(list->runEvent(CString("shared-banks-update")) == nullptr);
  CStringArray expected;
  const bool replaced = size > 0 && wholeRead(data, size, expected);
  const auto& banks = list->getStoreBanks();
  if (replaced) {
    check(banks.count == expected.count);
    for (int32_t i = 0; i < banks.count; ++i) check(banks[i]->name.compare(*expected[i]) == 0);
  } else {
    check(banks.count == 2);
    check(banks[0]->name.compare(CString("Mixes")) == 0 && banks[1]->name.compare(CString("Drums")) == 0);
  }
  root->release();
  return 0;
}
