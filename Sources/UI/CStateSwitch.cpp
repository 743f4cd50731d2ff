#include "UI/CStateSwitch.h"

#include "Core/CConsole.h"
#include "Core/CStringArray.h"
#include "Core/RoundSaturated.h"
#include "Core/TypedLookup.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"

namespace zel {

namespace {

// Names "state-attrs" may not list: the state-data object's own set-up.
const char* const kReservedNames[] = {"full-name", "if", "state-attrs", "state-tag", "state-target"};

CString dataText(CObject* object, const CString& name) {
  auto* node = object->getAttributes().find(name);
  return node ? CString(node->value.getString()) : CString();
}

} // namespace

CObject* CStateSwitch::create() { return createObject<CStateSwitch>(); }

void CStateSwitch::registerHandlers(CClassTable& table) { CObject::registerHandlers(table); }

CStateSwitch::~CStateSwitch() {
  uiParams.clear();
  for (int32_t i = targets.count - 1; i >= 0; --i) delete targets[i];
  for (CSwitchState* s : states) delete s;
}

CError* CStateSwitch::initChilds() {
  if (CError* e = CObject::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  CStringArray names;
  getAttrString("target").split(names, ' ', true, true);
  for (const CString* name : names) {
    auto* target = new CTarget<CObject*>;
    targets.add(target);
    target->init(this, *name);
    target->required = true;
    // Replacing an object that holds the switch would free it mid-update.
    CObject* object = target->resolve();
    for (CObject* up = this; up && object; up = up->getParent())
      if (object == up)
        return ZEL_ERROR(nullptr, getFullName(),
                         "@zelstr_CStateSwitch_initChilds_TargetHoldsSwitch Target '%1' holds the state switch.",
                         *name);
  }
  defaultBridge = getAttrString("bridge");
  if (defaultBridge.isEmpty() && getAttrBool("is-simple-value")) defaultBridge = CString(kSimpleValue);
  if (CError* e = registerState(this)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = updateStates(true)) return ZEL_PASS_ERROR(e, getFullName());
  loaded = true;
  return nullptr;
}

CError* CStateSwitch::registerState(CObject* object) {
  if (object->getTag().equals("ui:state-data")) {
    const CString condition = dataText(object, CString("if"));
    const CString tag = dataText(object, CString("state-tag"));
    const CString stateTarget = dataText(object, CString("state-target"));
    CStringArray names;
    dataText(object, CString("state-attrs")).split(names, ' ', false, true);
    if (names.count == 0 && tag.isEmpty())
      return ZEL_ERROR(nullptr, getFullName(),
                       "@zelstr_CStateSwitch_registerState_NoStateAttrs Both state-attrs and state-tag are empty in %1",
                       object->getFullName());
    CAttrMap values;
    for (const CString* name : names) {
      for (const char* reserved : kReservedNames)
        if (name->equals(reserved))
          return ZEL_ERROR(nullptr, getFullName(),
                           "@zelstr_CStateSwitch_registerState_ReservedStateName Reserved attribute name specified in "
                           "state-attrs in %1",
                           object->getFullName());
      values.findOrInsert(*name)->value.setFromText(dataText(object, *name));
    }
    CSwitchState* state = &defaultState;
    if (!condition.isEmpty()) {
      state = new CSwitchState;
      states.add(state);
      if (CError* e = buildExpression(condition, state)) return ZEL_PASS_ERROR(e, getFullName());
    }
    if (!tag.isEmpty()) state->stateTag = tag;
    CAttrMap& set = state->attributeSets.findOrInsert(stateTarget)->value;
    for (auto* node = values.first(); node; node = values.next(node)) set.findOrInsert(node->key)->value = node->value;
  }
  // The count is read anew: a state's parse may add UI parameters here.
  for (int32_t i = 0; i < object->getChildren().count; ++i)
    if (CError* e = registerState(object->getChildren()[i])) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CStateSwitch::buildExpression(const CString& text, CSwitchState* state) {
  CStringArray groupTexts;
  text.split(groupTexts, '|', true, true);
  if (groupTexts.count == 0)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CStateSwitch_buildExpression_CondGroupsEmpty Condition group list cannot be empty: '%1'",
                     text);
  for (const CString* groupText : groupTexts) {
    CSwitchConditionGroup* group = state->addGroup();
    CStringArray conditionTexts;
    groupText->split(conditionTexts, '&', true, true);
    if (conditionTexts.count == 0)
      return ZEL_ERROR(nullptr, getFullName(),
                       "@zelstr_CStateSwitch_buildExpression_CondsEmpty Condition list cannot be empty: '%1'",
                       *groupText);
    for (const CString* conditionText : conditionTexts)
      if (CError* e = parseCondition(*conditionText, group)) return e;
  }
  return nullptr;
}

CError* CStateSwitch::parseCondition(const CString& text, CSwitchConditionGroup* group) {
  CSwitchCondition* condition = group->addCondition();
  CStringArray parts;
  text.split(parts, '=', true, true);
  CString name;
  CString valueText;
  if (parts.count == 2) {
    name = parts[0]->trim();
    valueText = parts[1]->trim();
  } else if (parts.count == 1) {
    if (defaultBridge.isEmpty())
      return ZEL_ERROR(nullptr, getFullName(),
                       "@zelstr_CStateSwitch_buildExpression_NoDefBridge Default bridge name is not set.");
    name = defaultBridge;
    valueText = parts[0]->trim();
  } else {
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CStateSwitch_buildExpression_BadSyntax Invalid 'if' attribute syntax.");
  }
  if (name.getLength() > 0 && name.charAt(name.getLength() - 1) == '!') {
    condition->negated = true;
    name = name.mid(0, name.getLength() - 1).trim();
  }
  const int32_t open = name.find(CString("["));
  const int32_t close = open >= 0 ? name.find(CString("]"), open + 1) : -1;
  if (close >= 0) {
    condition->elementIndex = name.mid(open + 1, close - open - 1).toInt(0);
    name = name.mid(0, open).trim();
  }
  if (valueText.getLength() > 0 && valueText.charAt(0) == '!') {
    condition->negated = true;
    valueText = valueText.mid(1).trim();
  }
  condition->bridgeName = name;
  CStringArray valueTexts;
  valueText.split(valueTexts, ' ', true, true);
  if (valueTexts.count == 0)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CStateSwitch_buildExpression_ValuesEmpty Value list cannot be empty: '%1'", text);
  for (const CString* v : valueTexts) {
    if (v->charAt(0) == '!')
      return ZEL_ERROR(nullptr, getFullName(),
                       "@zelstr_CStateSwitch_buildExpression_NotNotAllowed The '!' sign is only allowed before the "
                       "list of values: '%1'",
                       valueText);
    bool ok = false;
    const int32_t n = v->toInt(0, &ok);
    if (!ok)
      return ZEL_ERROR(nullptr, getFullName(),
                       "@zelstr_CStateSwitch_buildExpression_InvalidValue Invalid integer value '%1'", *v);
    condition->values.add(n);
  }
  if (CError* e = bindConditionParam(condition)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CStateSwitch::bindConditionParam(CSwitchCondition* condition) {
  if (uiParams.find(condition->bridgeName)) return nullptr;
  CParamBridge* bridge = nullptr;
  if (CError* e = findObjectChecked<CParamBridge>(&bridge, condition->bridgeName)) return ZEL_PASS_ERROR(e, getFullName());
  // A relative name would find nothing under its own text when evaluated.
  condition->bridgeName = bridge->getFullName();
  if (uiParams.find(condition->bridgeName)) return nullptr;
  CAttrMap attributes;
  attributes.findOrInsert(CString("bridge"))->value.setFromText(bridge->getFullName());
  attributes.findOrInsert(CString("element"))->value.setFromText("{*/^ element}");
  attributes.findOrInsert(CString("group-selector"))->value.setFromText(getAttrString("group-selector"));
  CObject* child = nullptr;
  if (CError* e = createChild<CObject>(&child, CString("ui:ui-param"), CString("ui-param-dynamic"), false, &attributes))
    return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

bool CStateSwitch::evaluateState(CSwitchState* state) {
  for (CSwitchConditionGroup* group : state->groups) {
    bool holds = true;
    for (CSwitchCondition* condition : group->conditions) {
      auto* node = uiParams.find(condition->bridgeName);
      if (!node) {
        consoleWriteFormat(getFullName(), "No UIParam for %s", condition->bridgeName.narrowCopy().getText());
        continue;
      }
      const double v = node->value->getValue(condition->elementIndex, -1)[0];
      if (!condition->matches(roundSaturated<int32_t>(v))) {
        holds = false;
        break;
      }
    }
    if (holds) return true;
  }
  return false;
}

CError* CStateSwitch::updateStates(bool force) {
  if (!force && !loaded) return nullptr;
  CArray<CSwitchState*> matching;
  for (CSwitchState* state : states)
    if (evaluateState(state)) matching.add(state);
  if (matching.count == 0) {
    if (CError* e = applyState(&defaultState)) return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  }
  for (CSwitchState* state : matching)
    if (CError* e = applyState(state)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CStateSwitch::applyState(CSwitchState* state) {
  if (!state->stateTag.isEmpty())
    if (CError* e = applyStateTag(state->stateTag)) return ZEL_PASS_ERROR(e, getFullName());
  for (auto* set = state->attributeSets.first(); set; set = state->attributeSets.next(set)) {
    CStringArray paths;
    set->key.split(paths, ' ', true, true);
    for (const CString* path : paths) {
      CObject* target = nullptr;
      if (CError* e = findObjectChecked<CObject>(&target, *path)) return ZEL_PASS_ERROR(e, getFullName());
      if (CError* e = target->setAttributes(set->value, 1)) return ZEL_PASS_ERROR(e, getFullName());
    }
  }
  return nullptr;
}

CError* CStateSwitch::applyStateTag(const CString& tag) {
  if (tag.compare(currentTag) == 0) return nullptr;
  for (CTarget<CObject*>* target : targets) {
    // The reference logs a target that is missing; it is left alone.
    CObject* old = target->resolve();
    if (!old) continue;
    CObject* parent = old->getParent();
    if (!parent) {
      consoleWriteFormat(getFullName(), "State target is a root: %s", target->getTargetName().narrowCopy().getText());
      continue;
    }
    // UI parameters of the switch that go with the old object leave the map.
    const CString oldName = old->getFullName();
    for (auto* node = uiParams.first(); node;) {
      auto* next = uiParams.next(node);
      if (node->value->isNameAtOrUnder(oldName)) uiParams.erase(node);
      node = next;
    }
    const CString name = old->getShortName();
    old->release();
    CObject* created = nullptr;
    if (CError* e = parent->createChild<CObject>(&created, tag, name, true, nullptr))
      return ZEL_PASS_ERROR(e, getFullName());
    target->init(this, created->getFullName());
    target->required = true;
  }
  currentTag = tag;
  return nullptr;
}

void CStateSwitch::attachUIParam(CUIParam* param) {
  CParamBridge* bridge = param->getBridge();
  uiParams.findOrInsert(bridge ? bridge->getFullName() : CString(kSimpleValue))->value = param;
}

CError* CStateSwitch::updateFromUIParam(CUIParam*, int32_t, int32_t) {
  if (CError* e = updateStates(false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
