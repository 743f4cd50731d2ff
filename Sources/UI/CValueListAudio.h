#pragma once
// "ui:value-list": a value list whose items come from the audio side instead
// of the data ("mode"): group names, the current group's name, internal
// channel numbers, input channel names, output names, labels spread over a
// range (the labels around a knob), an enumeration's names, a parameter's
// element texts, and the routing labels (fillRoutingLabels).
//
// It reads the facts through the interface client "ui.interface-client"
// (counts; each mode rebuilds on its client event) and through UI parameter
// children that it makes from the template "ui-param-tag" with fixed names,
// filed into slots by name (free use of the update handler; "ui-param-
// group-color" may come from the data). It is ready while every required
// slot is bound and every bound slot is active; a list that is not ready
// has no items at all, not even the empty item.
//
// Rebuilds: the first in initChilds, then "update-values", "value-count",
// "routing-label-show-all-groups", a new "group-change" index, a change of
// readiness and every update of a bound UI parameter. Each stays silent when
// the items did not change.
//
// [main thread] Everything.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "Other/CAudioInterfaceClient.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CValueList.h"

namespace zel {

class CUIParam;

class CValueListAudio : public CValueList, public CUIParamUpdateHandler {
public:
  enum Mode : int32_t {
    kManual = 0,
    kGroups = 1,
    kCurrentGroup = 2,
    kChannels = 3,
    kIns = 4,
    kMinMax = 5,
    kOuts = 6,
    kRoutingLabels = 7,
    kEnumValue = 8,
    kParamValues = 9,
  };
  enum RoutingLabelMode : int32_t {
    kFull = 0,
    kActiveChannels = 1,
    kActiveChannelNames = 2,
    kActiveInChannelLabels = 3,
    kActiveGroups = 4,
    kActiveGroupsWithChannels = 5,
    kActiveGroupPerChannel = 6,
  };
  // UI parameter slots.
  enum Slot : int32_t {
    kGrouping = 0,
    kGroupNames = 1,
    kInChannelNames = 2,
    kInRouting = 3,
    kMidSidePairs = 6,
    kSideChain = 7,
    kChannelMute = 8,
    kValue = 9,
    kGroupColor = 10,
  };
  // An enumeration lists at most this many values.
  static constexpr int64_t kMaxEnumItems = 65536;

  CValueListAudio() = default;
  static CObject* create();
  // CValueList's table, then "routing-label-show-all-groups", "value-count"
  // and "group-change".
  static void registerHandlers(CClassTable& table);

  // Reads the mode and its attributes, binds the client and the group
  // selector as the mode needs, and makes the mode's UI parameters.
  [[nodiscard]] CError* init() override;
  // The items of the mode; none while not ready.
  [[nodiscard]] CError* fillValues(CStringArray& items) override;
  // The items of the routing-label mode.
  [[nodiscard]] CError* fillRoutingLabels(CStringArray& items);

  // --- the update handler's side (free use)
  // Files a UI parameter by its name and records its activity.
  void attachUIParam(CUIParam* param) override;
  void onUIParamActivated(CUIParam* param) override;
  void onUIParamDeactivated(CUIParam* param) override;
  [[nodiscard]] CError* updateFromUIParam(CUIParam* param, int32_t first, int32_t count) override;
  // Records the activity of every slot holding the parameter; rebuilds when
  // that changes whether all of them are active.
  [[nodiscard]] CError* setUIParamActive(CUIParam* param, bool active);

  [[nodiscard]] virtual CError* attrRoutingLabelShowAllGroups(CAttrValue& value);
  [[nodiscard]] virtual CError* attrValueCount(CAttrValue& value);
  [[nodiscard]] virtual CError* onGroupChange(CAttrMap& args);

  // Follows the selector named by "group-selector" and takes its group.
  [[nodiscard]] CError* bindGroupSelector();

  // A printf format with at most one floating-point conversion: the only
  // form "format" may take.
  static bool isValidValueFormat(const CString& format);

  int32_t getCurrentGroup() const { return currentGroup; }
  bool isListReady() const { return isReady; }
  // The UI parameter of a slot; null when none is bound.
  CUIParam* getSlotParam(int32_t slot) const;

protected:
  ~CValueListAudio() override = default;

private:
  struct CSlot {
    bool active = false;
    CUIParam* param = nullptr; // a child; not owned
  };

  // The slot's parameter when it is bound and active.
  CUIParam* activeSlot(int32_t slot) const;
  // Makes the UI parameter child of a slot.
  [[nodiscard]] CError* createSlotParam(const char* name, const CString& bridge, const CString* groupSelector = nullptr);
  // Element e's text in format mode 0; "?" when empty.
  CString elementName(CUIParam* param, int32_t e);
  void fillEnumValues(CUIParam* param, CStringArray& items);
  void fillMinMax(CStringArray& items);

  CTreeMap<int32_t, CSlot> uiParamSlots;
  int32_t currentGroup = -1;
  CString format;
  int32_t formatId = -1;
  CTarget<CParamGroupSelector*> groupSelector;
  CTarget<CAudioInterfaceClient*> interfaceClient;
  bool isReady = true;
  bool isHideReserve = false;
  bool isShowAllGroups = false;
  int32_t mode = kManual;
  CArray<int32_t> requiredSlots;
  int32_t routingLabelMode = kFull;
  int32_t valueCount = 0;
  double minValue = 0.0;
  double maxValue = 0.0;
  // A rebuild is filling the items: activity changes are only recorded.
  bool filling = false;
  bool selectorListened = false;
};

} // namespace zel
