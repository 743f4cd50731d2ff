#include "UI/CViewBaseState.h"

#include <cmath>

#include "Core/CConsole.h"
#include "Core/CSharedAttribute.h"
#include "Core/CStringArray.h"
#include "UI/CViewCommand.h"
#include "UI/CViewState.h"
#include "UI/CWindowRenderer.h"

namespace zel {

namespace {

double eased(double t) { return (std::sin(t * M_PI - M_PI / 2) + 1) / 2; }

double clamp01(double t) { return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t); }

bool isReservedStateAttr(const CString& name) {
  return name.equals("full-name") || name.equals("state-attrs") || name.equals("state-name") ||
         name.equals("duration") || name.equals("morph-duration");
}

// The text of an attribute of object; empty when absent.
CString attrText(CObject* object, const CString& name) {
  CAttrValue* value = nullptr;
  if (auto* node = object->getAttributes().find(name)) value = &node->value;
  return value ? value->getString() : CString();
}

// A number from a text; 0 when it is none or not finite.
double numberOf(const CString& text) {
  bool ok = false;
  const double d = text.toDouble(&ok);
  return ok && std::isfinite(d) ? d : 0.0;
}

double mapDouble(CAttrMap& map, const char* key) {
  auto* node = map.find(CString(key));
  if (!node) return 0.0;
  bool ok = false;
  const double d = node->value.getDouble(&ok);
  return ok && std::isfinite(d) ? d : 0.0;
}

} // namespace

void CViewBaseState::registerHandlers(CClassTable& table) {
  CViewBasePlacement::registerHandlers(table);
  ZEL_EVENT_HANDLER_ARGS(table, "set-state", CViewBaseState, onSetState);
  ZEL_EVENT_HANDLER(table, "timer", CViewBaseState, onTimer);
  ZEL_EVENT_HANDLER_ARGS(table, "unset-state", CViewBaseState, onUnsetState);
}

CViewBaseState::~CViewBaseState() { delete stateData; }

CViewStateData* CViewBaseState::ensureStateData() {
  if (!stateData) stateData = new CViewStateData();
  return stateData;
}

CError* CViewBaseState::init() {
  if (CError* e = CViewBasePlacement::init()) return ZEL_PASS_ERROR(e, getFullName());
  const CString colorState = getAttrString("color-state");
  const CString imageSetRange = getAttrString("image-set-range");
  if (colorState.isEmpty() && imageSetRange.isEmpty() && !getAttrBool("has-view-states")) return nullptr;
  CViewStateData* data = ensureStateData();
  data->baseAppearance.names = CString();
  data->baseAppearance.colorState = colorState;
  data->baseAppearance.imageSetRange = imageSetRange;
  data->fromAppearance = data->baseAppearance;
  data->toAppearance = data->baseAppearance;
  data->nextAppearance = data->baseAppearance;
  return nullptr;
}

CError* CViewBaseState::initChilds() {
  if (CError* e = CViewBasePlacement::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = applyStates(false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

double CViewBaseState::getTime() { return 0.0; }

CError* CViewBaseState::onSetState(CAttrMap& args) {
  auto* node = args.find(CString("state"));
  if (!node) return nullptr;
  if (CError* e = setStates(node->value.getString(), false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CViewBaseState::onUnsetState(CAttrMap& args) {
  auto* node = args.find(CString("state"));
  if (!node) return nullptr;
  if (CError* e = unsetStates(node->value.getString(), false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- states ----

CError* CViewBaseState::setStates(const CString& names, bool immediate) {
  if (!stateData || names.isEmpty()) return nullptr;
  CStringArray parts;
  names.split(parts, ' ', true, true);
  for (CString* part : parts) stateData->activeStates.findOrInsert(*part);
  if (CError* e = applyStates(immediate)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CViewBaseState::unsetStates(const CString& names, bool immediate) {
  if (!stateData || names.isEmpty()) return nullptr;
  CStringArray parts;
  names.split(parts, ' ', true, true);
  for (CString* part : parts) {
    if (auto* node = stateData->activeStates.find(*part)) stateData->activeStates.erase(node);
  }
  if (CError* e = applyStates(immediate)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CViewBaseState::toggleState(const CString& name, bool immediate) {
  if (!stateData || name.isEmpty()) return nullptr;
  CError* e = isStateActive(name) ? unsetStates(name, immediate) : setStates(name, immediate);
  return e ? ZEL_PASS_ERROR(e, getFullName()) : nullptr;
}

bool CViewBaseState::isStateActive(const CString& name) const {
  return stateData && stateData->activeStates.find(name) != nullptr;
}

bool CViewBaseState::isMorphing() const {
  return stateData && (stateData->appearanceMorphActive || stateData->valueMorphsPending);
}

CError* CViewBaseState::registerViewState(const CString& stateName, CViewState* state) {
  CViewStateData* data = ensureStateData();
  data->stateDefinitions.findOrInsert(stateName)->value = state;
  CAttrMap values;
  if (CError* e = addViewState(state, values)) return ZEL_PASS_ERROR(e, getFullName());
  for (auto* node = values.first(); node; node = values.next(node))
    data->defaults.findOrInsert(node->key)->value.setFromText(attrText(this, node->key));
  return nullptr;
}

void CViewBaseState::removeViewState(const CString& stateName) {
  if (!stateData) return;
  if (auto* node = stateData->stateDefinitions.find(stateName)) stateData->stateDefinitions.erase(node);
}

CError* CViewBaseState::addViewState(CViewState* state, CAttrMap& out) {
  out.clear();
  const CString attrs = state->getAttrString("state-attrs");
  CStringArray names;
  attrs.split(names, ' ', false, true);
  if (names.count == 0)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CViewBaseState_addViewState_NoStateAttrs The state-attrs attribute is empty in %1",
                     state->getFullName());
  out.findOrInsert(CString("duration"))->value.setDouble(state->getAttrDouble("duration"));
  out.findOrInsert(CString("morph-duration"))->value.setDouble(state->getAttrDouble("morph-duration"));
  for (CString* name : names) {
    if (isReservedStateAttr(*name))
      return ZEL_ERROR(nullptr, getFullName(),
                       "@zelstr_CViewBaseState_addViewState_ReservedStateName Reserved attribute name specified in "
                       "state-attrs in %1",
                       state->getFullName());
    out.findOrInsert(*name)->value.setFromText(attrText(state, *name));
  }
  return nullptr;
}

CError* CViewBaseState::applyStates(bool immediate) {
  if (!stateData || getState() < kStateChildsReady) return nullptr;
  CViewStateData* data = stateData;
  CAttrMap merged;
  merged.cloneFrom(data->defaults);
  double duration = mapDouble(data->defaults, "duration");
  double morphDuration = mapDouble(data->defaults, "morph-duration");
  CString names;
  CAttrMap values;
  for (auto* state = data->activeStates.first(); state; state = data->activeStates.next(state)) {
    if (!names.isEmpty()) names.appendChar(' ');
    names.append(state->key);
    auto* def = data->stateDefinitions.find(state->key);
    if (!def) continue;
    if (CError* e = addViewState(def->value, values)) return ZEL_PASS_ERROR(e, getFullName());
    duration = mapDouble(values, "duration");
    morphDuration = mapDouble(values, "morph-duration");
    for (auto* node = values.first(); node; node = values.next(node)) {
      if (node->key.equals("duration") || node->key.equals("morph-duration")) continue;
      CAttrValue& target = merged.findOrInsert(node->key)->value;
      if (node->key.equals("color-state")) {
        const CString& text = node->value.getString();
        if (text.getLength() > 0 && text.charAt(0) == '/') {
          target.setFromText(text.mid(1));
        } else {
          CString joined = target.getString();
          joined.append(text);
          target.setFromText(joined);
        }
      } else {
        target = node->value;
      }
    }
  }
  if (immediate) duration = morphDuration = 0.0;

  CViewAppearance appearance = data->fromAppearance;
  appearance.names = names;
  bool appearanceChanged = false;
  for (auto* node = merged.first(); node; node = merged.next(node)) {
    const CString& key = node->key;
    // The timing keys come from the defaults; they are no view attributes.
    if (key.equals("duration") || key.equals("morph-duration")) continue;
    const CString text = node->value.getString();
    if (key.equals("color-state")) {
      appearance.colorState = text;
      appearanceChanged = true;
    } else if (key.equals("image-set-range")) {
      appearance.imageSetRange = text;
      appearanceChanged = true;
    } else if (key.equals("opacity")) {
      if (CError* e = startValueMorph(data->opacityMorph, key, text, duration)) return ZEL_PASS_ERROR(e, getFullName());
    } else if (key.equals("width")) {
      if (CError* e = startValueMorph(data->widthMorph, key, text, duration)) return ZEL_PASS_ERROR(e, getFullName());
    } else if (key.equals("height")) {
      if (CError* e = startValueMorph(data->heightMorph, key, text, duration)) return ZEL_PASS_ERROR(e, getFullName());
    } else if (CError* e = setAttribute(key, text, 1)) {
      return ZEL_PASS_ERROR(e, getFullName());
    }
  }
  if (appearanceChanged) {
    if (CError* e = startAppearanceMorph(appearance, morphDuration)) return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

// ---- morphs ----

void CViewBaseState::listenRender(bool on) {
  if (!rootView) return;
  const CString& windowPath = rootView->getAttrString("window");
  if (windowPath.isEmpty()) return;
  const CString window = rootView->resolvePath(windowPath);
  if (window.isEmpty()) return;
  if (on) {
    listenObject(window, CString("render"), CString("timer"));
    // A morph starts: the frames come while it listens.
    if (auto* renderer = dynamic_cast<CWindowRenderer*>(rootView->findObject(windowPath))) renderer->wakeRenderTimer();
  } else {
    unlistenObject(window, CString("render"));
  }
}

CError* CViewBaseState::startAppearanceMorph(const CViewAppearance& target, double duration) {
  CViewStateData* data = stateData;
  const double now = getTime();
  if (data->fromAppearance.names.compare(data->toAppearance.names) == 0) {
    data->toAppearance = target;
    data->morphStart = now;
    data->morphEnd = now + duration;
  }
  data->nextAppearance = target;
  data->morphDuration = duration;
  data->appearanceMorphActive = true;
  stepAppearanceMorph();
  if (data->appearanceMorphActive) {
    listenRender(true);
    return nullptr;
  }
  if (CError* e = runCommand(CString("state-ready"), nullptr)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CViewBaseState::stepAppearanceMorph() {
  CViewStateData* data = stateData;
  if (data->fromAppearance.names.compare(data->toAppearance.names) == 0) {
    data->appearanceMorphActive = false;
    invalidate();
    return;
  }
  const double now = getTime();
  const double d = data->morphEnd - data->morphStart;
  const double p = d <= 0.0 ? 1.0 : eased(clamp01((now - data->morphStart) / d));
  data->morphPosition = p;
  if (p > 0.95) {
    data->fromAppearance = data->toAppearance;
    data->toAppearance = data->nextAppearance;
    data->morphStart = now;
    data->morphEnd = now + data->morphDuration;
    data->morphPosition = 0.0;
  }
  invalidate();
}

CError* CViewBaseState::startValueMorph(CViewValueMorph& morph, const CString& attrName, const CString& targetText,
                                        double duration) {
  if (!stateData) return nullptr;
  const double now = getTime();
  morph.name = attrName;
  morph.ended = false;
  morph.startTime = now;
  morph.endTime = now + duration;
  CString from = attrText(this, attrName);
  CString to = targetText;
  auto stripPercent = [](CString& text) {
    const bool percent = text.getLength() > 0 && text.charAt(text.getLength() - 1) == '%';
    if (percent) text = text.mid(0, text.getLength() - 1);
    return percent;
  };
  const bool fromPercent = stripPercent(from);
  const bool toPercent = stripPercent(to);
  morph.start = numberOf(from);
  morph.target = numberOf(to);
  morph.percent = fromPercent;
  if (fromPercent != toPercent) {
    // Mixed forms cannot be eased: every step writes the target.
    morph.start = morph.target;
    morph.percent = toPercent;
  }
  stateData->valueMorphsPending = true;
  if (CError* e = stepValueMorphs()) return ZEL_PASS_ERROR(e, getFullName());
  if (stateData && stateData->valueMorphsPending) {
    listenRender(true);
    return nullptr;
  }
  if (CError* e = runCommand(CString("state-ready"), nullptr)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CViewBaseState::stepValueMorphs() {
  CViewStateData* data = stateData;
  data->valueMorphsPending = false;
  if (CError* e = stepValueMorph(data->opacityMorph)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = stepValueMorph(data->widthMorph)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = stepValueMorph(data->heightMorph)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CViewBaseState::stepValueMorph(CViewValueMorph& morph) {
  if (morph.ended) return nullptr;
  const double now = getTime();
  const double d = morph.endTime - morph.startTime;
  double v = d <= 0.0 ? morph.target : morph.start + (morph.target - morph.start) * eased(clamp01((now - morph.startTime) / d));
  // Never past the target, in either direction of travel.
  if (morph.target >= morph.start ? v > morph.target : v < morph.target) v = morph.target;
  morph.current = v;
  if (now > morph.endTime) {
    morph.current = morph.target;
    morph.ended = true;
  } else {
    stateData->valueMorphsPending = true;
  }
  CError* e = nullptr;
  if (morph.percent) {
    CString text = CString::fromFixedPoint(int64_t(std::llround(morph.current * 10000.0)), 4);
    text.appendChar('%');
    e = setAttribute(morph.name, text, 1);
  } else {
    e = setAttrDouble(morph.name, morph.current, 1);
  }
  return e ? ZEL_PASS_ERROR(e, getFullName()) : nullptr;
}

CError* CViewBaseState::onTimer() {
  CViewStateData* data = stateData;
  if (!data) return nullptr;
  if (data->appearanceMorphActive) stepAppearanceMorph();
  if (data->valueMorphsPending) {
    if (CError* e = stepValueMorphs()) return ZEL_PASS_ERROR(e, getFullName());
  }
  if (!data->appearanceMorphActive && !data->valueMorphsPending) {
    if (CError* e = runCommand(CString("state-ready"), nullptr)) return ZEL_PASS_ERROR(e, getFullName());
    listenRender(false);
  }
  return nullptr;
}

// ---- commands ----

void CViewBaseState::addCommand(const CString& eventName, CViewCommand* command) {
  CArray<CViewCommand*>& list = ensureStateData()->commands.findOrInsert(eventName)->value;
  for (CViewCommand* c : list)
    if (c == command) return;
  list.add(command);
}

void CViewBaseState::removeCommand(const CString& eventName, CViewCommand* command) {
  if (!stateData) return;
  auto* node = stateData->commands.find(eventName);
  if (!node) return;
  CArray<CViewCommand*>& list = node->value;
  int32_t kept = 0;
  for (int32_t i = 0; i < list.count; ++i)
    if (list[i] != command) list[kept++] = list[i];
  list.count = kept;
  if (kept == 0) stateData->commands.erase(node);
}

CError* CViewBaseState::runCommand(const CString& eventName, CAttrMap* args) {
  if (!stateData) return nullptr;
  auto* node = stateData->commands.find(eventName);
  if (!node || node->value.count == 0) return nullptr;
  // A copy: a command may add or remove commands of this event.
  CArray<CViewCommand*> list;
  for (CViewCommand* c : node->value) list.add(c);
  const CString event = eventName;
  for (CViewCommand* command : list) {
    // Skip a command that an earlier one unbound (and perhaps released).
    if (!isBound(event, command)) continue;
    if (CError* e = runCommandOnce(command, event, args)) return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

bool CViewBaseState::isBound(const CString& eventName, CViewCommand* command) const {
  auto* node = stateData ? stateData->commands.find(eventName) : nullptr;
  if (!node) return false;
  for (CViewCommand* c : node->value)
    if (c == command) return true;
  return false;
}

CError* CViewBaseState::runCommandOnce(CViewCommand* command, const CString& eventName, CAttrMap* args) {
  const CString& setCondition = command->getAttrString("condition-state-set");
  if (!setCondition.isEmpty() && (!isStateActive(setCondition) || isMorphing())) return nullptr;
  const CString& unsetCondition = command->getAttrString("condition-state-unset");
  if (!unsetCondition.isEmpty() && (isStateActive(unsetCondition) || isMorphing())) return nullptr;

  const CString runEventName = command->getAttrString("run-event");
  if (!runEventName.isEmpty()) {
    CStringArray targets;
    command->getAttrString("run-event-target").split(targets, ' ', true, true);
    for (CString* path : targets) {
      if (!isBound(eventName, command)) return nullptr;
      CObject* target = findObject(*path);
      CAttrMap params;
      if (CObject* paramObject = command->findObject(command->getAttrString("run-event-params"))) {
        for (CObject* child : paramObject->getChildren()) {
          if (!child->getTag().equals("ui:param-data"))
            return ZEL_ERROR(nullptr, getFullName(),
                             "@zelstr_CViewBaseState_runCommand_NoParamData Unexpected tag '%1', expected <param>.",
                             child->getTag());
          params.findOrInsert(child->getAttrString("attr"))->value.setFromText(child->getAttrString("value"));
        }
        const CString& popupTag = paramObject->getAttrString("popup-tag");
        if (!popupTag.isEmpty()) params.findOrInsert(CString("popup-tag"))->value.setFromText(popupTag);
      }
      if (args) {
        CStringArray forwarded;
        command->getAttrString("run-event-forward-params").split(forwarded, ' ', true, true);
        for (CString* name : forwarded) {
          if (auto* given = args->find(*name)) params.findOrInsert(*name)->value = given->value;
        }
      }
      if (!target) {
        consoleWriteFormat(getFullName(), "Target not found: '%s' (command %s)", path->narrowCopy().getText(),
                           eventName.narrowCopy().getText());
        continue;
      }
      if (command->getAttrBool("is-run-event-bridged")) {
        target->postToBridge(getFullName(), runEventName, params);
      } else if (CError* e = target->runEvent(runEventName, params)) {
        return ZEL_PASS_ERROR(e, getFullName());
      }
    }
  }

  // An event handler may have released the command meanwhile.
  if (!isBound(eventName, command)) return nullptr;
  struct StateAction {
    const char* attr;
    int kind; // 0 set, 1 unset, 2 toggle
  };
  static const StateAction kStateActions[] = {{"set-state", 0}, {"unset-state", 1}, {"toggle-state", 2}};
  for (const StateAction& action : kStateActions) {
    const CString text = attrText(command, CString(action.attr));
    if (text.isEmpty()) continue;
    CViewBaseState* view = dynamic_cast<CViewBaseState*>(findObject(command->getAttrString("state-target")));
    if (!view) continue;
    CError* e = action.kind == 0 ? view->setStates(text, false)
                                 : (action.kind == 1 ? view->unsetStates(text, false) : view->toggleState(text, false));
    if (e) return ZEL_PASS_ERROR(e, getFullName());
    if (!isBound(eventName, command)) return nullptr;
  }

  const CString setAttr = command->getAttrString("set-attr");
  if (!setAttr.isEmpty()) {
    CObject* target = findObject(command->getAttrString("set-attr-target"));
    if (!target) target = this;
    if (CError* e = target->setAttribute(setAttr, command->getAttrString("set-attr-value"), 1))
      return ZEL_PASS_ERROR(e, getFullName());
    if (!isBound(eventName, command)) return nullptr;
  }

  const CString toggleAttr = command->getAttrString("toggle-attr");
  if (!toggleAttr.isEmpty()) {
    CObject* target = findObject(command->getAttrString("toggle-attr-target"));
    if (!target) target = this;
    auto* current = target->getAttributes().find(toggleAttr);
    const bool wasTrue = current && current->value.getBool();
    if (CError* e = target->setAttrInt(toggleAttr, wasTrue ? 0 : 1, 1)) return ZEL_PASS_ERROR(e, getFullName());
    if (!isBound(eventName, command)) return nullptr;
  }

  const CString resetPath = command->getAttrString("reset-shared-attr");
  if (!resetPath.isEmpty()) {
    if (CSharedAttribute* shared = dynamic_cast<CSharedAttribute*>(findObject(resetPath))) {
      if (CError* e = shared->setValue(shared->getAttrString("def-value"))) return ZEL_PASS_ERROR(e, getFullName());
    }
  }
  return nullptr;
}

} // namespace zel
