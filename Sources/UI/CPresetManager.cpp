#include "UI/CPresetManager.h"

#include "Audio/CAudioParamRegistry.h"
#include "Core/CAppData.h"
#include "Core/CConsole.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/TypedLookup.h"
#include "UI/CDynListPresets.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CValueList.h"

namespace zel {

namespace {

const CString kSelectionItem("preset-manager-selection");
const char* const kBankButtons[4] = {"add", "delete", "load", "save"};
const char* const kPresetButtons[7] = {"add", "delete", "replace", "load", "save", "activate", "set-default"};
enum { kBankAdd, kBankDelete, kBankLoad, kBankSave };
enum { kPresetAdd, kPresetDelete, kPresetReplace, kPresetLoad, kPresetSave, kPresetActivate, kPresetSetDefault };

CTextView* findList(CObject* owner, const CString& path) {
  return dynamic_cast<CTextView*>(owner->findObject(CString(".") + path));
}

// 0 while the list shows its "no-items-title".
int32_t paragraphCount(const CTextView* list) {
  return list->sourceEmpty ? 0 : list->textModel->getParagraphCount();
}

template <class T>
void insertAt(CArray<T*>& array, int32_t index, T* value) {
  if (index < 0) index = 0;
  if (index > array.count) index = array.count;
  array.add(value);
  for (int32_t i = array.count - 1; i > index; --i) array[i] = array[i - 1];
  array[index] = value;
}

template <class T>
void deleteAt(CArray<T*>& array, int32_t index) {
  if (index < 0 || index >= array.count) return;
  delete array[index];
  for (int32_t i = index; i + 1 < array.count; ++i) array[i] = array[i + 1];
  --array.count;
}

} // namespace

void CPresetManager::insertBank(CArray<CAudioPresetBank*>& banks, int32_t index, CAudioPresetBank* bank) {
  insertAt(banks, index, bank);
}

void CPresetManager::insertPreset(CArray<CAudioPreset*>& presets, int32_t index, CAudioPreset* preset) {
  insertAt(presets, index, preset);
}

void CPresetManager::deleteBank(CArray<CAudioPresetBank*>& banks, int32_t index) { deleteAt(banks, index); }

void CPresetManager::deletePreset(CArray<CAudioPreset*>& presets, int32_t index) { deleteAt(presets, index); }

CObject* CPresetManager::create() { return createObject<CPresetManager>(); }

void CPresetManager::registerHandlers(CClassTable& table) {
  CFrame::registerHandlers(table);
  ZEL_EVENT_HANDLER_ARGS(table, "bank-add", CPresetManager, onBankAdd);
  ZEL_EVENT_HANDLER(table, "bank-can-rename", CPresetManager, onBankCanRename);
  ZEL_EVENT_HANDLER(table, "bank-delete", CPresetManager, onBankDelete);
  ZEL_EVENT_HANDLER(table, "bank-load", CPresetManager, onBankLoad);
  ZEL_EVENT_HANDLER_ARGS(table, "bank-rename", CPresetManager, onBankRename);
  ZEL_EVENT_HANDLER(table, "bank-save", CPresetManager, onBankSave);
  ZEL_EVENT_HANDLER(table, "bank-sort", CPresetManager, onBankSort);
  ZEL_EVENT_HANDLER_ARGS(table, "perform-bank-load", CPresetManager, onPerformBankLoad);
  ZEL_EVENT_HANDLER_ARGS(table, "perform-bank-save", CPresetManager, onPerformBankSave);
  ZEL_EVENT_HANDLER_ARGS(table, "perform-preset-load", CPresetManager, onPerformPresetLoad);
  ZEL_EVENT_HANDLER_ARGS(table, "perform-preset-save", CPresetManager, onPerformPresetSave);
  ZEL_EVENT_HANDLER(table, "preset-activate", CPresetManager, onPresetActivate);
  ZEL_EVENT_HANDLER_ARGS(table, "preset-add", CPresetManager, onPresetAdd);
  ZEL_EVENT_HANDLER(table, "preset-can-rename", CPresetManager, onPresetCanRename);
  ZEL_EVENT_HANDLER(table, "preset-delete", CPresetManager, onPresetDelete);
  ZEL_EVENT_HANDLER(table, "preset-load", CPresetManager, onPresetLoad);
  ZEL_EVENT_HANDLER_ARGS(table, "preset-rename", CPresetManager, onPresetRename);
  ZEL_EVENT_HANDLER(table, "preset-replace", CPresetManager, onPresetReplace);
  ZEL_EVENT_HANDLER(table, "preset-save", CPresetManager, onPresetSave);
  ZEL_EVENT_HANDLER(table, "preset-set-default", CPresetManager, onPresetSetDefault);
  ZEL_EVENT_HANDLER(table, "preset-update", CPresetManager, onPresetUpdate);
  ZEL_EVENT_HANDLER(table, "shared-banks-update", CPresetManager, onSharedBanksUpdate);
}

CPresetManager::~CPresetManager() {
  // The listener first: a store on another thread must not reach a half-gone owner.
  listListener.attach(nullptr, 0);
  CDynListPresets::deleteBanks(sharedBanks);
}

CAppData* CPresetManager::store() const { return globalData ? g_appDataGlobal : g_appDataLocal; }

CError* CPresetManager::init() {
  if (CError* e = CWinDrag::init()) return ZEL_PASS_ERROR(e, getFullName());
  checkRouting = getAttrBool("is-check-routing-compatibility");
  midSide = getAttrBool("is-mid-side");
  sideChain = getAttrBool("is-sidechain");
  client.init(this, g_emptyString, g_emptyString, nullptr, CString("interface-client"));
  client.required = true;
  if (CError* e = findObjectByAttr(&groupSelector, CString("group-selector"), false))
    return ZEL_PASS_ERROR(e, getFullName());
  globalData = getAttrBool("is-global-data");
  listenObject(getFullName(), CString("on-bank-load"), CString("perform-bank-load"));
  listenObject(getFullName(), CString("on-bank-save"), CString("perform-bank-save"));
  listenObject(getFullName(), CString("on-preset-load"), CString("perform-preset-load"));
  listenObject(getFullName(), CString("on-preset-save"), CString("perform-preset-save"));
  return nullptr;
}

CError* CPresetManager::initChilds() {
  if (CError* e = CWinDrag::initChilds()) return e;
  bankList = findList(this, getAttrString("bank-list-path"));
  presetList = findList(this, getAttrString("preset-list-path"));
  if (!presetList)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CPresetManager_initChilds_NoPresetList No preset list view found.");
  const CString presetName = presetList->getFullName();
  listenObject(presetName, CString("selected-paragraph-changed"), CString("preset-update"));
  listenObject(presetName, CString("paragraph-dbl-clicked"), CString("preset-activate"));
  listenObject(presetName, CString("paragraph-text-changed"), CString("preset-rename"));
  if (bankList) {
    const CString bankName = bankList->getFullName();
    listenObject(bankName, CString("selected-paragraph-changed"), CString("preset-update"));
    listenObject(bankName, CString("paragraph-text-changed"), CString("bank-rename"));
  }
  const CString bankRow = CString(".") + getAttrString("bank-buttons-path") + CString(".");
  for (int32_t i = 0; i < 4; ++i) bankButtons[i] = dynamic_cast<CView*>(findObject(bankRow + CString(kBankButtons[i])));
  const CString presetRow = CString(".") + getAttrString("preset-buttons-path") + CString(".");
  for (int32_t i = 0; i < 7; ++i)
    presetButtons[i] = dynamic_cast<CView*>(findObject(presetRow + CString(kPresetButtons[i])));
  const CString registry = getAttrString("param-registry");
  if (!registry.isEmpty())
    if (CAudioInterfaceClient* c = client.resolve()) c->addRegistryListener(registry, this, listenerId);
  storeName = getAttrString("store-name");
  if (!storeName.isEmpty()) listListener.attach(store(), storeName);
  dropError(loadSharedBanks(true));
  if (CError* e = onPresetUpdate()) return ZEL_PASS_ERROR(e, getFullName());
  if (bankList)
    if (CError* e = restoreSelection()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CPresetManager::unlinkAll() {
  if (bankList && presetList) storeSelection();
  listListener.attach(nullptr, 0);
  if (registered())
    if (CAudioInterfaceClient* c = client.resolve()) c->removeRegistryListener(listenerId);
  listenerId = -1;
  CWinDrag::unlinkAll();
}

// ---- selections

int32_t CPresetManager::bankSelection() const { return bankList ? bankList->textModel->selectedParagraph : 0; }

int32_t CPresetManager::presetSelection() const {
  if (!presetList || paragraphCount(presetList) == 0) return -1;
  return presetList->textModel->selectedParagraph;
}

int32_t CPresetManager::sharedIndex() const { return bankList ? bankSelection() - 2 : 0; }

CAudioPresetBank* CPresetManager::sharedBank(int32_t index) const {
  return index >= 0 && index < sharedBanks.count ? sharedBanks[index] : nullptr;
}

CAudioInterfaceClient* CPresetManager::registeredClient() { return registered() ? client.resolve() : nullptr; }

int32_t CPresetManager::group() { return groupSelector ? groupSelector->getSelectedGroup() : -1; }

CError* CPresetManager::runError(const char* event) {
  if (CError* e = runCommand(CString(event), nullptr)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CPresetManager::restoreSelection() {
  const CString text = g_appDataLocal ? g_appDataLocal->readString(kSelectionItem, g_emptyString) : CString();
  if (text.isEmpty()) return nullptr;
  CStringArray parts;
  text.split(parts, ' ', false, true);
  if (parts.count != 2) return nullptr;
  const int32_t b = parts[0]->toInt(0);
  const int32_t p = parts[1]->toInt(0);
  if (b < 0 || b >= paragraphCount(bankList) || p < 0) return nullptr;
  bankList->selectAndReveal(b);
  pendingPresetSelection = p;
  if (CError* e = onPresetUpdate()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CPresetManager::storeSelection() {
  if (!g_appDataLocal) return;
  const CString text = CString::fromInt(bankList->textModel->selectedParagraph) + CString(" ") +
                       CString::fromInt(presetList->textModel->selectedParagraph);
  dropError(g_appDataLocal->writeString(kSelectionItem, text, this));
}

// ---- shared banks

CError* CPresetManager::loadSharedBanks(bool forceRead) {
  CAppData* data = store();
  if (storeName.isEmpty() || !data) return nullptr;
  CByteBuffer content;
  data->get(storeName, content, kAppDataList, forceRead ? 1 : 0, CAudioPresetBank::kMaxRawSize);
  if (content.getSize() == 0) return nullptr;
  CArray<CAudioPresetBank*> fresh;
  bool refused = false;
  CError* damage = CDynListPresets::readBankList(content, fresh, true, &refused);
  if (refused) {
    // Beyond what the product holds: nothing of it is shown, but it is kept
    // aside before a store writes the banks held here over it.
    CDynListPresets::logRefusedItem(getFullName(), storeName, damage);
    if (damagedItem.getSize() == 0) damagedItem.assign(content);
    return nullptr;
  }
  CDynListPresets::deleteBanks(sharedBanks);
  for (CAudioPresetBank* bank : fresh) sharedBanks.add(bank);
  if (damage) {
    // Shown as far as it reads; the whole item is kept aside before a
    // store writes only what was read.
    if (damagedItem.getSize() == 0) damagedItem.assign(content);
    CError* e = ZEL_ERROR(damage, getFullName(), "@zelstr_CPresetManager_loadSharedBanks_Damaged Item '%1' is damaged.",
                          storeName);
    if (CError* shown = runError("error-bank-load")) delete shown;
    if (CError* rebuilt = onPresetUpdate()) delete rebuilt;
    return e;
  }
  damagedItem = CByteBuffer();
  if (CError* e = onPresetUpdate()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CPresetManager::keepDamagedItem() {
  if (damagedItem.getSize() == 0) return nullptr;
  if (CError* e = store()->store(storeName + CString("-damaged"), damagedItem, this, kAppDataList))
    return ZEL_PASS_ERROR(e, getFullName());
  consoleWriteFormat(getFullName(), "Damaged item '%s' kept as '%s-damaged'", storeName.narrowCopy().getText(),
                     storeName.narrowCopy().getText());
  damagedItem = CByteBuffer();
  return nullptr;
}

CError* CPresetManager::storeSharedBanks() {
  CAppData* data = store();
  if (storeName.isEmpty() || !data) return nullptr;
  CWriteSeqBuffer out;
  dropError(CAudioPresetBank::saveList(out, sharedBanks));
  CByteBuffer bytes;
  out.takeData(bytes);
  // Nothing is stored that the readers would refuse (more banks, presets or
  // bytes than they hold): the next open would show none of it.
  CError* e = bytes.getSize() > CAudioPresetBank::kMaxRawSize
                  ? ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CPresetManager_storeSharedBanks_TooLarge %1 bytes, more than %2 can be stored.",
                              CString::fromInt64(int64_t(bytes.getSize())),
                              CString::fromInt64(int64_t(CAudioPresetBank::kMaxRawSize)))
                  : nullptr;
  if (!e) {
    CArray<CAudioPresetBank*> check;
    e = CDynListPresets::readBankList(bytes, check, false, nullptr);
    CDynListPresets::deleteBanks(check);
  }
  if (!e) e = keepDamagedItem();
  if (!e) e = data->store(storeName, bytes, this, kAppDataList);
  if (!e) return nullptr;
  // Nobody is told of a failed store: the lists follow the banks held here.
  e = ZEL_ERROR(e, getFullName(), "@zelstr_CPresetManager_storeSharedBanks_Failed Unable to store '%1'.", storeName);
  if (CError* shown = runError("error-bank-save")) delete shown;
  if (CError* rebuilt = onPresetUpdate()) delete rebuilt;
  return e;
}

CError* CPresetManager::onSharedBanksUpdate() {
  dropError(loadSharedBanks(false));
  return nullptr;
}

// ---- lists

void CPresetManager::listSharedBankPresets(int32_t index, CStringArray& items) {
  const CAudioPresetBank* bank = sharedBank(index);
  if (!bank) return;
  for (const CAudioPreset* preset : bank->presets) {
    const CString name = CDynListPresets::shownName(CDynListPresets::displayPresetName(preset->name));
    if (checkRouting && !CAudioParamRegistry::isPresetRoutingCompatible(preset->entries, midSide, sideChain))
      items.add(CString("[N/A](n/a) ") + name);
    else
      items.add(name);
  }
}

CError* CPresetManager::onPresetUpdate() {
  CValueList* presetValues = presetList ? presetList->valueList.resolve() : nullptr;
  if (!presetValues) return nullptr;
  presetList->textModel->setActiveParagraph(-1);
  CStringArray items;
  CValueList* bankValues = bankList ? bankList->valueList.resolve() : nullptr;
  if (bankValues) {
    CStringArray banks;
    banks.add("Session Bank");
    banks.add("Factory ROM");
    for (const CAudioPresetBank* bank : sharedBanks) banks.add(CDynListPresets::shownName(bank->name));
    if (CError* e = bankValues->setValues(banks)) return ZEL_PASS_ERROR(e, getFullName());
    if (CError* e = bankList->fixSelectedParagraph(false)) return ZEL_PASS_ERROR(e, getFullName());
    const int32_t fixed = bankSelection();
    if (fixed < 2) {
      if (registered())
        for (const CString* name : fixed <= 0 ? registry.session : registry.factory)
          items.add(CDynListPresets::shownName(CDynListPresets::displayPresetName(*name)));
    } else {
      listSharedBankPresets(fixed - 2, items);
    }
  } else {
    listSharedBankPresets(0, items);
  }
  if (CError* e = presetValues->setValues(items)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = presetList->fixSelectedParagraph(false)) return ZEL_PASS_ERROR(e, getFullName());
  if (bankValues && bankSelection() <= 0 && registered()) presetList->textModel->setActiveParagraph(registry.currentProgram);
  if (pendingPresetSelection >= 0 && items.count > 0) {
    if (pendingPresetSelection < items.count) presetList->selectAndReveal(pendingPresetSelection);
    pendingPresetSelection = -1;
  }
  if (CError* e = updateButtons()) return ZEL_PASS_ERROR(e, getFullName());
  if (pendingBankRename) {
    pendingBankRename = false;
    if (bankList)
      if (CError* e = bankList->editParagraph(-1, true)) return ZEL_PASS_ERROR(e, getFullName());
  }
  if (pendingPresetRename) {
    pendingPresetRename = false;
    if (CError* e = presetList->editParagraph(-1, true)) return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

CError* CPresetManager::updateButtons() {
  const int32_t s = bankSelection();
  const bool shared = s > 1 || !bankList;
  const bool factory = s == 1;
  const bool selected = presetSelection() != -1;
  const int32_t active = presetList->textModel->activeParagraph;
  // A list as full as the readers take has room for no bank more.
  const bool full = sharedBanks.count >= int32_t(CAudioPresetBank::kMaxListBanks);
  const bool bankDisabled[4] = {full, !shared, full, false};
  const bool presetDisabled[7] = {
      !shared,
      !(shared && selected),
      !(shared && selected),
      ((factory || !selected) && !shared) || (s == 0 && (active == -1 || active != presetSelection())),
      !selected,
      !selected,
      !selected,
  };
  for (int32_t i = 0; i < 4; ++i)
    if (bankButtons[i]) dropError(bankButtons[i]->setDisabled(bankDisabled[i]));
  for (int32_t i = 0; i < 7; ++i)
    if (presetButtons[i]) dropError(presetButtons[i]->setDisabled(presetDisabled[i]));
  const bool hidden = paragraphCount(presetList) < 2 || (bankList && s < 2);
  if (CError* e = setAttrInt(CString("is-sort-button-hidden"), hidden ? 1 : 0, 1))
    return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- registry

void CPresetManager::updateRegistry(bool factory, const CString& id, const CStringArray& names, int32_t current) {
  registry.update(factory, id, names, current);
  dropError(onPresetUpdate());
}

CPresetManager::CRequest& CPresetManager::newRequest(uint32_t& id) {
  id = ++lastRequestId;
  CRequest& request = requests.findOrInsert(int32_t(id))->value;
  request = CRequest();
  return request;
}

} // namespace zel
