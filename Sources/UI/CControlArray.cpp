/*
 * Keeps a row of child controls in step with an object count, a title list and the values of one
 * parameter. Changes to the count or the titles end in setObjectCount, changes to the values or
 * the value list in updateObjectValues, and both push their results to the children as attributes.
 * getObjectValue is the step they share, from a parameter value to a row of the value list.
 * Choices travel the other way: onPopupResult and onToggleDefaultValue write into the parameter.
 * bindValueList has to run before rows are looked up, and updateObjectValues does nothing until
 * initChilds has set loaded.
 */
#include "UI/CControlArray.h"

#include <cmath>

#include "Core/AttrArgs.h"
#include "Core/RoundSaturated.h"
#include "Core/TypedLookup.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaGraph.h"

namespace zel {

namespace {

// Two values are the same value within this relative distance.
constexpr double kSameValue = 2.2204461e-16;

// The tolerance grows with the operands: near 1.0 it is about 4.4e-16, so just the last bits may
// differ. Zero matches zero because the comparison is <=, but zero does not match even a tiny
// nonzero value.
bool sameValue(double a, double b) { return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * kSameValue; }

CUIParamValue valueOf(double x) {
  CUIParamValue v;
  v[0] = x;
  return v;
}

const CString kError("error");

} // namespace

CObject* CControlArray::create() { return createObject<CControlArray>(); }

void CControlArray::registerHandlers(CClassTable& table) {
  CView::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "element", CControlArray, attrElement);
  ZEL_ATTR_HANDLER(table, "selected-object", CControlArray, attrSelectedObject);
  // These two event names must stay equal to the ones initChilds and bindValueList register as
  // listeners, or list changes no longer reach the array.
  ZEL_EVENT_HANDLER(table, "object-title-list-update", CControlArray, onObjectTitleListUpdate);
  ZEL_EVENT_HANDLER(table, "object-value-list-update", CControlArray, onObjectValueListUpdate);
  ZEL_EVENT_HANDLER_ARGS(table, "set-object-value-by-string", CControlArray, onSetObjectValueByString);
  ZEL_EVENT_HANDLER_ARGS(table, "toggle-default-value", CControlArray, onToggleDefaultValue);
}

CError* CControlArray::init() {
  if (CError* e = CView::init()) return ZEL_PASS_ERROR(e, getFullName());
  client.init(this, g_emptyString, g_emptyString, nullptr, CString("interface-client"));
  // Without a resolved client the combiner is not begun, yet init goes on.
  if (CAudioInterfaceClient* c = client.resolve()) combiner.begin(c);
  attrMode = getAttrBool("is-attr-mode");
  callPopupResult = getAttrBool("is-call-popup-result");
  disableValuesUpdate = getAttrBool("is-disable-values-update");
  ignoreInactiveValues = getAttrBool("is-ignore-inactive-values");
  uniqueValuesOnly = getAttrBool("is-unique-values-only");
  unknownText = getAttrString("unknown-value-char");
  valueSeparator = getAttrString("value-separator-char");
  objectTag = getAttrString("object-tag");
  // Every object is created from this tag, so an empty one stops the array here rather than at the
  // first object.
  if (objectTag.isEmpty())
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CControlArray_init_NoTag Object tag not defined.");
  return nullptr;
}

CError* CControlArray::initChilds() {
  if (CError* e = CView::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  titleList.init(this, g_emptyString, g_emptyString, nullptr, CString("object-title-list"));
  titleList.listen(CString("values-changed"), CString("object-title-list-update"));
  CError* e = nullptr;
  // The title list wins over the other sources. With no list but a count parameter, nothing is
  // created here and the objects come when updateFromUIParam delivers the count; the attribute is
  // the last resort.
  if (CValueList* titles = titleList.resolve()) e = setObjectCount(titles->getTitles().count);
  else if (!countParam && getAttrInt("object-count") != -1) e = setObjectCount(getAttrInt("object-count"));
  if (e) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e2 = sendEvent(CString("control-array-ready"))) return ZEL_PASS_ERROR(e2, getFullName());
  // Set last, so updateObjectValues calls made during setup, even from a handler of the ready
  // event, return at once. The first objects lack nothing, since setObjectCount gives each one its
  // value and title at creation.
  loaded = true;
  return nullptr;
}

void CControlArray::unlinkAll() {
  combiner.removeUndoData();
  CView::unlinkAll();
}

// --- objects

CViewBaseState* CControlArray::stateView(CView* object) {
  // An empty path, a path that finds nothing and a target of another type all end in a null cast,
  // and the object itself then takes the state.
  const CString& path = object->getAttrString("object-state-path");
  if (auto* view = dynamic_cast<CViewBaseState*>(path.isEmpty() ? nullptr : object->findObject(path))) return view;
  return object;
}

void CControlArray::refreshValueItems(CDynListObject* list, bool hint, CStringArray& items) {
  // Callers use a list row as the index into items, so the array has to start empty.
  items.clear();
  list->hint = hint ? 1 : 0;
  list->refillItems(0, items);
}

CError* CControlArray::setObjectCount(int32_t n) {
  // A count read from data or a parameter may be negative.
  if (n < 0) n = 0;
  // Just the difference is built or removed: going from 3 to 5 creates object3 and object4 and
  // leaves the first three as they are. An unchanged count returns before the view area is
  // touched, so callers with new titles must set them on their own.
  if (n == objects.count) return nullptr;
  if (n > objects.count) {
    CStringArray valueItems;
    // Comes before the loop because getObjectValue needs the resolved list to turn a value into a
    // row.
    if (CError* e = bindValueList()) return ZEL_PASS_ERROR(e, getFullName());
    CDynListObject* list = resolvedValueList();
    if (list) refreshValueItems(list, true, valueItems);
    CValueList* titles = titleList.resolve();
    for (int32_t i = objects.count; i < n; ++i) {
      CAttrMap attributes;
      attributes.findOrInsert(CString("object-index"))->value.setInt(i);
      attributes.findOrInsert(CString("object-index-incr"))->value.setInt(i + 1);
      // Item texts may come from outside the data sets: never expanded.
      attributes.findOrInsert(CString("object-title"))
          ->value.setRawText(titles && titles->getTitles().count > i ? *titles->getTitles()[i] : unknownText);
      const int32_t v = getObjectValue(i);
      attributes.findOrInsert(CString("object-value"))->value.setInt(v);
      // Also false when there is no value list, as valueItems is then empty, so the title falls
      // back to the unknown text.
      const bool hasItem = v >= 0 && v < valueItems.count;
      const bool disabledNow = isDisabledInTree();
      attributes.findOrInsert(CString("object-value-title"))
          ->value.setRawText(disabledNow ? CString() : hasItem ? *valueItems[v] : unknownText);
      if (list) attributes.findOrInsert(CString("object-value-list"))->value.setRawText(list->getFullName());
      CView* object = nullptr;
      if (CError* e = createChild<CView>(&object, objectTag, CString("object") + CString::fromInt(i), true, &attributes))
        return ZEL_PASS_ERROR(e, getFullName());
      // Added after creation has succeeded, so a failure midway leaves objects.count at the number
      // of complete objects.
      objects.add(object);
      // An object made while the array is disabled starts in the error state too;
      // updateObjectValues takes it away once the array is enabled and the value has a row.
      if (disabledNow || !hasItem)
        if (CError* e = stateView(object)->setStates(kError, true)) return ZEL_PASS_ERROR(e, getFullName());
    }
  } else {
    // All surplus objects are hidden before the first is released, so an error here returns with
    // the array still whole.
    for (int32_t i = n; i < objects.count; ++i)
      if (CError* e = objects[i]->setAttrInt(CString("is-hidden"), 1, 1)) return ZEL_PASS_ERROR(e, getFullName());
    // Works from the end so the indexes of the remaining objects hold: going from 5 to 3 releases
    // object 4, then object 3. Lowering the count by hand is what takes the pointer out of the
    // array.
    while (objects.count > n) {
      objects[objects.count - 1]->releaseBridged();
      --objects.count;
    }
  }
  // Growing and shrinking both need this: the view's area is queued in the graph as changed. A
  // view without an area or graph skips it.
  if (viewArea && viewArea->graph) {
    viewArea->forceUpdate = true;
    viewArea->graph->addChangedArea(viewArea);
  }
  return nullptr;
}

// In attr mode the index does not matter, as all objects share the array's own attribute.
// Otherwise value and minimum are each rounded before the subtraction: value 5 with minimum 2
// gives 3. The list then looks for the row whose item value is 3; without a list, 3 is itself the
// row.
int32_t CControlArray::getObjectValue(int32_t i) {
  if (attrMode) return getAttrInt("object-value");
  if (!valuesParam) return -1;
  const int32_t v = roundSaturated<int32_t>(valuesParam->getValue(i, -1)[0]) -
                    roundSaturated<int32_t>(valuesParam->getMinValue(0));
  if (CDynListObject* list = resolvedValueList()) return list->findItemByValue(0, v);
  return v;
}

CError* CControlArray::updateObjectValues() {
  if (!loaded) return nullptr;
  if (CError* e = bindValueList()) return ZEL_PASS_ERROR(e, getFullName());
  // With this flag an inactive parameter leaves the objects showing their last values instead of
  // refreshing them.
  if (ignoreInactiveValues && (!valuesParam || !valuesParam->updateActive())) return nullptr;
  if (objects.count == 0) return nullptr;
  CStringArray items;
  CDynListObject* list = resolvedValueList();
  if (list) refreshValueItems(list, true, items);
  const bool disabledNow = isDisabledInTree();
  for (int32_t i = 0; i < objects.count; ++i) {
    CView* object = objects[i];
    const int32_t v = getObjectValue(i);
    if (CError* e = object->setAttrInt(CString("object-value"), v, 1)) return ZEL_PASS_ERROR(e, getFullName());
    CString title = unknownText;
    if (list && v >= 0 && v < items.count) {
      title = *items[v];
      // A text that is not selectable carries five leading characters and may end in a separator
      // and a suffix. With ":" as separator, what follows the five characters as "A:B:3" becomes
      // "A:B", since the cut is at the last separator. An empty separator means no cut.
      if (!isSelectableItemText(title)) {
        title = title.mid(5);
        const int32_t at = valueSeparator.isEmpty() ? -1 : title.findLast(valueSeparator);
        if (at >= 0) title = title.mid(0, at);
      }
    }
    // While disabled the title is blanked and the error state stays as it was; the next refresh
    // after enabling settles it.
    if (disabledNow) {
      title = CString();
    } else {
      CViewBaseState* view = stateView(object);
      // The state follows the text, not the row, so an item whose text equals the unknown text
      // also counts as an error.
      CError* e = title.compare(unknownText) == 0 ? view->setStates(kError, false) : view->unsetStates(kError, false);
      if (e) return ZEL_PASS_ERROR(e, getFullName());
    }
    // Item texts may come from outside the data sets: never expanded.
    if (CError* e = object->setAttrString(CString("object-value-title"), title, 1))
      return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

CError* CControlArray::bindValueList() {
  // Cheap to call repeatedly. A return without error does not promise a list, so callers still
  // check resolvedValueList for null.
  if (valueList.resolve()) return nullptr;
  if (CError* e = bindDynListValueList(this, valueList, CString("object-value-list"),
                                       CString("object-value-list-update"), false))
    return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// --- disabled state

CError* CControlArray::updateDisabled(bool disabledAttribute) {
  bool inactive = false;
  for (CUIParam* param : {countParam, selectedObjectParam, valuesParam}) {
    // Parameters that were not attached do not count, and the first inactive one decides.
    if (param && !param->updateActive()) {
      inactive = true;
      break;
    }
  }
  if (CError* e = setDisabled(inactive || disabledAttribute)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CControlArray::setDisabled(bool flag) {
  // The base class goes first, because updateObjectValues reads isDisabledInTree and would
  // otherwise write titles for the previous state.
  if (CError* e = CView::setDisabled(flag)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = updateObjectValues()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CControlArray::updateDisabledState() {
  if (CError* e = CView::updateDisabledState()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = updateObjectValues()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CControlArray::attrIsDisabled(CAttrValue& value) {
  // The attribute alone does not decide: it is merged with the activity of the parameters, so
  // setting it to false cannot enable the array while one is inactive.
  if (CError* e = updateDisabled(value.getBool())) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// --- UI parameters

void CControlArray::attachUIParam(CUIParam* param) {
  const CString name = param->getShortName();
  if (name.equals("ui-param-count")) countParam = param;
  else if (name.equals("ui-param-selected-object")) selectedObjectParam = param;
  else if (name.equals("ui-param-values")) valuesParam = param;
}

// Activation brings no flag of its own, so the stored attribute is read again for the merge.
void CControlArray::onUIParamActivated(CUIParam*) { dropError(updateDisabled(getAttrBool("is-disabled"))); }

void CControlArray::onUIParamDeactivated(CUIParam*) { dropError(updateDisabled(getAttrBool("is-disabled"))); }

CError* CControlArray::updateFromUIParam(CUIParam* param, int32_t, int32_t) {
  CError* e = nullptr;
  // The null checks matter: a null param would otherwise equal a countParam or valuesParam that
  // was not attached. The selected-object parameter matches neither branch and changes nothing
  // here.
  if (param && param == countParam)
    e = setObjectCount(roundSaturated<int32_t>(param->getValue(0, -1)[0]));
  else if (param && param == valuesParam)
    e = updateObjectValues();
  if (e) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// --- attributes and events

CError* CControlArray::attrElement(CAttrValue& value) {
  element = value.getInt();
  return nullptr;
}

CError* CControlArray::attrSelectedObject(CAttrValue& value) {
  // Once a parameter drives the selection, the attribute is ignored.
  if (!selectedObjectParam) selectedObject = value.getInt();
  return nullptr;
}

CError* CControlArray::onObjectTitleListUpdate() {
  CValueList* titles = titleList.resolve();
  if (!titles) return nullptr;
  // The count is settled first so that the loop covers the new objects. The loop is needed as
  // well, because setObjectCount leaves the titles of existing objects alone.
  if (CError* e = setObjectCount(titles->getTitles().count)) return ZEL_PASS_ERROR(e, getFullName());
  for (int32_t i = 0; i < objects.count; ++i) {
    const CString& title = titles->getTitles().count > i ? *titles->getTitles()[i] : unknownText;
    if (CError* e = objects[i]->setAttrString(CString("object-title"), title, 1))
      return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

CError* CControlArray::onObjectValueListUpdate() {
  CError* e = nullptr;
  if (attrMode) e = updateObjectValues();
  else if (valuesParam) e = updateFromUIParam(valuesParam, 0, 0);
  if (e) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CControlArray::onPopupResult(CAttrMap& args) {
  const bool combine = argBool(args, "combine-changes");
  const CString source = argText(args, "source");
  CObject* sourceObject = source.isEmpty() ? nullptr : findObject(source);
  // A missing or unknown source stands for element 0; a negative index drops the choice.
  const int32_t k = sourceObject ? sourceObject->getAttrInt("object-index") : 0;
  if (k < 0) return nullptr;
  const int32_t row = argInt(args, "index");
  CDynListObject* list = resolvedValueList();
  int32_t value = list ? list->getItemValue(0, row) : -1;
  // An item without a value of its own is represented by its row: row 3 with item value 7 gives 7,
  // without one it gives 3.
  if (value == -1) value = row;

  if (attrMode) {
    if (CError* e = setAttrInt(CString("object-value"), value, 1)) return ZEL_PASS_ERROR(e, getFullName());
    if (CError* e = updateObjectValues()) return ZEL_PASS_ERROR(e, getFullName());
    // The result is added to the arguments before the command runs, so the command can read both
    // the value and its text.
    args.findOrInsert(CString("object-value"))->value.setInt(value);
    args.findOrInsert(CString("object-value-string"))
        ->value.setRawText(list ? getDynListItemText(list, 0, value, false) : CString());
    if (CError* e = runCommand(CString("popup-result"), &args)) return ZEL_PASS_ERROR(e, getFullName());
  }

  if (valuesParam && !disableValuesUpdate) {
    // Reverses the subtraction in getObjectValue: item value 3 with minimum 2 is written as 5.
    // Adding as doubles keeps the sum from overflowing int32_t.
    const double newValue = double(value) + double(roundSaturated<int32_t>(valuesParam->getMinValue(0)));
    if (combine) {
      combiner.finishMergeable();
      combiner.addUIParam(valuesParam);
    } else {
      valuesParam->beginEdit(false, -1, nullptr, false);
    }
    valuesParam->setValue(k, -1, valueOf(newValue));
    // Runs inside the same edit as the choice, so both belong together. If element 1 is set to 5
    // while element 3 holds 5, element 3 becomes 0.
    if (uniqueValuesOnly) {
      for (int32_t j = 0; j < objects.count; ++j) {
        if (j == k) continue;
        if (sameValue(valuesParam->getValue(j, -1)[0], newValue)) valuesParam->setValue(j, -1, valueOf(0.0));
      }
    }
    if (combine) combiner.finish(CString());
    else valuesParam->endEdit(false);
  }

  if (callPopupResult)
    if (CError* e = runCommand(CString("popup-result"), &args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CControlArray::onSetObjectValueByString(CAttrMap& args) {
  if (!resolvedValueList())
    if (CError* e = bindValueList()) return ZEL_PASS_ERROR(e, getFullName());
  CDynListObject* list = resolvedValueList();
  if (!list) return nullptr;
  CStringArray items;
  refreshValueItems(list, false, items);
  const CString wanted = argText(args, "string");
  for (int32_t i = 0; i < items.count; ++i) {
    // Compares the whole item text, and the first match wins when texts repeat.
    if (items[i]->compare(wanted) != 0) continue;
    // Stores the row, which is what getObjectValue hands back in attr mode.
    if (CError* e = setAttrInt(CString("object-value"), i, 1)) return ZEL_PASS_ERROR(e, getFullName());
    break;
  }
  if (CError* e = updateObjectValues()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CControlArray::onToggleDefaultValue(CAttrMap& args) {
  if (!valuesParam) return nullptr;
  const int32_t k = argInt(args, "object-index");
  // Only the elements the objects show.
  if (k < 0 || k >= objects.count) return nullptr;
  const double current = valuesParam->getValue(k, -1)[0];
  CTreeMap<int32_t, double>& memory = remembered.findOrInsert(element)->value;
  // Keys run from 0 without gaps, so count is the first missing one: with 2 entries and k = 4,
  // entries 2, 3 and 4 are added. Each starts at its default, meaning nothing is remembered yet.
  for (int32_t index = memory.count; index <= k; ++index)
    memory.findOrInsert(index)->value = valuesParam->getPlainDefault(index, 0);
  const double defaultValue = valuesParam->getPlainDefault(k, 0);
  double& kept = memory.findOrInsert(k)->value;
  // With default 0.5 and current 0.8, this call keeps 0.8 and writes 0.5; the next finds 0.5 and
  // writes 0.8 back.
  const bool toDefault = !sameValue(current, defaultValue);
  if (toDefault) kept = current;
  const double target = toDefault ? defaultValue : kept;
  // Reached at the default with no other value remembered: there is nothing to swap, so no gesture
  // is started.
  if (sameValue(target, current)) return nullptr;
  // One gesture the host hears (begin, the value, end), which leaves no
  // undo entry of its own.
  valuesParam->beginEdit(false, -1, nullptr, false);
  valuesParam->setValue(k, -1, valueOf(target));
  valuesParam->endEditUnrecorded();
  return nullptr;
}

} // namespace zel
