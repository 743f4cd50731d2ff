// CPresetManager: the bank and preset commands and the stored replies.

#include "Audio/CAudioParamRegistry.h"
#include "Core/AttrArgs.h"
#include "Core/CAppData.h"
#include "Core/CConsole.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/CDynListPresets.h"
#include "UI/CPresetManager.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"

namespace zel {

namespace {

// The integer argument, or -1 when absent or not a number.
int32_t argIndex(CAttrMap& args, const char* name) {
  CAttrValue* value = argValue(args, name);
  if (!value) return -1;
  bool ok = false;
  const int32_t i = value->getInt(&ok);
  return ok ? i : -1;
}

// The name a list item shows (as written, see literalText).
CString paragraphText(CTextView* list, int32_t index) {
  return CTextWrapper::plainText(list->textModel->getParagraph(index).text);
}

// The name a rename leaves: the edited text, or the whole stored name when
// the edit left the list's cut form of it as it was.
CString renamedName(CTextView* list, int32_t index, const CString& stored) {
  const CString text = paragraphText(list, index);
  return text.compare(CTextWrapper::plainText(CDynListPresets::shownName(stored))) == 0 ? stored : text;
}

} // namespace

// ---- banks

CError* CPresetManager::onBankAdd(CAttrMap& args) {
  if (!bankList) return nullptr;
  auto* bank = new CAudioPresetBank();
  bank->name = getAttrString("defbankname");
  int32_t at = sharedBanks.count;
  if (argBool(args, "is-insert")) at = sharedIndex() < 0 ? 0 : sharedIndex();
  insertBank(sharedBanks, at, bank);
  const bool stored = !storeSharedBanks();
  bankList->selectAndReveal(2 + at);
  // The rebuild after the store opens the edit box on the new bank.
  pendingBankRename = stored;
  return nullptr;
}

CError* CPresetManager::onBankCanRename() {
  if (!bankList || bankSelection() < 2) return nullptr;
  if (CError* e = bankList->editParagraph(-1, false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CPresetManager::onBankRename(CAttrMap& args) {
  // The paragraph the edit box stood on: the selection may have moved on
  // before the box lost focus.
  const int32_t i = argIndex(args, "paragraph-index");
  if (!bankList || i < 2) return nullptr;
  CAudioPresetBank* bank = sharedBank(i - 2);
  if (!bank) return nullptr;
  bank->name = renamedName(bankList, i, bank->name);
  dropError(storeSharedBanks());
  return nullptr;
}

CError* CPresetManager::onBankDelete() {
  if (!bankList || !sharedBank(sharedIndex())) return nullptr;
  deleteBank(sharedBanks, sharedIndex());
  dropError(storeSharedBanks());
  return nullptr;
}

CError* CPresetManager::onBankSort() {
  CAudioPresetBank* bank = sharedBank(sharedIndex());
  if (!bank) return nullptr;
  bank->copySorted(*bank);
  dropError(storeSharedBanks());
  return nullptr;
}

// ---- presets

CError* CPresetManager::onPresetActivate() {
  CAudioInterfaceClient* c = registeredClient();
  if (!c) return nullptr;
  const int32_t s = bankSelection();
  const int32_t p = presetSelection();
  if (bankList && s == 1) {
    c->sendActivateFactoryPreset(listenerId, p);
  } else if (bankList && s <= 0) {
    c->sendSetCurrentProgram(listenerId, p);
  } else if (const CAudioPresetBank* bank = sharedBank(sharedIndex())) {
    if (p >= 0 && p < bank->presets.count) c->sendActivatePreset(listenerId, *bank->presets[p], group());
  }
  return nullptr;
}

CError* CPresetManager::onPresetAdd(CAttrMap& args) {
  if (CError* e = requestStoredPreset(argBool(args, "is-insert"), false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CPresetManager::onPresetReplace() {
  if (CError* e = requestStoredPreset(false, true)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CPresetManager::requestStoredPreset(bool insert, bool replace) {
  CAudioInterfaceClient* c = registeredClient();
  if (!c || registry.id.isEmpty() || (bankList && bankSelection() < 2)) return nullptr;
  if (!bankList && sharedBanks.count == 0) sharedBanks.add(new CAudioPresetBank());
  const int32_t k = sharedIndex();
  const CAudioPresetBank* bank = sharedBank(k);
  if (!bank) return nullptr;
  uint32_t id = 0;
  CRequest& request = newRequest(id);
  request.storeReply = 1;
  request.insert = insert;
  request.replace = replace;
  request.bankIndex = k;
  request.bankName = bank->name;
  // The target is fixed now: the selection may move before the reply.
  const int32_t p = presetSelection();
  if (p >= 0 && p < bank->presets.count) {
    request.presetIndex = p;
    request.presetName = bank->presets[p]->name;
  }
  c->sendRequestPreset(listenerId, id, false, -1, group());
  return nullptr;
}

CError* CPresetManager::storeReply(CRequest& request, const CAudioPreset& preset) {
  // Another manager may have stored meanwhile, its posted update not yet
  // here: work on the item as it is now, or the store below would undo it.
  dropError(loadSharedBanks(false));
  CAudioPresetBank* bank = sharedBank(request.bankIndex);
  const int32_t q = request.presetIndex;
  if (!bank || bank->name.compare(request.bankName) != 0 ||
      (q >= 0 && (q >= bank->presets.count || bank->presets[q]->name.compare(request.presetName) != 0))) {
    consoleWriteFormat(getFullName(), "Preset reply dropped: bank %d or its preset %d changed meanwhile",
                       int(request.bankIndex), int(q));
    return nullptr;
  }
  const bool replace = request.replace && q >= 0;
  CString shown = CDynListPresets::displayPresetName(replace ? bank->presets[q]->name : preset.name);
  if (!replace && shown.isEmpty()) shown = getAttrString("defpresetname");
  CAudioPreset* target = preset.clone();
  target->name = registry.id + CString(":") + shown;
  int32_t at = q;
  if (replace) {
    delete bank->presets[q];
    bank->presets[q] = target;
  } else if (request.insert && q >= 0) {
    insertPreset(bank->presets, q, target);
  } else {
    bank->presets.add(target);
    at = bank->presets.count - 1;
  }
  const bool stored = !storeSharedBanks();
  if (replace) {
    presetList->textModel->selectParagraph(at);
  } else {
    presetList->selectAndReveal(at);
    pendingPresetRename = stored;
  }
  return nullptr;
}

CError* CPresetManager::receivePreset(uint32_t tag, const CAudioPreset& preset) {
  auto* node = requests.find(int32_t(tag));
  if (!node) return nullptr;
  // Handled once, whatever the outcome.
  CRequest request = node->value;
  requests.erase(node);
  if (request.storeReply) {
    if (CError* e = storeReply(request, preset)) return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  }
  CWriteSeqBuffer out;
  dropError(preset.save(out));
  CByteBuffer bytes;
  out.takeData(bytes);
  if (request.presetToFile) {
    if (CError* e = writePresetFile(request.filePath, bytes)) return ZEL_PASS_ERROR(e, getFullName());
  } else if (request.setDefault) {
    dropError(storeDefaultPreset(bytes));
  }
  return nullptr;
}

CError* CPresetManager::onPresetCanRename() {
  if (bankList && bankSelection() == 1) return nullptr;
  if (CError* e = presetList->editParagraph(-1, false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CPresetManager::onPresetRename(CAttrMap& args) {
  const int32_t i = argIndex(args, "paragraph-index");
  if (i < 0) return nullptr;
  const int32_t s = bankSelection();
  if (bankList && s <= 0) {
    const CString text = i < registry.session.count
                             ? renamedName(presetList, i, CDynListPresets::displayPresetName(*registry.session[i]))
                             : paragraphText(presetList, i);
    if (CAudioInterfaceClient* c = registeredClient()) c->sendRenamePreset(listenerId, i, text);
    return nullptr;
  }
  if (bankList && s == 1) return nullptr;
  CAudioPresetBank* bank = sharedBank(sharedIndex());
  if (!bank || i >= bank->presets.count) return nullptr;
  CString prefix, shown;
  CAudioParamRegistry::splitPresetName(bank->presets[i]->name, prefix, shown);
  bank->presets[i]->name = prefix + CString(":") + renamedName(presetList, i, shown);
  dropError(storeSharedBanks());
  return nullptr;
}

CError* CPresetManager::onPresetDelete() {
  CAudioPresetBank* bank = bankList && bankSelection() < 2 ? nullptr : sharedBank(sharedIndex());
  const int32_t p = presetSelection();
  if (!bank || p < 0 || p >= bank->presets.count) return nullptr;
  deletePreset(bank->presets, p);
  dropError(storeSharedBanks());
  if (bankList)
    if (CError* e = bankList->fixSelectedParagraph(true)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CPresetManager::onPresetSetDefault() {
  const int32_t p = presetSelection();
  if (p < 0) return nullptr;
  const int32_t s = bankSelection();
  if (bankList && s < 2) {
    CAudioInterfaceClient* c = registeredClient();
    if (!c) return nullptr;
    uint32_t id = 0;
    newRequest(id).setDefault = 1;
    c->sendRequestPreset(listenerId, id, s == 1, p, -1);
    return nullptr;
  }
  const CAudioPresetBank* bank = sharedBank(sharedIndex());
  if (!bank || p >= bank->presets.count) return nullptr;
  CWriteSeqBuffer out;
  dropError(bank->presets[p]->save(out));
  CByteBuffer bytes;
  out.takeData(bytes);
  dropError(storeDefaultPreset(bytes));
  return nullptr;
}

CError* CPresetManager::storeDefaultPreset(const CByteBuffer& bytes) {
  CAppData* data = store();
  CError* e = data ? data->store(CString("default-preset"), bytes, this, kAppDataPreset)
                   : ZEL_ERROR(nullptr, getFullName(), "@zelstr_CPresetManager_storeDefaultPreset_NoStore No store.");
  if (!e) return nullptr;
  if (CError* shown = runError("error-preset-save")) delete shown;
  return ZEL_ERROR(e, getFullName(),
                   "@zelstr_CPresetManager_storeDefaultPreset_Failed Unable to store the default preset.");
}

} // namespace zel
