#pragma once
// "ui:preset-manager": the root frame of a preset manager window. It lists
// the banks of one registry of the audio side in its bank list ("Session
// Bank", "Factory ROM", then the user's shared banks) and the presets of the
// selected bank in its preset list, and carries out the bank, preset and
// file commands that its buttons, confirmations and lists raise as named
// events. The Session Bank and the Factory ROM are reached through a
// registry listener (names by update, contents by request id); the shared
// banks are kept in an application data item ("alst") that every manager
// and preset list of the process on that item follows.
//
// Bank list paragraph 0 is the Session Bank, 1 the Factory ROM, 2 + i shared
// bank i. Without a bank list everything works on shared bank 0.
//
// A shared-bank item that fails part way shows the banks read before the
// damage; its bytes are kept once under the item name plus "-damaged" before
// the first store replaces them. One with more banks than a list may hold is
// refused whole: logged in one line, the banks held stay. A store that fails is reported
// ("error-bank-save") and the lists show the banks held. Preset and bank
// files are written beside the target and renamed over it.
//
// [main thread] Everything, except CListListener::onUpdate ([any thread]),
// which only posts "shared-banks-update" to the manager's bridge.

#include <cstdint>

#include "Audio/CAudioPresetBank.h"
#include "Core/CArray.h"
#include "Core/CByteBuffer.h"
#include "Core/CStringArray.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "Other/CAudioInterfaceClient.h"
#include "UI/CPresetRegistryNames.h"
#include "UI/CSharedBanksListener.h"
#include "UI/Controls/CWinDrag.h"

namespace zel {

class CAppData;
class CParamGroupSelector;
class CTextView;
class CValueList;

class CPresetManager;
// Posts "shared-banks-update" to its owner when the followed item is stored.
using CPresetManagerListListener = CSharedBanksListener<CPresetManager>;

class CPresetManager : public CWinDrag, public CParamInterfaceRegistryListener {
public:
  using CListListener = CPresetManagerListListener;

  // A request to the audio side awaiting its reply (the request id is the
  // tag). A stored reply names its target at the request: the bank and, for
  // an insert or a replace, the preset, each by index and name.
  struct CRequest {
    uint8_t presetToFile = 0;
    uint8_t bankToFile = 0;
    uint8_t storeReply = 0;
    uint8_t insert = 0;
    uint8_t replace = 0;
    uint8_t setDefault = 0;
    CString filePath;
    int32_t bankIndex = -1;
    CString bankName;
    int32_t presetIndex = -1; // -1: append
    CString presetName;
  };

  static constexpr uint32_t kNoId = 0xFFFFFFFFu;

  CPresetManager() = default;
  static CObject* create();
  // The frame's table, then the 22 command events.
  static void registerHandlers(CClassTable& table);

  [[nodiscard]] CError* init() override;
  [[nodiscard]] CError* initChilds() override;

  // ---- registry listener
  void registryListenStarted() override {}
  void updateRegistry(bool factory, const CString& registryId, const CStringArray& names, int32_t current) override;
  [[nodiscard]] CError* receivePreset(uint32_t tag, const CAudioPreset& preset) override;
  [[nodiscard]] CError* receiveBank(uint32_t tag, const CAudioPresetBank& bank) override;

  // ---- events
  [[nodiscard]] virtual CError* onBankAdd(CAttrMap& args);
  [[nodiscard]] virtual CError* onBankCanRename();
  [[nodiscard]] virtual CError* onBankDelete();
  [[nodiscard]] virtual CError* onBankLoad();
  [[nodiscard]] virtual CError* onBankRename(CAttrMap& args);
  [[nodiscard]] virtual CError* onBankSave();
  [[nodiscard]] virtual CError* onBankSort();
  [[nodiscard]] virtual CError* onPerformBankLoad(CAttrMap& args);
  [[nodiscard]] virtual CError* onPerformBankSave(CAttrMap& args);
  [[nodiscard]] virtual CError* onPerformPresetLoad(CAttrMap& args);
  [[nodiscard]] virtual CError* onPerformPresetSave(CAttrMap& args);
  [[nodiscard]] virtual CError* onPresetActivate();
  [[nodiscard]] virtual CError* onPresetAdd(CAttrMap& args);
  [[nodiscard]] virtual CError* onPresetCanRename();
  [[nodiscard]] virtual CError* onPresetDelete();
  [[nodiscard]] virtual CError* onPresetLoad();
  [[nodiscard]] virtual CError* onPresetRename(CAttrMap& args);
  [[nodiscard]] virtual CError* onPresetReplace();
  [[nodiscard]] virtual CError* onPresetSave();
  [[nodiscard]] virtual CError* onPresetSetDefault();
  [[nodiscard]] virtual CError* onPresetUpdate();
  [[nodiscard]] virtual CError* onSharedBanksUpdate();

  // ---- shared banks, lists and selection
  // Reads the item (from its file with forceRead); a missing or empty item
  // leaves the banks. A damaged one keeps the banks read before the damage,
  // runs "error-bank-load" and is returned.
  [[nodiscard]] CError* loadSharedBanks(bool forceRead);
  // Stores the banks as the item; a failure runs "error-bank-save" and
  // rebuilds the lists from the banks held, and is returned.
  [[nodiscard]] CError* storeSharedBanks();
  [[nodiscard]] CError* restoreSelection();
  void storeSelection();
  void listSharedBankPresets(int32_t index, CStringArray& items);
  [[nodiscard]] CError* updateButtons();
  // Stores one preset's bytes as "default-preset"; a failure runs
  // "error-preset-save" and is returned.
  [[nodiscard]] CError* storeDefaultPreset(const CByteBuffer& bytes);
  [[nodiscard]] CError* writeBankFile(const CString& path, const CByteBuffer& bytes);
  [[nodiscard]] CError* writePresetFile(const CString& path, const CByteBuffer& bytes);

  // ---- state read by tests and the editor
  const CArray<CAudioPresetBank*>& getSharedBanks() const { return sharedBanks; }
  CTextView* getBankList() const { return bankList; }
  CTextView* getPresetList() const { return presetList; }
  int32_t getListenerId() const { return listenerId; }
  int32_t getRequestCount() const { return int32_t(requests.count); }
  // The bank list's selected paragraph; 0 without a bank list.
  int32_t bankSelection() const;
  // The preset list's selected paragraph; -1 while it shows no items.
  int32_t presetSelection() const;

protected:
  ~CPresetManager() override;
  void unlinkAll() override;

private:
  CAppData* store() const;
  bool registered() const { return listenerId != -1; }
  int32_t sharedIndex() const;
  CAudioPresetBank* sharedBank(int32_t index) const;
  CAudioInterfaceClient* registeredClient();
  int32_t group();
  CRequest& newRequest(uint32_t& id);
  [[nodiscard]] CError* runError(const char* event);
  [[nodiscard]] CError* keepDamagedItem();
  [[nodiscard]] CError* openDialog(bool bank, bool save);
  // The whole name of the selected bank or preset, as stored (not as the
  // list shows it); empty when none is selected.
  CString selectedName(bool bank) const;
  // Takes off a foreign-but-compatible prefix; false for a preset of another
  // registry.
  bool acceptPresetName(CString& storedName);
  // Asks for the current settings to add (insert) or replace a preset of the
  // selected shared bank.
  [[nodiscard]] CError* requestStoredPreset(bool insert, bool replace);
  [[nodiscard]] CError* storeReply(CRequest& request, const CAudioPreset& preset);
  // Inserts at index, clamped to the array.
  static void insertBank(CArray<CAudioPresetBank*>& banks, int32_t index, CAudioPresetBank* bank);
  static void insertPreset(CArray<CAudioPreset*>& presets, int32_t index, CAudioPreset* preset);
  // Deletes the element at index.
  static void deleteBank(CArray<CAudioPresetBank*>& banks, int32_t index);
  static void deletePreset(CArray<CAudioPreset*>& presets, int32_t index);

  CTreeMap<int32_t, CRequest> requests;
  CTextView* bankList = nullptr;
  CView* bankButtons[4] = {};
  CView* presetButtons[7] = {};
  int32_t listenerId = -1;
  CTarget<CAudioInterfaceClient*> client;
  CPresetRegistryNames registry;
  bool checkRouting = false;
  bool globalData = false;
  bool midSide = false;
  bool sideChain = false;
  uint32_t lastRequestId = kNoId;
  bool pendingBankRename = false;
  bool pendingPresetRename = false;
  int32_t pendingPresetSelection = -1;
  CParamGroupSelector* groupSelector = nullptr;
  CTextView* presetList = nullptr;
  CArray<CAudioPresetBank*> sharedBanks;
  CListListener listListener{this};
  CString storeName;
  // The bytes of a damaged item, kept under "<item>-damaged" before the next
  // store replaces them.
  CByteBuffer damagedItem;
};

} // namespace zel
