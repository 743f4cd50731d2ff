#include "UI/Controls/CQuickPresetSelector.h"

#include "Audio/CAudioParamInfo.h"
#include "Core/AttrArgs.h"
#include "Core/CAppData.h"
#include "Core/CConsole.h"
#include "Core/CFileDialogParams.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/TempFileName.h"
#include "UI/CFileDialog.h"
#include "UI/CDynListPresets.h"
#include "UI/CParamBridge.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"

namespace zel {

namespace {

void appendAll(CStringArray& to, const CStringArray& from) {
  for (const CString* s : from) to.add(*s);
}

const char* const kStoreList = "preset-list";
const char* const kUserList = "preset-list-user";

} // namespace

CObject* CQuickPresetSelector::create() { return createObject<CQuickPresetSelector>(); }

void CQuickPresetSelector::registerHandlers(CClassTable& table) {
  CButton::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "forced-title", CQuickPresetSelector, attrForcedTitle);
  ZEL_ATTR_HANDLER(table, "forced-title-filter", CQuickPresetSelector, attrForcedTitleFilter);
  ZEL_EVENT_HANDLER(table, "load-preset", CQuickPresetSelector, onLoadPreset);
  ZEL_EVENT_HANDLER_ARGS(table, "perform-load-preset", CQuickPresetSelector, onPerformLoadPreset);
  ZEL_EVENT_HANDLER_ARGS(table, "perform-save-preset", CQuickPresetSelector, onPerformSavePreset);
  ZEL_EVENT_HANDLER(table, "save-preset", CQuickPresetSelector, onSavePreset);
  ZEL_EVENT_HANDLER(table, "shared-banks-update", CQuickPresetSelector, onSharedBanksUpdate);
}

CQuickPresetSelector::~CQuickPresetSelector() {
  // A store on another thread must not reach a half-gone owner.
  userListener.attach(nullptr, 0);
  storeListener.attach(nullptr, 0);
  CDynListPresets::deleteBanks(userBanks);
  CDynListPresets::deleteBanks(storeBanks);
}

CError* CQuickPresetSelector::init() {
  if (CError* e = CButton::init()) return ZEL_PASS_ERROR(e, getFullName());
  client.init(this, g_emptyString, g_emptyString, nullptr, CString("interface-client"));
  client.required = true;
  disableIfAbsent = false;
  titleSlot = registerUIParam(CString(".ui-param-title"), false);
  globalData = getAttrBool("is-global-data");
  listenObject(getFullName(), CString("on-load-preset"), CString("perform-load-preset"));
  listenObject(getFullName(), CString("on-save-preset"), CString("perform-save-preset"));
  return nullptr;
}

CAppData* CQuickPresetSelector::store() const { return globalData ? g_appDataGlobal : g_appDataLocal; }

CError* CQuickPresetSelector::initChilds() {
  if (CError* e = CButton::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  const CString registry = getAttrString("param-registry");
  if (!registry.isEmpty())
    if (CAudioInterfaceClient* c = client.resolve()) c->addRegistryListener(registry, this, listenerId);
  const CString storeName = getAttrString("store-name");
  const CString userName = getAttrString("store-name-user");
  if (!storeName.isEmpty()) storeListener.attach(store(), storeName);
  if (!userName.isEmpty()) userListener.attach(store(), userName);
  dropError(loadPresetList(storeName, false, 1));
  dropError(loadPresetList(userName, true, 1));
  return nullptr;
}

void CQuickPresetSelector::unlinkAll() {
  storeListener.attach(nullptr, 0);
  userListener.attach(nullptr, 0);
  if (listenerId != -1)
    if (CAudioInterfaceClient* c = client.resolve()) c->removeRegistryListener(listenerId);
  listenerId = -1;
  CButton::unlinkAll();
}

CUIParam* CQuickPresetSelector::titleParam() {
  if (titleSlot < 0 || !hasUIParamRegistrations() || !isUIParamActive()) return nullptr;
  return getRegisteredUIParam(titleSlot);
}

void CQuickPresetSelector::getItems(int32_t listId, CStringArray& items) {
  if (listId != 0) return;
  for (const CString* name : storeNames) items.add(CDynListPresets::shownName(*name));
  if (userNames.count == 0) return;
  items.add(kSeparatorItemText);
  for (const CString* name : userNames) items.add(CDynListPresets::shownName(*name));
}

CError* CQuickPresetSelector::getItemEventParams(int32_t listId, int32_t item, CTreeMap<CString, CString>& params) {
  params.clear();
  if (listId != 0 || item < 0) return nullptr;
  const int32_t s = storeNames.count;
  params.findOrInsert(CString("selected-list"))->value = CString(item < s ? kStoreList : kUserList);
  params.findOrInsert(CString("selected-index"))->value = CString::fromInt(item < s ? item : item - s - 1);
  return nullptr;
}

CError* CQuickPresetSelector::onPopupToggle(CAttrMap& args) {
  if (storeNames.count == 0 && userNames.count == 0 && !localPopupName) return nullptr;
  if (CError* e = CButton::onPopupToggle(args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CQuickPresetSelector::onPopupResult(CAttrMap& args) {
  if (CError* e = CView::onPopupResult(args)) return ZEL_PASS_ERROR(e, getFullName());
  CUIParam* title = titleParam();
  if (!title)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CQuickPresetSelector_onPopupResult_NoParam No 'title' parameter.");
  const bool user = argText(args, "selected-list").compare(CString(kUserList)) == 0;
  const CArray<CAudioPresetBank*>& banks = user ? userBanks : storeBanks;
  if (listenerId == -1 || banks.count == 0) return nullptr;
  int32_t index = -1;
  if (auto* entry = args.find(CString("selected-index"))) {
    bool ok = false;
    const int32_t value = entry->value.getInt(&ok);
    if (ok) index = value;
  }
  if (index < 0 || index >= banks[0]->presets.count) return nullptr;
  int32_t group = title->getGroup();
  if (CParamBridge* bridge = title->getBridge())
    if (title->isActive() && bridge->getInfo() && bridge->getInfo()->isSingleGroup()) group = -1;
  if (CAudioInterfaceClient* c = client.resolve()) c->sendActivatePreset(listenerId, *banks[0]->presets[index], group);
  return nullptr;
}

CError* CQuickPresetSelector::stepSelection(int32_t step, bool combineChanges) {
  CStringArray names;
  appendAll(names, storeNames);
  appendAll(names, userNames);
  const int32_t n = names.count;
  CUIParam* title = titleParam();
  if (!title)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CQuickPresetSelector_selectNextItem_NoParam No 'title' parameter.");
  if (n == 0) return nullptr;
  CString text;
  title->getValueText(0, text);
  if (stepPosition < 0 || stepPosition >= n || names[stepPosition]->compare(text) != 0) {
    stepPosition = 0;
    for (int32_t i = 0; i < n; ++i)
      if (names[i]->compare(text) == 0) {
        stepPosition = i;
        break;
      }
  }
  stepPosition += step;
  if (stepPosition < 0) stepPosition = n - 1;
  if (stepPosition >= n) stepPosition = 0;
  const int32_t s = storeNames.count;
  CAttrMap args;
  args.findOrInsert(CString("index"))->value.setInt(stepPosition);
  args.findOrInsert(CString("combine-changes"))->value.setInt(combineChanges ? 1 : 0);
  args.findOrInsert(CString("selected-list"))->value.setFromText(CString(stepPosition < s ? kStoreList : kUserList));
  args.findOrInsert(CString("selected-index"))->value.setInt(stepPosition < s ? stepPosition : stepPosition - s);
  if (CError* e = runEvent(CString("popup-result"), args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CQuickPresetSelector::onUIParamUpdate(const CUIParamUpdate& update) {
  if (CError* e = CButton::onUIParamUpdate(update)) return ZEL_PASS_ERROR(e, getFullName());
  if (update.index == titleSlot)
    if (CError* e = updateTitle()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CQuickPresetSelector::updateTitle() {
  const CString forced = getAttrString("forced-title");
  const CString filter = getAttrString("forced-title-filter");
  CString text = forced;
  if (CUIParam* title = titleParam()) {
    title->getValueText(0, text);
    if (!forced.isEmpty() && text.matchWildcard(filter)) text = forced;
  }
  if (CError* e = setAttribute(CString("title"), text, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CQuickPresetSelector::attrForcedTitle(CAttrValue&) {
  if (CError* e = updateTitle()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CQuickPresetSelector::attrForcedTitleFilter(CAttrValue&) {
  if (CError* e = updateTitle()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CQuickPresetSelector::loadPresetList(const CString& itemName, bool user, uint8_t reread) {
  bool replaced = false;
  if (CError* e = CDynListPresets::replaceFromStore(store(), itemName, reread, user ? userBanks : storeBanks, replaced)) {
    CDynListPresets::logRefusedItem(getFullName(), itemName, e);
    return nullptr;
  }
  if (!replaced) return nullptr;
  if (CError* e = rebuildNames(user)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CQuickPresetSelector::rebuildNames(bool user) {
  const CArray<CAudioPresetBank*>& banks = user ? userBanks : storeBanks;
  if (banks.count == 0) return nullptr;
  CStringArray& names = user ? userNames : storeNames;
  names.clear();
  for (const CAudioPreset* preset : banks[0]->presets) names.add(CDynListPresets::displayPresetName(preset->name));
  itemCache.clear();
  if (CError* e = sendEvent(CString("dynamic-list-updated"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CQuickPresetSelector::onSharedBanksUpdate() {
  dropError(loadPresetList(getAttrString("store-name"), false, 0));
  dropError(loadPresetList(getAttrString("store-name-user"), true, 0));
  return nullptr;
}

// ---- preset files

CError* CQuickPresetSelector::openDialog(uint32_t mode, const char* resultEvent) {
  CFileDialogParams params;
  params.mode = mode;
  params.filters.findOrInsert(getAttrString("preset-file-ext"))->value = getAttrString("preset-file-descr");
  params.resultEvent = CString(resultEvent);
  params.folderMemoryName = getAttrString("preset-file-defpath");
  if (mode == CFileDialogParams::kModeSave)
    if (CUIParam* title = titleParam()) title->getValueText(0, params.defaultName);
  if (CError* e = CFileDialog::open(this, params)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CQuickPresetSelector::onLoadPreset() {
  if (CError* e = openDialog(CFileDialogParams::kModeOpen, "on-load-preset")) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CQuickPresetSelector::onSavePreset() {
  if (CError* e = openDialog(CFileDialogParams::kModeSave, "on-save-preset")) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CQuickPresetSelector::onPerformLoadPreset(CAttrMap& args) {
  const CString name = argText(args, "filename");
  if (name.isEmpty()) return nullptr;
  CAudioPreset preset;
  if (CError* e = preset.loadFile(argText(args, "path") + name)) return ZEL_PASS_ERROR(e, getFullName());
  CAudioInterfaceClient* c = client.resolve();
  if (!c || !c->sendActivatePreset(listenerId, preset, -1)) consoleWriteFormat(getFullName(), "Error loading preset");
  return nullptr;
}

CError* CQuickPresetSelector::onPerformSavePreset(CAttrMap& args) {
  const CString name = argText(args, "filename");
  if (name.isEmpty()) return nullptr;
  const uint32_t id = nextRequestId++;
  pendingSaves.findOrInsert(id)->value = argText(args, "path") + name;
  if (CAudioInterfaceClient* c = client.resolve()) c->sendRequestPreset(listenerId, id, false, -1, -1);
  return nullptr;
}

CError* CQuickPresetSelector::receivePreset(uint32_t tag, const CAudioPreset& preset) {
  auto* pending = pendingSaves.find(tag);
  if (!pending) return nullptr;
  const CString path = pending->value;
  // Answered once, whether the write succeeds or not.
  pendingSaves.erase(pending);
  CWriteSeqBuffer buffer;
  if (CError* e = preset.save(buffer)) return ZEL_PASS_ERROR(e, getFullName());
  CByteBuffer content;
  buffer.takeData(content);
  // Written beside the target and renamed over it: a failed write keeps the
  // user's old file.
  if (CError* e = replaceWithCompressedBlock(path, content, CAudioPreset::kFileTag)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
