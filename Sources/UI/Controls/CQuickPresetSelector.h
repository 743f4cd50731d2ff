#pragma once
// "ui:quick-preset-selector": a button that shows the current preset of a
// registry (the text of its ".ui-param-title", or "forced-title" while that
// text matches "forced-title-filter") and is the dynamic list of its own
// popup: the presets of the first bank of the item "store-name", then the
// separator and those of "store-name-user" ("alst" items of the local or,
// with "is-global-data", the global store). A chosen item, or a step of the
// extra mouse buttons, activates that preset through the registry listener.
// An item replaces the presets only when it reads whole; a damaged one keeps
// what was held, and is logged.
//
// "load-preset" and "save-preset" open file dialogs ("preset-file-ext",
// "preset-file-descr", folder memory "preset-file-defpath"). A load
// activates the file's preset; a save asks the audio side for the current
// settings under a new request id and writes the answer as a preset file
// ("aprs" block) through a temporary file renamed over the target, so a
// failed write keeps the old file. Each pending save is answered once.
//
// [main thread] Everything, except CListListener::onUpdate ([any thread]),
// which only posts "shared-banks-update" to the bridge.

#include <cstdint>

#include "Audio/CAudioPresetBank.h"
#include "Core/CArray.h"
#include "Core/CStringArray.h"
#include "Core/CTarget.h"
#include "Other/CAudioInterfaceClient.h"
#include "UI/CDynList.h"
#include "UI/CSharedBanksListener.h"
#include "UI/Controls/CButton.h"

namespace zel {

class CAppData;

class CQuickPresetSelector : public CButton, public CDynList, public CParamInterfaceRegistryListener {
public:
  // Posts "shared-banks-update" to its owner when the followed item is stored.
  using CListListener = CSharedBanksListener<CQuickPresetSelector>;

  CQuickPresetSelector() = default;
  static CObject* create();
  // The button's table, then "forced-title", "forced-title-filter" and
  // "shared-banks-update".
  static void registerHandlers(CClassTable& table);

  [[nodiscard]] CError* init() override;
  [[nodiscard]] CError* initChilds() override;

  // List 0: the store presets, the separator and the user presets.
  void getItems(int32_t listId, CStringArray& items) override;
  // "selected-list" ("preset-list" or "preset-list-user") and
  // "selected-index" of an item of list 0.
  [[nodiscard]] CError* getItemEventParams(int32_t listId, int32_t item, CTreeMap<CString, CString>& params) override;
  // Activates the chosen preset.
  [[nodiscard]] CError* onPopupResult(CAttrMap& args) override;
  // Without a stored preset there is nothing to choose: no popup opens (an
  // open one still closes).
  [[nodiscard]] CError* onPopupToggle(CAttrMap& args) override;
  // From the title's preset (the first when it is in no list) by step,
  // wrapping, as a popup result.
  [[nodiscard]] CError* stepSelection(int32_t step, bool combineChanges) override;
  [[nodiscard]] CError* onUIParamUpdate(const CUIParamUpdate& update) override;

  void registryListenStarted() override {}
  // Writes the pending save of the tag; an unknown tag is ignored.
  [[nodiscard]] CError* receivePreset(uint32_t tag, const CAudioPreset& preset) override;

  [[nodiscard]] virtual CError* attrForcedTitle(CAttrValue& value);
  [[nodiscard]] virtual CError* attrForcedTitleFilter(CAttrValue& value);
  [[nodiscard]] virtual CError* onSharedBanksUpdate();
  [[nodiscard]] virtual CError* onLoadPreset();
  [[nodiscard]] virtual CError* onPerformLoadPreset(CAttrMap& args);
  [[nodiscard]] virtual CError* onPerformSavePreset(CAttrMap& args);
  [[nodiscard]] virtual CError* onSavePreset();

  [[nodiscard]] CError* updateTitle();
  // Reads the named item into banks, then the names; an empty name or a
  // missing item leaves both.
  [[nodiscard]] CError* loadPresetList(const CString& itemName, bool user, uint8_t reread);

  const CStringArray& getStoreNames() const { return storeNames; }
  const CStringArray& getUserNames() const { return userNames; }
  int32_t getPendingSaveCount() const { return int32_t(pendingSaves.count); }

protected:
  ~CQuickPresetSelector() override;
  void unlinkAll() override;

private:
  CUIParam* titleParam();
  CAppData* store() const;
  [[nodiscard]] CError* rebuildNames(bool user);
  [[nodiscard]] CError* openDialog(uint32_t mode, const char* resultEvent);

  CTreeMap<uint32_t, CString> pendingSaves; // request id -> file path
  int32_t listenerId = -1;
  CTarget<CAudioInterfaceClient*> client;
  bool globalData = false;
  uint32_t nextRequestId = 1;
  CStringArray storeNames;
  CStringArray userNames;
  CArray<CAudioPresetBank*> storeBanks;
  CArray<CAudioPresetBank*> userBanks;
  CListListener storeListener{this};
  CListListener userListener{this};
  int32_t titleSlot = -1;
  int32_t stepPosition = -1;
};

} // namespace zel
