// CPresetManager: preset and bank files, their dialogs and the file replies.

#include "Audio/CAudioParamRegistry.h"
#include "Core/AttrArgs.h"
#include "Core/CFileDialogParams.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/TempFileName.h"
#include "UI/CDynListPresets.h"
#include "UI/CFileDialog.h"
#include "UI/CPresetManager.h"
#include "UI/CTextView.h"

namespace zel {

namespace {

// "path" followed by "filename"; empty when there is no file name (a
// cancelled dialog).
CString resultPath(CAttrMap& args) {
  const CString name = argText(args, "filename");
  return name.isEmpty() ? name : argText(args, "path") + name;
}

} // namespace

// ---- dialogs

CError* CPresetManager::openDialog(bool bank, bool save) {
  CTextView* list = bank ? bankList : presetList;
  if (save && !list) return nullptr;
  CFileDialogParams params;
  params.mode = save ? CFileDialogParams::kModeSave : CFileDialogParams::kModeOpen;
  params.filters.findOrInsert(CString(bank ? "cbf" : "cpf"))->value =
      CString(bank ? "Compressed bank files" : "Compressed preset files");
  params.resultEvent =
      CString(bank ? (save ? "on-bank-save" : "on-bank-load") : (save ? "on-preset-save" : "on-preset-load"));
  params.folderMemoryName = CString(bank ? "defpath-bank" : "defpath-preset");
  // The dialog makes a file name of it (CFileDialog::open).
  if (save) params.defaultName = getAttrString("filename-prefix") + selectedName(bank);
  if (CError* e = CFileDialog::open(this, params)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CString CPresetManager::selectedName(bool bank) const {
  const int32_t s = bankSelection();
  if (bank) {
    if (!bankList || s < 0) return CString();
    if (s < 2) return CString(s == 0 ? "Session Bank" : "Factory ROM");
    const CAudioPresetBank* shared = sharedBank(s - 2);
    return shared ? shared->name : CString();
  }
  const int32_t p = presetSelection();
  if (p < 0) return CString();
  const CString* stored = nullptr;
  if (bankList && s < 2) {
    const CStringArray& names = s <= 0 ? registry.session : registry.factory;
    if (p < names.count) stored = names[p];
  } else if (const CAudioPresetBank* shared = sharedBank(sharedIndex())) {
    if (p < shared->presets.count) stored = &shared->presets[p]->name;
  }
  return stored ? CDynListPresets::displayPresetName(*stored) : CString();
}

CError* CPresetManager::onBankLoad() {
  if (CError* e = openDialog(true, false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CPresetManager::onBankSave() {
  if (CError* e = openDialog(true, true)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CPresetManager::onPresetLoad() {
  if (CError* e = openDialog(false, false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CPresetManager::onPresetSave() {
  if (CError* e = openDialog(false, true)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- loading

bool CPresetManager::acceptPresetName(CString& storedName) {
  CString prefix, shown;
  CAudioParamRegistry::splitPresetName(storedName, prefix, shown);
  const CString& compat = getAttrString("preset-id-compat");
  if (!compat.isEmpty() && prefix.compare(compat) == 0) {
    storedName = registry.id + CString(":") + shown;
    return true;
  }
  return prefix.compare(registry.id) == 0;
}

CError* CPresetManager::onPerformBankLoad(CAttrMap& args) {
  const CString path = resultPath(args);
  if (!bankList || path.isEmpty()) return nullptr;
  int32_t i = sharedIndex();
  if (i < -1) i = -1;
  if (i > sharedBanks.count - 1) i = sharedBanks.count - 1;
  auto* bank = new CAudioPresetBank();
  CError* e = bank->loadFile(path);
  for (int32_t k = 0; !e && k < bank->presets.count; ++k)
    if (!acceptPresetName(bank->presets[k]->name))
      e = ZEL_ERROR(nullptr, getFullName(), "@zelstr_CPresetManager_onPerformBankLoad_Foreign Foreign preset.");
  if (e) {
    // The popup is the report; the log says why.
    dropError(e);
    delete bank;
    return runError("error-bank-load");
  }
  insertBank(sharedBanks, i + 1, bank);
  dropError(storeSharedBanks());
  bankList->selectAndReveal(i + 3);
  return nullptr;
}

CError* CPresetManager::onPerformPresetLoad(CAttrMap& args) {
  const CString path = resultPath(args);
  if (path.isEmpty()) return nullptr;
  CAudioPreset preset;
  CError* e = preset.loadFile(path);
  if (!e && !acceptPresetName(preset.name))
    e = ZEL_ERROR(nullptr, getFullName(), "@zelstr_CPresetManager_onPerformPresetLoad_Foreign Foreign preset.");
  if (e) {
    dropError(e);
    return runError("error-preset-load");
  }
  const int32_t q = presetSelection();
  const int32_t s = bankSelection();
  if (bankList && s <= 0) {
    CAudioInterfaceClient* c = registeredClient();
    if (c && !c->sendActivatePreset(listenerId, preset, -1)) return runError("error-preset-type");
    return nullptr;
  }
  if (bankList && s == 1) return nullptr;
  CAudioPresetBank* bank = sharedBank(sharedIndex());
  if (!bank || q >= bank->presets.count) return nullptr;
  insertPreset(bank->presets, q + 1, preset.clone());
  dropError(storeSharedBanks());
  presetList->selectAndReveal(q + 1);
  return nullptr;
}

// ---- saving

CError* CPresetManager::onPerformBankSave(CAttrMap& args) {
  const CString path = resultPath(args);
  if (path.isEmpty()) return nullptr;
  const int32_t k = sharedIndex();
  if (bankList && (k == -2 || k == -1)) {
    CAudioInterfaceClient* c = registeredClient();
    if (!c) return nullptr;
    uint32_t id = 0;
    CRequest& request = newRequest(id);
    request.bankToFile = 1;
    request.filePath = path;
    c->sendRequestBank(listenerId, id, k == -1);
    return nullptr;
  }
  const CAudioPresetBank* bank = sharedBank(k);
  if (!bank) return nullptr;
  CWriteSeqBuffer out;
  dropError(bank->save(out));
  CByteBuffer bytes;
  out.takeData(bytes);
  if (CError* e = writeBankFile(path, bytes)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CPresetManager::onPerformPresetSave(CAttrMap& args) {
  const CString path = resultPath(args);
  const int32_t p = presetSelection();
  if (path.isEmpty() || p < 0) return nullptr;
  const int32_t k = sharedIndex();
  if (k < 0) {
    CAudioInterfaceClient* c = registeredClient();
    if (!c) return nullptr;
    uint32_t id = 0;
    CRequest& request = newRequest(id);
    request.presetToFile = 1;
    request.filePath = path;
    c->sendRequestPreset(listenerId, id, k == -1, p, -1);
    return nullptr;
  }
  const CAudioPresetBank* bank = sharedBank(k);
  if (!bank || p >= bank->presets.count) return nullptr;
  CWriteSeqBuffer out;
  dropError(bank->presets[p]->save(out));
  CByteBuffer bytes;
  out.takeData(bytes);
  if (CError* e = writePresetFile(path, bytes)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CPresetManager::receiveBank(uint32_t tag, const CAudioPresetBank& bank) {
  auto* node = requests.find(int32_t(tag));
  if (!node) return nullptr;
  const CRequest request = node->value;
  requests.erase(node);
  if (!request.bankToFile) return nullptr;
  CWriteSeqBuffer out;
  dropError(bank.save(out));
  CByteBuffer bytes;
  out.takeData(bytes);
  if (CError* e = writeBankFile(request.filePath, bytes)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CPresetManager::writeBankFile(const CString& path, const CByteBuffer& bytes) {
  if (CError* e = replaceWithCompressedBlock(path, bytes, CAudioPresetBank::kFileTag)) {
    // The popup is the report, the log says why; the old file stays whole.
    dropError(e);
    return runError("error-bank-save");
  }
  return nullptr;
}

CError* CPresetManager::writePresetFile(const CString& path, const CByteBuffer& bytes) {
  if (CError* e = replaceWithCompressedBlock(path, bytes, CAudioPreset::kFileTag)) {
    dropError(e);
    return runError("error-preset-save");
  }
  return nullptr;
}

} // namespace zel
