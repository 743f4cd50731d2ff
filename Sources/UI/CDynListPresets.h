#pragma once
// "ui:dynlist-presets": the dynamic list behind the preset popup. It serves
// the Session Bank and Factory ROM names of a registry of the audio side
// (learnt through a registry listener) and the user's shared banks, kept in
// an application data item ("alst": u32 bank count, then the bank streams),
// and turns a chosen item ("activate-preset": "list-id", "index") into the
// matching request to the audio side.
//
// With "is-show-banks" the lists form a tree: list 0 names "Session Bank",
// "Factory ROM" and the store banks; list 1 and 2 are the registry banks;
// list k + 3 is store bank k. Without it, list 0 is the first store bank,
// then the separator and the first user bank.
//
// A shared-bank item is replaced only by one that reads whole: a damaged
// item keeps the banks held before, and the error is logged.
//
// [main thread] Everything, except CListListener::onUpdate ([any thread]),
// which only posts "shared-banks-update" to the object's bridge.

#include <cstdint>

#include "Audio/CAudioPresetBank.h"
#include "Core/CArray.h"
#include "Core/CStringArray.h"
#include "Core/CTarget.h"
#include "Other/CAudioInterfaceClient.h"
#include "UI/CDynListObject.h"
#include "UI/CPresetRegistryNames.h"
#include "UI/CSharedBanksListener.h"

namespace zel {

class CAppData;

class CDynListPresets;
// Posts "shared-banks-update" to its owner when the followed item is stored.
using CDynListPresetsListListener = CSharedBanksListener<CDynListPresets>;

class CDynListPresets : public CDynListObject, public CParamInterfaceRegistryListener {
public:
  using CListListener = CDynListPresetsListListener;

  CDynListPresets() = default;
  static CObject* create();
  // CObject's table, then "activate-preset" (with arguments) and
  // "shared-banks-update".
  static void registerHandlers(CClassTable& table);

  // Binds "interface-client" (required) and reads the five flags.
  [[nodiscard]] CError* init() override;
  // Registers the registry listener, follows the items, reads them.
  [[nodiscard]] CError* initChilds() override;

  int32_t getSelectedItem(int32_t listId) override;
  int32_t getSubListId(int32_t listId, int32_t item) override;
  void getItems(int32_t listId, CStringArray& items) override;

  void registryListenStarted() override {}
  void updateRegistry(bool factory, const CString& registryId, const CStringArray& names, int32_t current) override;

  [[nodiscard]] virtual CError* onActivatePreset(CAttrMap& args);
  [[nodiscard]] virtual CError* onSharedBanksUpdate();

  // Reads the named item into banks; an empty name or a missing item leaves
  // them. The banks change only when the whole item reads; a refused item is
  // logged in one line.
  [[nodiscard]] CError* loadSharedBanks(const CString& itemName, CArray<CAudioPresetBank*>& banks, uint8_t reread);
  // Reads a bank list item whole into banks (empty on entry), or fails and
  // appends nothing (with keepRead: the banks read whole before the error):
  // a count beyond what the bytes can hold is an error. A count beyond
  // kMaxListBanks is refused before anything is read (refused set).
  [[nodiscard]] static CError* readBankList(const CByteBuffer& content, CArray<CAudioPresetBank*>& banks, bool keepRead = false,
                                            bool* refused = nullptr);
  // "Item '<name>' refused: <the reason's message>" in one log line; the
  // reason is deleted.
  static void logRefusedItem(const CString& context, const CString& itemName, CError* reason);
  // Reads a stored bank list item and puts it in place of banks; false when
  // the item is missing or empty. A damaged item fails and keeps banks.
  [[nodiscard]] static CError* replaceFromStore(CAppData* data, const CString& itemName, uint8_t reread,
                                  CArray<CAudioPresetBank*>& banks, bool& replaced);
  static void deleteBanks(CArray<CAudioPresetBank*>& banks);
  // The shown part of a stored preset name: after its first ':'.
  static CString displayPresetName(const CString& storedName);
  // Characters of a name that a list shows; a longer one is cut there and
  // ends in "...". The stored name stays whole.
  static constexpr int32_t kShownNameChars = 64;
  // A bank's or preset's name as a list item shows it: cut to
  // kShownNameChars and shown as written, never as mark-up.
  static CString shownName(const CString& name);

  const CArray<CAudioPresetBank*>& getStoreBanks() const { return storeBanks; }
  const CArray<CAudioPresetBank*>& getUserBanks() const { return userBanks; }
  int32_t getListenerId() const { return listenerId; }

protected:
  ~CDynListPresets() override;
  void unlinkAll() override;

private:
  void addBankItems(const CAudioPresetBank& bank, int32_t listId, CStringArray& items);
  CAppData* store() const;
  void activate(const CAudioPreset& preset);

  int32_t listenerId = -1;
  CTarget<CAudioInterfaceClient*> client;
  CPresetRegistryNames registry;
  bool checkRouting = false;
  bool globalData = false;
  bool midSide = false;
  bool sideChain = false;
  bool showBanks = false;
  CArray<CAudioPresetBank*> storeBanks;
  CArray<CAudioPresetBank*> userBanks;
  CListListener storeListener{this};
  CListListener userListener{this};
  CString storeName;
  CString userStoreName;
};

} // namespace zel
