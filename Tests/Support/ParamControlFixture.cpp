#include "Support/ParamControlFixture.h"

#include <gtest/gtest.h>

#include "Other/CAudioInterfaceClient.h"
#include "Support/DataSetLoad.h"
#include "Support/ObjectTree.h"
#include "UI/CParamBridge.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CUIParamController.h"

namespace zel::test {

namespace {

const char* const kTemplates =
    R"(<template name="ui:ui-param" creator="ui:ui-param" bridge="" element="0" group-selector="" shared-attribute=""
  is-update-on-any-group="false" is-simple-attr="false" simple-def-value="0" simple-min-value="0" simple-max-value="1"/>
<template name="ui:ui-param-controller" creator="ui:ui-param-controller" is-vertical="true" sensitivity="1.0"
  interface-client="ui.interface-client" timer-tag="ui:update-timer" update-fps="0" is-click-through="true"/>
<template name="ui:update-timer" creator="ui:update-timer"/>
<template name="ui:value-list-manual" creator="ui:value-list-manual" add-empty-value="false"
  is-add-manual-items="false" max-capacity="0" separator-char=""/>)";

const char* const kBridges = R"(<ui:param-bridge name="live-bridge" interface-client="ui.interface-client" param="plugin.modMain.live"/>
<ui:param-bridge name="steps-bridge" interface-client="ui.interface-client" param="plugin.modMain.steps"/>)";

const CCreatorRecord kControlCreators[] = {
    {"test:control-view", &createObject<ControlView>, &CView::registerHandlers},
    {"", nullptr, nullptr},
};

} // namespace

Log only(const Log& requests, const std::string& prefix) {
  Log out;
  for (const std::string& r : requests)
    if (r.compare(0, prefix.size(), prefix) == 0) out.push_back(r);
  return out;
}

ParamControlFixture::ParamControlFixture() {
  registerOnce(kControlCreators);
  m_shared = std::make_unique<SharedRootScope>(base.tree.shared());
  EXPECT_EQ(editor.root()->setAttrPointer(CString("BaseConnectorRootPtr"), &base.rootLocation, 1), nullptr);
  CObject* ui = editor.root()->findObject(CString("ui"));
  EditorRoot::Setup setup;
  setup.connectorTag = "test:recording-client-connector";
  setup.connectorAttributes = {{"base-connector", "interface-base-connector"}};
  setup.clientTag = "audio:interface-client";
  setup.clientAttributes = {{"group-names-param", "plugin.modMain.io-params.group-names"}};
  CParamInterfaceClientConnectorUni* uni = nullptr;
  CParamInterfaceClient* paramClient = nullptr;
  EXPECT_EQ(addInterfaceClient(ui, setup, &uni, &paramClient), "");
  connector = dynamic_cast<RecordingClientConnector*>(uni);
  client = dynamic_cast<CAudioInterfaceClient*>(paramClient);
  // Templates are found by name at the tree root.
  EXPECT_EQ(load(kTemplates, editor.root()), "");
  EXPECT_EQ(load(kBridges, ui), "");
  poll();

  root = editor.addView("main", nullptr, 0, 0, 400, 300);
  root->viewArea->totalRect = root->viewArea->clipRect;
  setText(root, "window-alignment", "center");
  EXPECT_EQ(takeAllLines(root->createChild(&control, CString("test:control-view"), CString("control"), false, nullptr)),
            "");
  if (control) control->viewArea->clipRect = control->viewArea->totalRect = {20, 10, 40, 40};
  std::string error;
  window = editor.openWindow(root, error, {{"is-main-window", "true"}});
  EXPECT_EQ(error, "");
  if (window) {
    window->nativeWindow->setFrame({0, 100, 400, 300});
    EXPECT_EQ(takeAllLines(window->updateActualPosition(true)), "");
  }
  requests();
}

ParamControlFixture::~ParamControlFixture() = default;

std::string ParamControlFixture::load(const std::string& elements, CObject* parent) {
  m_loaded.push_back(compileText("<data-set>" + elements + "</data-set>"));
  return takeAllLines(loadBytes(parent ? parent : control, m_loaded.back(), true, 0));
}

CUIParam* ParamControlFixture::addParam(const char* name, const char* bridge, const std::string& extra) {
  EXPECT_EQ(load(std::string("<ui:ui-param name=\"") + name + "\" bridge=\"ui." + bridge + "-bridge\" group-selector=\"0\" " +
                 extra + "/>"),
            "");
  return dynamic_cast<CUIParam*>(control->findChild(CString(name)));
}

CUIParamController* ParamControlFixture::addController(const AttributeList& attributes, const char* name) {
  CAttrMap pending;
  pending.findOrInsert("ui-param")->value.setFromText("^ui-param");
  for (const auto& [key, text] : attributes) pending.findOrInsert(key.c_str())->value.setFromText(text.c_str());
  CUIParamController* controller = nullptr;
  EXPECT_EQ(takeAllLines(control->createChild(&controller, CString("ui:ui-param-controller"), CString(name), true,
                                              &pending)),
            "");
  return controller;
}

void ParamControlFixture::move(double x, double y) {
  const CScreenPoint at{x, 100 + y};
  editor.shared()->hidInfo.mouse = at;
  editor.windows().setPointer(at);
}

Log ParamControlFixture::requests() { return connector ? connector->take() : Log{}; }

void ParamControlFixture::poll() {
  if (connector) {
    EXPECT_EQ(takeMessage(connector->pollBaseData()), "");
  }
}

double ParamControlFixture::value(CUIParam* param, int32_t element, int32_t group) {
  return param->getNormalizedValue(element, group)[0];
}

void ParamControlFixture::setValue(CUIParam* param, int32_t element, double normalized, int32_t group) {
  CUIParamValue v;
  v[0] = normalized;
  param->setNormalizedValue(element, group, v);
}

} // namespace zel::test
