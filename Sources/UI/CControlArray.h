#pragma once
// "ui:control-array": a row of identical controls, the objects, made from
// the run-time template "object-tag" and bound to consecutive elements of one
// parameter. Object i is the child "object<i>" with "object-index" i,
// "object-index-incr" i + 1, "object-title" (title i of the value list named
// by "object-title-list"), "object-value" (the row of its element's value in
// the value list "object-value-list", -1 for none) and "object-value-title"
// (that row's text; "unknown-value-char" when the value has no row, which
// also sets the state "error" on the view the object's "object-state-path"
// names).
//
// The count comes from the title list, the UI parameter child
// "ui-param-count" or "object-count" (-1: none). Values are read from and
// written to "ui-param-values"; in attr mode ("is-attr-mode") every object
// shows the array's own "object-value" instead. A "popup-result" of an
// object writes the chosen row's value into its element, as one edit or,
// with "combine-changes", through the combiner (one undo record), keeping
// the elements distinct with "is-unique-values-only"; "toggle-default-value"
// swaps an element between its default and its last other value, as one
// host gesture without an undo entry.
//
// The array is disabled while one of its UI parameters is inactive or its
// "is-disabled" is set; disabled, it shows no value titles.
//
// Events: "control-array-ready" once its children are set up.
//
// [main thread] Everything.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "Other/CAudioInterfaceClient.h"
#include "UI/CDynListObject.h"
#include "UI/CUIParamChangeCombiner.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CValueList.h"
#include "UI/CView.h"

namespace zel {

class CControlArray : public CView, public CUIParamUpdateHandler {
public:
  CControlArray() = default;
  static CObject* create();
  // CView's table, then "element", "selected-object" and the events
  // "object-title-list-update", "object-value-list-update",
  // "set-object-value-by-string" ("string") and "toggle-default-value"
  // ("object-index").
  static void registerHandlers(CClassTable& table);

  // Reads the flags and texts, begins the combiner; an empty "object-tag" is
  // an error.
  [[nodiscard]] CError* init() override;
  // Binds the title list, makes the first objects, then "control-array-ready".
  [[nodiscard]] CError* initChilds() override;

  [[nodiscard]] CError* setDisabled(bool flag) override;
  [[nodiscard]] CError* updateDisabledState() override;
  [[nodiscard]] CError* attrIsDisabled(CAttrValue& value) override;
  // An object's choice: row "index" of the value list for the object named
  // by "source".
  [[nodiscard]] CError* onPopupResult(CAttrMap& args) override;

  // CUIParamUpdateHandler in free use: the children "ui-param-count",
  // "ui-param-selected-object" and "ui-param-values".
  void attachUIParam(CUIParam* param) override;
  void onUIParamActivated(CUIParam* param) override;
  void onUIParamDeactivated(CUIParam* param) override;
  [[nodiscard]] CError* updateFromUIParam(CUIParam* param, int32_t first, int32_t count) override;

  [[nodiscard]] virtual CError* attrElement(CAttrValue& value);
  [[nodiscard]] virtual CError* attrSelectedObject(CAttrValue& value);
  [[nodiscard]] virtual CError* onObjectTitleListUpdate();
  [[nodiscard]] virtual CError* onObjectValueListUpdate();
  [[nodiscard]] virtual CError* onSetObjectValueByString(CAttrMap& args);
  [[nodiscard]] virtual CError* onToggleDefaultValue(CAttrMap& args);

  // Creates or removes objects; a count below 0 is 0. Removed objects are
  // hidden at once and released later through the bridge.
  [[nodiscard]] CError* setObjectCount(int32_t n);
  // The row of object i's value; -1 for none.
  int32_t getObjectValue(int32_t i);
  // Writes "object-value" and "object-value-title" on every object; nothing
  // before the array is loaded.
  [[nodiscard]] CError* updateObjectValues();
  // Binds the value list unless it is bound.
  [[nodiscard]] CError* bindValueList();
  // Disabled while a UI parameter is inactive or the attribute says so.
  [[nodiscard]] CError* updateDisabled(bool disabledAttribute);

  const CArray<CView*>& getObjects() const { return objects; }
  int32_t getSelectedObject() const { return selectedObject; }
  CUIParamChangeCombiner& getCombiner() { return combiner; }

protected:
  ~CControlArray() override = default;
  // Drops the combiner's open record on the audio side.
  void unlinkAll() override;

private:
  // The object's view that takes the state "error".
  CViewBaseState* stateView(CView* object);
  // List 0's texts, its item states written anew.
  void refreshValueItems(CDynListObject* list, bool hint, CStringArray& items);
  CDynListObject* resolvedValueList() { return valueList.resolve(); }

  int32_t element = 0;
  CTarget<CAudioInterfaceClient*> client;
  bool attrMode = false;
  bool callPopupResult = false;
  bool disableValuesUpdate = false;
  bool ignoreInactiveValues = false;
  bool uniqueValuesOnly = false;
  CArray<CView*> objects; // children
  CString objectTag;
  CTarget<CValueList*> titleList;
  CTarget<CDynListObject*> valueList;
  CUIParamChangeCombiner combiner;
  // Element -> object index -> the value the default toggle goes back to.
  CTreeMap<int32_t, CTreeMap<int32_t, double>> remembered;
  int32_t selectedObject = -1;
  CUIParam* countParam = nullptr;          // children, not owned
  CUIParam* selectedObjectParam = nullptr;
  CUIParam* valuesParam = nullptr;
  CString unknownText;
  CString valueSeparator;
  // initChilds has returned.
  bool loaded = false;
};

} // namespace zel
