#pragma once
// "ui:param-group-selector": says which audio group (channel group) the
// editor shows. Controls and UI parameters name it in "group-selector", ask
// it for the selected group and follow its "group-change" ("index").
//
// The group is the value of its UI parameter child ".ui-param-group",
// rounded half away from zero, or without one its own "group-index". An
// active groups list ("active-groups-list", a value list) restricts the
// choice: its items name groups by a ";N" suffix, N counted from 1 (no ";":
// group 0); a group that no item names becomes the first item's group.
//
// Changes of the UI parameter, of the audio group count ("update-group-
// count" of the interface client) and of the list each announce the
// selected group, only when it changed.
//
// [main thread] Everything.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "Other/CAudioInterfaceClient.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CValueList.h"

namespace zel {

class CParamGroupSelector : public CObject, public CUIParamUpdateHandler {
public:
  CParamGroupSelector() = default;
  static CObject* create();
  // CObject's table, then the attribute "group-index" and the event
  // "update-group-count".
  static void registerHandlers(CClassTable& table);

  // Registers ".ui-param-group" (required, never disabling) and binds the
  // interface client and the active groups list.
  [[nodiscard]] CError* init() override;
  // Resolves the list once, then "group-selector-ready".
  [[nodiscard]] CError* initChilds() override;

  [[nodiscard]] virtual CError* attrGroupIndex(CAttrValue& value);
  [[nodiscard]] virtual CError* onUpdateGroupCount();
  // A change of the UI parameter's value.
  [[nodiscard]] CError* onUIParamUpdate(const CUIParamUpdate& update) override;

  int32_t getSelectedGroup();
  // The distinct non-negative groups of the list's items, in item order.
  void collectActiveGroups(CArray<int32_t>& groups);
  // Sets the UI parameter, or without one the group index.
  [[nodiscard]] CError* setSelectedGroup(int32_t group);
  // "group-change" when the selected group differs from the last one.
  [[nodiscard]] CError* notifyGroupChange();

  // The group an item names: the number after its last ";" minus 1; 0
  // without ";", -1 for a suffix that is no number.
  static int32_t groupOfItem(const CString& text);

protected:
  ~CParamGroupSelector() override = default;

private:
  // The bound UI parameter while the handler is active.
  CUIParam* activeParam();

  CTarget<CValueList*> activeGroupsList;
  CTarget<CAudioInterfaceClient*> client;
  int32_t lastGroup = -1;
  int32_t groupIndex = -1;
  int32_t registration = -1;
};

} // namespace zel
