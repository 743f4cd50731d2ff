#include "UI/Controls/CSelector.h"

#include "Core/AttrArgs.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaGraph.h"

namespace zel {

namespace {

struct SCommand {
  const char* name;
  const char* onEvent;
  const char* runEvent;
};
// The wiring of every button, in order; the last one forwards "xbutton".
constexpr SCommand kCommands[] = {
    {"cmd-release", "mouse-release", "button-released"},
    {"cmd-cancel", "mouse-cancel-r", "button-cancelled-r"},
    {"cmd-press-r", "mouse-press-r", "button-pressed-r"},
    {"cmd-release-r", "mouse-release-r", "button-released-r"},
    {"cmd-enter", "mouse-enter", "button-enter"},
    {"cmd-exit", "mouse-exit", "button-exit"},
    {"cmd-xbutton", "mouse-xbutton-release", "button-xbutton"},
};

void setText(CAttrMap& map, const char* name, const CString& text) {
  map.findOrInsert(CString(name))->value.setFromText(text);
}

} // namespace

void CSelector::registerHandlers(CClassTable& table) {
  CView::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "active-button", CSelector, attrActiveButton);
  ZEL_EVENT_HANDLER_ARGS(table, "button-released", CSelector, onButtonReleased);
  ZEL_EVENT_HANDLER_ARGS(table, "button-enter", CSelector, onButtonEnter);
  ZEL_EVENT_HANDLER_ARGS(table, "button-exit", CSelector, onButtonExit);
  ZEL_EVENT_HANDLER_ARGS(table, "button-cancelled-r", CSelector, onButtonCancelledR);
  ZEL_EVENT_HANDLER_ARGS(table, "button-pressed-r", CSelector, onButtonPressedR);
  ZEL_EVENT_HANDLER_ARGS(table, "button-released-r", CSelector, onButtonReleasedR);
  ZEL_EVENT_HANDLER_ARGS(table, "button-xbutton", CSelector, onButtonXbutton);
  ZEL_EVENT_HANDLER(table, "rebuild-buttons", CSelector, onRebuildButtons);
}

CError* CSelector::initChilds() {
  if (CError* e = CView::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  separator = getAttrString("separator-char");
  titleList.init(this, CString(), g_emptyString, nullptr, CString("button-title-list"));
  titleList.listen(CString("values-changed"), CString("rebuild-buttons"));
  if (CError* e = rebuildButtons()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = setActiveButton(getAttrInt("active-button"), false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CString CSelector::valuePart(const CString& text) const {
  if (separator.isEmpty()) return text;
  const int32_t at = text.findLast(separator);
  return at < 0 ? text : text.mid(at + separator.getLength());
}

CError* CSelector::rebuildButtons() {
  CString saved;
  for (int32_t i = 0; i < buttons.count; ++i) {
    CObject* button = buttons[i];
    if (i == activeIndex) saved = button->getAttrString("real-title");
    if (CError* e = button->setAttrInt(CString("is-hidden"), 1, 1)) return ZEL_PASS_ERROR(e, getFullName());
    button->releaseBridged();
  }
  buttons.count = 0;

  int32_t count = getAttrInt("button-count");
  CStringArray titles;
  if (CValueList* list = titleList.resolve()) {
    titles.assign(list->getTitles());
    count = titles.count;
  }

  CAttrMap shared;
  const CString& innerBorder = getAttrString("button-inner-border");
  if (!innerBorder.isEmpty()) setText(shared, "inner-border", innerBorder);
  shared.findOrInsert(CString("is-right-click-allowed"))->value.setInt(getAttrBool("is-right-click-allowed") ? 1 : 0);
  setText(shared, "placement", CString("left"));
  setText(shared, "width", getAttrString("button-width"));
  const CString& height = getAttrString("button-height");
  if (!height.isEmpty()) setText(shared, "height", height);
  const CString& color = getAttrString("button-color");
  if (!color.isEmpty()) setText(shared, "color", color);

  const CString buttonTag = getAttrString("button-tag");
  const CString paramsTag = getAttrString("run-event-params-tag");
  const CString paramTag = getAttrString("param-data-tag");
  const CString commandTag = getAttrString("view-command-tag");
  for (int32_t i = 0; i < count; ++i) {
    CAttrMap attributes;
    attributes.cloneFrom(shared);
    attributes.findOrInsert(CString("is-active"))->value.setInt(i == activeIndex ? 1 : 0);
    CString real("?"), title("?");
    if (i < titles.count) {
      real = *titles[i];
      title = real;
      const int32_t at = separator.isEmpty() ? -1 : real.findLast(separator);
      if (at >= 0) title = real.mid(0, at);
    }
    // Item texts are shown as they are, never expanded.
    attributes.findOrInsert(CString("real-title"))->value.setRawText(real);
    attributes.findOrInsert(CString("title"))->value.setRawText(title);
    CObject* button = nullptr;
    if (CError* e = createChild(&button, buttonTag, CString("button") + CString::fromInt(i), true, &attributes))
      return ZEL_PASS_ERROR(e, getFullName());
    CObject* params = nullptr;
    if (CError* e = button->createChild(&params, paramsTag, CString("run-event-params"), true, nullptr))
      return ZEL_PASS_ERROR(e, getFullName());
    CAttrMap paramAttributes;
    setText(paramAttributes, "attr", CString("index"));
    paramAttributes.findOrInsert(CString("value"))->value.setInt(i);
    CObject* param = nullptr;
    if (CError* e = params->createChild(&param, paramTag, CString("param"), true, &paramAttributes))
      return ZEL_PASS_ERROR(e, getFullName());
    for (const SCommand& c : kCommands) {
      CAttrMap commandAttributes;
      setText(commandAttributes, "on-event", CString(c.onEvent));
      setText(commandAttributes, "run-event", CString(c.runEvent));
      commandAttributes.findOrInsert(CString("run-event-target"))->value.setRawText(getFullName());
      commandAttributes.findOrInsert(CString("run-event-params"))->value.setRawText(params->getFullName());
      if (&c == &kCommands[6]) setText(commandAttributes, "run-event-forward-params", CString("xbutton"));
      CObject* command = nullptr;
      if (CError* e = button->createChild(&command, commandTag, CString(c.name), true, &commandAttributes))
        return ZEL_PASS_ERROR(e, getFullName());
    }
    buttons.add(button);
  }

  if (viewArea && viewArea->graph) {
    viewArea->forceUpdate = true;
    viewArea->graph->addChangedArea(viewArea);
  }
  if (CError* e = refreshActiveButton()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = checkActiveValue(saved)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CSelector::refreshActiveButton() {
  if (CError* e = setActiveButton(activeIndex, false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CSelector::setActiveButton(int32_t index, bool) {
  if (index == activeIndex) return nullptr;
  activeIndex = -1;
  for (int32_t i = 0; i < buttons.count; ++i) {
    if (i == index) activeIndex = i;
    if (CError* e = buttons[i]->setAttrInt(CString("is-active"), i == index ? 1 : 0, 1))
      return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

CError* CSelector::checkActiveValue(const CString& saved) {
  if (activeIndex < 0 || saved.isEmpty()) return nullptr;
  // A rebuild to fewer buttons has none at the old index: the value counts
  // as changed.
  if (activeIndex < buttons.count &&
      valuePart(saved).compare(valuePart(buttons[activeIndex]->getAttrString("real-title"))) == 0)
    return nullptr;
  activeIndex = -2;
  if (CError* e = setActiveButton(buttons.count > 0 ? 0 : -1, false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CSelector::attrActiveButton(CAttrValue& value) {
  if (CError* e = setActiveButton(value.getInt(), false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CSelector::onButtonReleased(CAttrMap& args) {
  const int32_t index = argText(args, "index").toInt(-1);
  if (CError* e = setActiveButton(index, true)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CSelector::onButtonEnter(CAttrMap&) { return nullptr; }
CError* CSelector::onButtonExit(CAttrMap&) { return nullptr; }
CError* CSelector::onButtonCancelledR(CAttrMap&) { return nullptr; }
CError* CSelector::onButtonPressedR(CAttrMap&) { return nullptr; }
CError* CSelector::onButtonReleasedR(CAttrMap&) { return nullptr; }
CError* CSelector::onButtonXbutton(CAttrMap&) { return nullptr; }

CError* CSelector::onRebuildButtons() {
  if (CError* e = rebuildButtons()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
