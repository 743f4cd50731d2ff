#pragma once
// "ui:ui-param": binds one control (its parent, a CUIParamUpdateHandler) to
// one value: an element of an audio parameter through a parameter bridge
// ("bridge", "element") in a group given by number or by a group selector
// ("group-selector"); or a shared attribute ("shared-attribute", its value
// bound into "shared-attribute-value"); or a value of its own ("is-simple-
// attr", between "simple-min-value" and "simple-max-value"). The control
// reads and writes only through it and wraps each user gesture in
// beginEdit/endEdit, which make the gesture one undo record at most.
//
// It follows its bridge's changes (told directly, or as "param-change" from
// the bridge's name), its selector's "group-change" and its shared value,
// and passes each change to the handler (handleUIParam, (0, 0) meaning the
// whole parameter). While updates are held they are only
// marked, and flushHeldUpdates passes them on in runs.
//
// Activity: active with a shared attribute, in simple mode, or with a bridge
// that holds a description and an element of at least 0. Every access that
// depends on it recomputes it and tells the handler of a change. An
// inactive UI parameter reads zeros and the empty text and writes nothing.
//
// [main thread] Everything.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CTreeMap.h"

namespace zel {

class CAudioParamInfo;
class CByteBuffer;
class CParamBridge;
class CParamGroupSelector;
class CSharedAttribute;
class CUIParamUpdateHandler;

// The value of one element: four components, those beyond the parameter's
// element size 0.0.
struct CUIParamValue {
  static constexpr int32_t kComponents = 4;
  double values[kComponents] = {0.0, 0.0, 0.0, 0.0};
  double& operator[](int32_t k) { return values[k]; }
  double operator[](int32_t k) const { return values[k]; }
};

class CUIParam : public CObject {
public:
  // The group of a "param-change" that reaches every UI parameter.
  static constexpr int32_t kAllGroups = 9999;

  CUIParam() = default;
  static CObject* create();
  // CObject's table, then "bridge", "element", "shared-attribute-value",
  // "group-change" and "param-change".
  static void registerHandlers(CClassTable& table);

  // Binds the bridge, the group (or selector) or the shared attribute and
  // registers with the parent, which must be a CUIParamUpdateHandler.
  [[nodiscard]] CError* init() override;
  // Follows the bridge, shows the first value, then "ui-param-ready".
  [[nodiscard]] CError* initChilds() override;

  [[nodiscard]] virtual CError* attrBridge(CAttrValue& value);
  [[nodiscard]] virtual CError* attrElement(CAttrValue& value);
  [[nodiscard]] virtual CError* attrSharedAttributeValue(CAttrValue& value);
  [[nodiscard]] virtual CError* onGroupChange(CAttrMap& args);
  [[nodiscard]] virtual CError* onParamChange(CAttrMap& args);
  // The bridge's change of its copy: "param-change" without the map.
  [[nodiscard]] CError* paramChanged(int32_t group, int32_t first, int32_t count, bool isReplacing);
  // The followed bridge lets go of this one.
  void onBridgeGone(CParamBridge* gone);

  // --- activity
  bool updateActive();
  bool isActive() const { return active; }

  // --- reads; elementOffset counts from the element, a group below 0 is
  // the UI parameter's own
  CUIParamValue getNormalizedValue(int32_t elementOffset = 0, int32_t group = -1);
  CUIParamValue getValue(int32_t elementOffset = 0, int32_t group = -1);
  void getValueText(int32_t elementOffset, CString& text, int32_t mode = 0, int32_t group = -1, int32_t component = 0);
  // The raw item of a component in the own group; null when inactive,
  // without a bridge or for an element beyond the group's.
  const CByteBuffer* getDataComponent(int32_t elementOffset, int32_t component);
  int32_t getElementCount(int32_t group = -1);
  int32_t getComponentCount();
  double getMinValue(int32_t component = 0);
  double getMaxValue(int32_t component = 0);
  // The bridge's, whatever the activity; 0.0 (the empty text) without one.
  double normalizedToDisplay(int32_t component, double x);
  double displayToNormalized(int32_t component, double x);
  double getNormalizedDefault(int32_t elementOffset = 0, int32_t component = 0);
  double getPlainDefault(int32_t elementOffset = 0, int32_t component = 0);
  void getDefaultText(CString& text, int32_t elementOffset = 0, int32_t component = 0, int32_t mode = 0);

  // --- writes: each turns a pending edit into its record first, then does
  // nothing while inactive
  void setNormalizedValue(int32_t elementOffset, int32_t group, const CUIParamValue& value);
  // count records.
  void setNormalizedElements(int32_t elementOffset, int32_t count, const CUIParamValue* values, bool isReplacing,
                             int32_t group = -1);
  void setValue(int32_t elementOffset, int32_t group, const CUIParamValue& value);
  // False, opening no pending edit, when the bridge refuses the text (a
  // number that does not parse).
  bool setValueText(int32_t elementOffset, const CString& text, int32_t component = 0);
  void setDataComponent(int32_t elementOffset, int32_t component, const CByteBuffer& bytes);
  void resetToDefault(int32_t elementOffset = 0, bool doCreateUndo = true, bool useFirstElement = false,
                      int32_t group = -1, int32_t undoId = -1);
  // Copies every element of another group into the own one, or the other
  // way, as one undo record named after the receiving group.
  void copyGroupFrom(int32_t source);
  void copyGroupTo(int32_t target);
  // Without a bridge: value in [0, 1] (mapped into the simple range in
  // simple mode) stored as text with four decimals.
  [[nodiscard]] CError* setSimpleValue(double value);
  // Without a bridge: the shared attribute's new value, or in simple mode
  // the own value ("value-changed").
  [[nodiscard]] CError* setTextValue(const CString& text, bool immediate);

  // --- gestures: one gesture, one undo record at most
  // Nested calls belong to the outermost one; groups name the record's
  // groups; noUndo opens no record (the writes carry the bridge's).
  void beginEdit(bool merge = false, int32_t mergeId = -1, const CArray<int32_t>* groups = nullptr, bool noUndo = false);
  // The outermost one submits the record unless noSubmit.
  void endEdit(bool noSubmit = false);
  // The outermost one drops the record instead: a gesture the host hears
  // that leaves no undo entry.
  void endEditUnrecorded();
  // A pending edit opens its record now.
  void flushPendingEdit();

  // --- held updates
  // From now on updates are marked until flushHeldUpdates.
  void holdUpdates() { hold = true; }
  [[nodiscard]] CError* flushHeldUpdates();

  CParamBridge* getBridge() const { return bridge; }
  CParamGroupSelector* getGroupSelector() const { return selector; }
  int32_t getGroup() const { return group; }
  int32_t getElement() const { return element; }
  const CString& getValueTextRaw() const { return valueText; }

protected:
  ~CUIParam() override = default;
  // Stops following the bridge, then CObject's.
  void unlinkAll() override;

private:
  // Follows the bridge's changes (and its "param-change"); none: neither.
  void followBridge(CParamBridge* b);
  int32_t groupArg(int32_t g) const { return g < 0 ? group : g; }
  const CAudioParamInfo* bridgeInfo() const;
  // The bridge of "bridge" (none for an empty attribute).
  [[nodiscard]] CError* findBridge();
  void markHeld(int32_t first, int32_t count);
  [[nodiscard]] CError* showChange(int32_t first, int32_t count);
  void clearPending();
  // The outermost edit's end: its record submitted, kept open or dropped.
  enum ERecordEnd { kSubmitRecord, kKeepRecord, kDropRecord };
  void closeEdit(ERecordEnd end);
  void copyGroup(int32_t from, int32_t to);
  double simpleNormalized(double x) const;

  CParamBridge* bridge = nullptr;             // not owned
  CParamBridge* followed = nullptr;           // the bridge telling this one
  CParamGroupSelector* selector = nullptr;    // not owned
  CUIParamUpdateHandler* handler = nullptr;   // the parent
  CSharedAttribute* sharedAttribute = nullptr; // not owned
  int32_t element = 0;
  int32_t group = 0;
  bool active = false;
  bool editChanged = false;
  bool hold = false;
  bool simple = false;
  bool updateOnAnyGroup = false;
  bool pending = false;
  bool pendingMerge = false;
  bool pendingNoUndo = false;
  int32_t pendingMergeId = -1;
  CArray<int32_t> pendingGroups;
  CString valueText;
  double simpleMin = 0.0;
  double simpleMax = 1.0;
  int32_t editDepth = 0;
  // Elements marked while updates are held; -1 is the whole parameter.
  CTreeMap<int32_t, uint8_t> held;
};

} // namespace zel
