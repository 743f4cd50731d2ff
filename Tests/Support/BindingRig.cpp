#include "Support/BindingRig.h"

#include <gtest/gtest.h>

#include <sstream>

#include "Audio/CAudioParam.h"
#include "Support/DataSetLoad.h"
#include "Support/ObjectTree.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UICreatorTable.h"

namespace zel::test {

namespace {

const char* const kTemplates =
    R"(<template name="ui:ui-param" creator="ui:ui-param" bridge="" element="0" group-selector="" shared-attribute=""
  is-update-on-any-group="false" is-simple-attr="false" simple-def-value="0" simple-min-value="0" simple-max-value="1"/>
<template name="ui:value-list-manual" creator="ui:value-list-manual" add-empty-value="false"
  is-add-manual-items="false" max-capacity="0" separator-char=""/>)";

const CCreatorRecord kOwners[] = {
    {"test:param-owner", &createObject<ParamOwner>, &CObject::registerHandlers},
    {"test:param-view", &createObject<ParamView>, &TestView::registerHandlers},
    {"", nullptr, nullptr},
};

EditorRoot::Setup rigSetup() {
  EditorRoot::Setup s;
  s.connectorTag = "test:recording-client-connector";
  s.connectorAttributes = {{"base-connector", "interface-base-connector"}};
  s.clientTag = "audio:interface-client";
  s.clientAttributes = {{"group-names-param", "plugin.modMain.io-params.group-names"}};
  return s;
}

} // namespace

void ParamOwner::attachUIParam(CUIParam* param) { log.push_back("attach " + text(param->getFullName())); }

void ParamOwner::onUIParamActivated(CUIParam* param) { log.push_back("on " + text(param->getFullName())); }

void ParamOwner::onUIParamDeactivated(CUIParam* param) { log.push_back("off " + text(param->getFullName())); }

CError* ParamOwner::updateFromUIParam(CUIParam* param, int32_t first, int32_t count) {
  log.push_back("update " + text(param->getFullName()) + " " + std::to_string(first) + " " + std::to_string(count));
  if (onUpdate) onUpdate(param);
  return nullptr;
}

CError* ParamView::init() {
  if (CError* e = TestView::init()) return e;
  allowAbsent = getAttrBool("allow-absent");
  disableIfAbsent = !getAttrBool("keep-enabled-if-absent");
  disableIfInactive = !getAttrBool("keep-enabled-if-inactive");
  CStringArray entries;
  getAttrString("registrations").split(entries, ';', true, true);
  for (const CString* entry : entries) {
    const int32_t colon = entry->findLast(CString(":"));
    registerUIParam(entry->mid(0, colon), entry->mid(colon + 1).equals("1"));
  }
  return nullptr;
}

CError* ParamView::onUIParamUpdate(const CUIParamUpdate& update) {
  log.push_back("update " + std::to_string(update.index) + " " + std::to_string(update.first) + " " +
                std::to_string(update.count));
  return nullptr;
}

CError* ParamView::onActivityChange(bool nowActive) {
  log.push_back(std::string("activity ") + (nowActive ? "1" : "0"));
  return nullptr;
}

BindingRig::BindingRig() : editor(&base.rootLocation, rigSetup()) {
  registerOnce(g_uiCreatorTable);
  registerOnce(g_testViewCreatorTable);
  registerOnce(kOwners);
  EXPECT_EQ(load(kTemplates), "");
  poll();
  requests();
}

CObject* BindingRig::ui() const { return editor.tree->findObject(CString("ui")); }

std::string BindingRig::load(const std::string& elements) {
  m_loaded.push_back(compileText("<data-set>" + elements + "</data-set>"));
  return takeAllLines(loadBytes(ui(), m_loaded.back(), true, 0));
}

CParamBridge* BindingRig::bridge(const char* name, const char* param) {
  EXPECT_EQ(load(std::string("<ui:param-bridge name=\"") + name +
                 "\" interface-client=\"ui.interface-client\" param=\"plugin.modMain." + param + "\"/>"),
            "");
  poll();
  return find<CParamBridge>(name);
}

void BindingRig::poll() { EXPECT_EQ(takeMessage(editor.connector->pollBaseData()), ""); }

Log BindingRig::requests() { return static_cast<RecordingClientConnector*>(editor.connector)->take(); }

std::string BindingRig::audioValues(const char* name, int32_t group) const {
  CAudioParam* param = base.tree.param(name);
  if (!param) return "<none>";
  const CAudioParamStorage& values = param->getValues();
  std::ostringstream out;
  out << "[";
  const int32_t n = values.getElementCount(group) * values.format.elementSize;
  for (int32_t i = 0; i < n; ++i) out << (i ? "," : "") << values.getGroupValues(group)[i];
  out << "]";
  return out.str();
}

} // namespace zel::test
