#include "UI/Controls/CReadOut.h"

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/AttrArgs.h"
#include "UI/CParamBridge.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CUIParamController.h"

namespace zel {

namespace {

// Text that would end or split a "{*/path name}" reference.
bool breaksReference(const CString& text) {
  for (const char* c : {"{", "}", " ", "\t", "\n", "\r"})
    if (text.find(CString(c)) >= 0) return true;
  return false;
}

} // namespace

CObject* CReadOut::create() { return createObject<CReadOut>(); }

void CReadOut::registerHandlers(CClassTable& table) {
  CTextView::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "element", CReadOut, attrElement);
}

CError* CReadOut::init() {
  if (CError* e = CTextView::init()) return ZEL_PASS_ERROR(e, getFullName());
  element = -1;
  const CString bridge = getAttrString("bridge");
  const CString bridgeDef = getAttrString("bridge-def");
  const CString groupSelector = getAttrString("group-selector");
  const CString sharedAttribute = getAttrString("shared-attribute");
  dragDisabled = getAttrBool("is-ui-param-controller-drag-disabled");
  unitShown = getAttrBool("is-unit-shown");
  sharedAttributeBound = !sharedAttribute.isEmpty();
  const CString uiParamTag = getAttrString("ui-param-tag");

  if (!bridge.isEmpty() || !sharedAttribute.isEmpty()) {
    CAttrMap attributes;
    attributes.findOrInsert("bridge")->value.setFromText(bridge);
    attributes.findOrInsert("group-selector")->value.setFromText(groupSelector);
    attributes.findOrInsert("shared-attribute")->value.setFromText(sharedAttribute);
    const CString sharedName = getAttrString("shared-attribute-name");
    if (!sharedName.isEmpty()) {
      const struct {
        const char* name;
        const CString& text;
      } parts[] = {{"shared-attribute", sharedAttribute}, {"shared-attribute-name", sharedName}};
      for (const auto& part : parts)
        if (breaksReference(part.text))
          return ZEL_ERROR(nullptr, getFullName(),
                           "@zelstr_CReadOut_init_BadSharedAttribute Attribute '%1' may hold no brace or blank: '%2'.",
                           CString(part.name), part.text);
      CString value("{*/");
      value.append(sharedAttribute);
      value.append(" ");
      value.append(sharedName);
      value.append("}");
      attributes.findOrInsert("shared-attribute-value")->value.setFromText(value);
    }
    CObject* param = nullptr;
    if (CError* e = createChild(&param, uiParamTag, CString("ui-param"), true, &attributes))
      return ZEL_PASS_ERROR(e, getFullName());
    if (getAttrBool("needs-ui-param-controller")) {
      CAttrMap options;
      options.findOrInsert("is-vertical")->value.setInt(getAttrBool("is-vertical-controller") ? 1 : 0);
      options.findOrInsert("ui-param")->value.setFromText(param->getFullName());
      options.findOrInsert("update-fps")->value.setDouble(getAttrDouble("update-fps"));
      CObject* child = nullptr;
      if (CError* e = createChild(&child, getAttrString("ui-param-controller-tag"), CString("ui-param-controller"), true,
                                  &options))
        return ZEL_PASS_ERROR(e, getFullName());
      controller = dynamic_cast<CUIParamController*>(child);
    }
  }
  if (bridgeDef.isEmpty()) return nullptr;
  CAttrMap fallback;
  fallback.findOrInsert("bridge")->value.setFromText(bridgeDef);
  fallback.findOrInsert("group-selector")->value.setFromText(groupSelector);
  CObject* param = nullptr;
  if (CError* e = createChild(&param, uiParamTag, CString("ui-param-def"), true, &fallback))
    return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CReadOut::initChilds() {
  if (CError* e = CTextView::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  // The setter of "element" ran while the stored element was already -1:
  // the disabled state and the first text are due whatever the element.
  if (CError* e = showElement(getAttrInt("element"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CReadOut::attrElement(CAttrValue& value) {
  if (CError* e = setElement(value.getInt())) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- bindings

void CReadOut::attachUIParam(CUIParam* param) {
  const CString name = param->getShortName();
  if (name.equals("ui-param")) mainParam = param;
  else if (name.equals("ui-param-def")) fallbackParam = param;
}

void CReadOut::onUIParamActivated(CUIParam* param) {
  if (param == mainParam) dropError(updateActivity());
}

void CReadOut::onUIParamDeactivated(CUIParam* param) {
  if (param == mainParam) dropError(updateActivity());
}

CError* CReadOut::setElement(int32_t e) {
  if (!mainParam || e == element) return nullptr;
  return showElement(e);
}

CError* CReadOut::showElement(int32_t e) {
  if (!mainParam) return nullptr;
  element = e;
  CError* error = updateActivity();
  CError* shown = updateFromUIParam(mainParam, 0, 0);
  if (error) {
    dropError(shown);
    return error;
  }
  return shown;
}

CError* CReadOut::updateActivity() {
  const bool active = !mainParam || mainParam->updateActive();
  if (CError* e = setDisabled(element < 0 || !active)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CString CReadOut::currentText() {
  CString text;
  if (mainParam && element != -1) mainParam->getValueText(element, text);
  const CString unit = unitShown && !text.isEmpty() ? unitOf(mainParam) : CString();
  if (!unit.isEmpty()) text.append(CString(" ") + unit);
  return text;
}

CString CReadOut::unitOf(CUIParam* param) {
  const CParamBridge* bridge = param ? param->getBridge() : nullptr;
  const CAudioParamInfo* info = bridge ? bridge->getInfo() : nullptr;
  const CAudioParamConverter* converter = info && info->getDataType() == 0 ? info->getConverter(0) : nullptr;
  return converter ? converter->getLabel() : CString();
}

CString CReadOut::fallbackText() {
  CString text;
  if (fallbackParam && element != -1) fallbackParam->getValueText(element, text);
  return text;
}

CError* CReadOut::updateFromUIParam(CUIParam*, int32_t, int32_t) {
  CString text = currentText();
  if (text.isEmpty()) text = getAttrString("default-value");
  if (text.isEmpty()) text = fallbackText();
  valueText = text;
  // Value texts come from outside the data sets (a preset's name from its
  // file): shown as they are, never expanded or read as mark-up.
  if (CError* e = setAttrString(CString("title"), CTextWrapper::literalText(text), 1))
    return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- commits

CError* CReadOut::sendTextChanged() {
  CString typed;
  if (textModel) {
    textModel->updateLayout();
    if (textModel->getParagraphCount() > 0) typed = CTextWrapper::plainText(textModel->getParagraph(0).text);
  }
  if (mainParam) {
    const CString current = currentText();
    if (typed.isEmpty()) typed = getAttrString("default-value");
    // The display first: a text that does not parse leaves the value shown.
    const CString shown = current.isEmpty() ? fallbackText() : current;
    if (CError* e = setAttrString(CString("title"), CTextWrapper::literalText(shown), 1))
      return ZEL_PASS_ERROR(e, getFullName());
    bool taken = true;
    if (typed.compare(current) != 0 && element != -1) {
      mainParam->beginEdit();
      taken = mainParam->setValueText(element, typed);
      mainParam->endEdit();
    }
    // An entry taken ends what a refusal before it said.
    if (!taken) {
      if (CError* e = showRefusal(typed, shown)) return ZEL_PASS_ERROR(e, getFullName());
    } else if (sharedData) {
      if (CError* e = sharedData->endStatusText(this)) return ZEL_PASS_ERROR(e, getFullName());
    }
  } else if (!sharedAttributeBound) {
    if (CError* e = setAttrString(CString("title"), typed, 1)) return ZEL_PASS_ERROR(e, getFullName());
  }
  if (CError* e = CTextView::sendTextChanged()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// The status line says why the value stayed; the hint is back once the
// pointer moves to another view or an entry is taken.
CError* CReadOut::showRefusal(const CString& typed, const CString& shown) {
  if (!sharedData) return nullptr;
  CString message("Not a value: \"");
  message.append(CTextWrapper::literalText(typed));
  message.append(shown.isEmpty() ? CString("\".") : CString("\". It stays ") + CTextWrapper::literalText(shown) + ".");
  if (CError* e = sharedData->showStatusText(this, message)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- mouse

CError* CReadOut::onMousePress(CAttrMap& args) {
  if (controller && !dragDisabled)
    controller->beginDrag(CUIParamController::kShift, element, 1, nullptr, false, false);
  if (CError* e = CTextView::onMousePress(args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CReadOut::onMouseMove(CAttrMap& args) {
  if (controller && !dragDisabled) controller->moveDrag(argBool(args, "is-shift"), false, true);
  if (CError* e = CTextView::onMouseMove(args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CReadOut::onMouseRelease(CAttrMap& args) {
  if (controller && !dragDisabled) controller->endDrag();
  if (CError* e = CTextView::onMouseRelease(args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CReadOut::onMouseWheel(CAttrMap& args) {
  if (controller) {
    controller->applyWheel(element, 1, argBool(args, "is-shift"), argDouble(args, "delta"));
  }
  if (CError* e = CTextView::onMouseWheel(args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
