#include "UI/CDynListPresets.h"

#include "Audio/CAudioParamRegistry.h"
#include "Audio/StreamFields.h"
#include "Core/CAppData.h"
#include "Core/CConsole.h"
#include "Core/CMemoryReader.h"
#include "UI/CTextWrapper.h"
#include "UI/CValueList.h"

namespace zel {

namespace {

// The smallest bank stream: an empty name's length and a preset count.
constexpr int64_t kMinBankBytes = 8;

int32_t argInt(CAttrMap& args, const char* name, int32_t fallback) {
  auto* entry = args.find(CString(name));
  if (!entry) return fallback;
  bool ok = false;
  const int32_t value = entry->value.getInt(&ok);
  return ok ? value : fallback;
}

} // namespace

CObject* CDynListPresets::create() { return createObject<CDynListPresets>(); }

void CDynListPresets::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_EVENT_HANDLER_ARGS(table, "activate-preset", CDynListPresets, onActivatePreset);
  ZEL_EVENT_HANDLER(table, "shared-banks-update", CDynListPresets, onSharedBanksUpdate);
}

CDynListPresets::~CDynListPresets() {
  // The listeners first: a store on another thread must not reach a half-gone owner.
  userListener.attach(nullptr, 0);
  storeListener.attach(nullptr, 0);
  deleteBanks(userBanks);
  deleteBanks(storeBanks);
}

CError* CDynListPresets::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  client.init(this, g_emptyString, g_emptyString, nullptr, CString("interface-client"));
  client.required = true;
  checkRouting = getAttrBool("is-check-routing-compatibility");
  globalData = getAttrBool("is-global-data");
  midSide = getAttrBool("is-mid-side");
  sideChain = getAttrBool("is-sidechain");
  showBanks = getAttrBool("is-show-banks");
  return nullptr;
}

CAppData* CDynListPresets::store() const { return globalData ? g_appDataGlobal : g_appDataLocal; }

CError* CDynListPresets::initChilds() {
  if (CError* e = CObject::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  const CString registry = getAttrString("param-registry");
  if (!registry.isEmpty())
    if (CAudioInterfaceClient* c = client.resolve()) c->addRegistryListener(registry, this, listenerId);
  storeName = getAttrString("store-name");
  if (!storeName.isEmpty()) storeListener.attach(store(), storeName);
  if (!showBanks) {
    userStoreName = getAttrString("store-name-user");
    if (!userStoreName.isEmpty()) userListener.attach(store(), userStoreName);
  }
  if (CError* e = onSharedBanksUpdate()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CDynListPresets::unlinkAll() {
  storeListener.attach(nullptr, 0);
  if (!userStoreName.isEmpty()) userListener.attach(nullptr, 0);
  if (listenerId != -1)
    if (CAudioInterfaceClient* c = client.resolve()) c->removeRegistryListener(listenerId);
  listenerId = -1;
  CObject::unlinkAll();
}

CString CDynListPresets::displayPresetName(const CString& storedName) {
  CString id, shown;
  CAudioParamRegistry::splitPresetName(storedName, id, shown);
  return shown;
}

CString CDynListPresets::shownName(const CString& name) {
  if (name.getLength() <= kShownNameChars) return CTextWrapper::literalText(name);
  return CTextWrapper::literalText(name.mid(0, kShownNameChars) + CString("..."));
}

int32_t CDynListPresets::getSelectedItem(int32_t listId) {
  return showBanks && listId == 1 ? registry.currentProgram : -1;
}

int32_t CDynListPresets::getSubListId(int32_t listId, int32_t item) {
  if (listId == -1) return 0;
  if (showBanks && listId == 0) return item + 1;
  return -1;
}

void CDynListPresets::addBankItems(const CAudioPresetBank& bank, int32_t listId, CStringArray& items) {
  for (const CAudioPreset* preset : bank.presets) {
    CString text = shownName(displayPresetName(preset->name));
    if (checkRouting && !CAudioParamRegistry::isPresetRoutingCompatible(preset->entries, midSide, sideChain)) {
      writeItemState(listId, items.count).unavailable = true;
      text = CString("(n/a) ") + text;
    }
    items.add(text);
  }
}

void CDynListPresets::getItems(int32_t listId, CStringArray& items) {
  if (!showBanks) {
    if (listId != 0 || storeBanks.count == 0) return;
    addBankItems(*storeBanks[0], listId, items);
    if (!userStoreName.isEmpty() && userBanks.count > 0 && userBanks[0]->presets.count > 0) {
      items.add(kSeparatorItemText);
      addBankItems(*userBanks[0], listId, items);
    }
    return;
  }
  if (listId == 0) {
    items.add("Session Bank");
    items.add("Factory ROM");
    for (const CAudioPresetBank* bank : storeBanks) items.add(shownName(bank->name));
  } else if (listId < 3) {
    if (listenerId == -1) return;
    for (const CString* name : listId == 2 ? registry.factory : registry.session) items.add(shownName(displayPresetName(*name)));
  } else if (listId - 3 < storeBanks.count) {
    addBankItems(*storeBanks[listId - 3], listId, items);
  } else {
    items.clear();
    items.add(CString("Invalid list identifier ") + CString::fromInt(listId));
    writeItemState(listId, 0).unavailable = true;
  }
}

void CDynListPresets::updateRegistry(bool factory, const CString& id, const CStringArray& names, int32_t current) {
  registry.update(factory, id, names, current);
  dropError(notifyListUpdated());
}

void CDynListPresets::activate(const CAudioPreset& preset) {
  if (CAudioInterfaceClient* c = client.resolve()) c->sendActivatePreset(listenerId, preset, -1);
}

CError* CDynListPresets::onActivatePreset(CAttrMap& args) {
  if (listenerId == -1) return nullptr;
  const int32_t k = showBanks ? argInt(args, "list-id", 0) - 1 : -1;
  const int32_t index = argInt(args, "index", 0);
  CAudioInterfaceClient* c = client.resolve();
  if (!c) return nullptr;
  if (showBanks) {
    if (k == 0) {
      c->sendSetCurrentProgram(listenerId, index);
    } else if (k == 1) {
      c->sendActivateFactoryPreset(listenerId, index);
    } else if (k >= 2 && k - 2 < storeBanks.count) {
      const CAudioPresetBank& bank = *storeBanks[k - 2];
      if (index >= 0 && index < bank.presets.count) activate(*bank.presets[index]);
    }
    return nullptr;
  }
  if (storeBanks.count == 0) return nullptr;
  const int32_t n = storeBanks[0]->presets.count;
  if (index >= 0 && index < n) {
    activate(*storeBanks[0]->presets[index]);
  } else if (index > n && userBanks.count > 0 && index - n - 1 < userBanks[0]->presets.count) {
    activate(*userBanks[0]->presets[index - n - 1]);
  }
  return nullptr;
}

CError* CDynListPresets::readBankList(const CByteBuffer& content, CArray<CAudioPresetBank*>& banks, bool keepRead,
                                     bool* refused) {
  if (refused) *refused = false;
  CMemoryReader in(content.getData(), int32_t(content.getSize()));
  uint32_t count = 0;
  if (CError* e = readU32(in, count)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (count > CAudioPresetBank::kMaxListBanks) {
    if (refused) *refused = true;
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CDynListPresets_readBankList_TooMany Bank count %1 too large (at most %2).",
                     CString::fromInt64(count), CString::fromInt64(CAudioPresetBank::kMaxListBanks));
  }
  const int64_t bound = (int64_t(content.getSize()) - 4) / kMinBankBytes;
  const bool tooMany = int64_t(count) > bound;
  if (!tooMany || keepRead) {
    if (CError* e = in.setPosition(0)) return ZEL_PASS_ERROR(e, g_emptyString);
    if (CError* e = CAudioPresetBank::loadList(in, banks, tooMany ? uint32_t(bound) : count, keepRead))
      return ZEL_PASS_ERROR(e, g_emptyString);
  }
  if (tooMany)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CDynListPresets_readBankList_BadCount Bank count %1 exceeds the data.",
                     CString::fromInt64(count));
  return nullptr;
}

void CDynListPresets::logRefusedItem(const CString& context, const CString& itemName, CError* reason) {
  const CString message = reason && reason->lines.count > 0 ? reason->lines[0]->narrowCopy() : CString();
  delete reason;
  consoleWriteFormat(context, "Item '%s' refused: %s", itemName.narrowCopy().getText(), message.getText());
}

CError* CDynListPresets::loadSharedBanks(const CString& itemName, CArray<CAudioPresetBank*>& banks, uint8_t reread) {
  if (itemName.isEmpty()) return nullptr;
  bool replaced = false;
  if (CError* e = replaceFromStore(store(), itemName, reread, banks, replaced)) {
    logRefusedItem(getFullName(), itemName, e);
    return nullptr;
  }
  if (!replaced) return nullptr;
  if (CError* e2 = notifyListUpdated()) return ZEL_PASS_ERROR(e2, getFullName());
  return nullptr;
}

CError* CDynListPresets::replaceFromStore(CAppData* data, const CString& itemName, uint8_t reread,
                                          CArray<CAudioPresetBank*>& banks, bool& replaced) {
  replaced = false;
  if (!data || itemName.isEmpty()) return nullptr;
  CByteBuffer content;
  data->get(itemName, content, kAppDataList, reread, CAudioPresetBank::kMaxRawSize);
  if (content.getSize() == 0) return nullptr;
  // Read whole into a new array: a damaged item keeps what was held.
  CArray<CAudioPresetBank*> fresh;
  if (CError* e = readBankList(content, fresh)) return e;
  deleteBanks(banks);
  for (CAudioPresetBank* bank : fresh) banks.add(bank);
  replaced = true;
  return nullptr;
}

void CDynListPresets::deleteBanks(CArray<CAudioPresetBank*>& banks) {
  while (banks.count > 0) delete banks[--banks.count];
}

CError* CDynListPresets::onSharedBanksUpdate() {
  dropError(loadSharedBanks(storeName, storeBanks, 0));
  dropError(loadSharedBanks(userStoreName, userBanks, 0));
  return nullptr;
}

} // namespace zel
