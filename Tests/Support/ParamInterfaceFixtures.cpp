#include "Support/ParamInterfaceFixtures.h"

#include <gtest/gtest.h>

#include "Core/CEventRegistry.h"
#include "Other/CParamMessageReader.h"
#include "Other/CParamMessageWriter.h"
#include "OtherCreatorTable.h"
#include "UI/CStdEventBridge.h"

namespace zel::test {

namespace {

std::mutex g_logMutex;
std::vector<std::string> g_log;

const CCreatorRecord kProbeTable[] = {
    {"test:param-base", &createObject<ProbeBase>, &ProbeBase::registerHandlers},
    {"test:param-client", &createObject<ProbeClient>, &ProbeClient::registerHandlers},
    {"", nullptr, nullptr},
};

} // namespace

void registerParamInterfaceFixtures() {
  ensureCoreCreators();
  registerOnce(g_uiEventBridgeCreatorTable);
  registerOnce(g_otherCreatorTable);
  registerOnce(kProbeTable);
}

CByteBuffer wordMessage(const char* name, std::initializer_list<int32_t> words) {
  CParamMessageWriter writer(name);
  for (int32_t w : words) writer.i32(w);
  CByteBuffer message;
  writer.take(message);
  return message;
}

CByteBuffer textMessage(const char* name, const char* text) {
  CParamMessageWriter writer(name);
  writer.string(CString(text));
  CByteBuffer message;
  writer.take(message);
  return message;
}

std::string bytesOf(const CByteBuffer& message) {
  return std::string(reinterpret_cast<const char*>(message.getData()), message.getSize());
}

void ProbeLog::add(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_log.push_back(line);
}

std::vector<std::string> ProbeLog::take() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  std::vector<std::string> lines;
  lines.swap(g_log);
  return lines;
}

void ProbeBase::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_EVENT_HANDLER(table, "ping", ProbeBase, onPing);
  ZEL_EVENT_HANDLER(table, "fail", ProbeBase, onFail);
  ZEL_EVENT_HANDLER(table, "answer", ProbeBase, onAnswer);
}

CError* ProbeBase::onPing() {
  CParamMessageReader reader(requestReader);
  int32_t n = 0;
  reader.i32(n);
  if (CError* e = reader.takeError()) return e;
  ProbeLog::add("ping " + std::to_string(n));
  return nullptr;
}

CError* ProbeBase::onFail() { return ZEL_ERROR(nullptr, getFullName(), "@zelstr_ProbeBase_onFail_Refused Refused."); }

CError* ProbeBase::onAnswer() {
  CParamMessageReader reader(requestReader);
  int32_t clientId = 0;
  CString text;
  reader.i32(clientId);
  reader.string(text);
  if (CError* e = reader.takeError()) return e;
  CByteBuffer note = textMessage("note", test::text(text).c_str());
  connector->send(clientId, note);
  return nullptr;
}

void ProbeClient::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_EVENT_HANDLER(table, "note", ProbeClient, onNote);
}

CError* ProbeClient::onNote() {
  CParamMessageReader reader(updateReader);
  CString note;
  reader.string(note);
  if (CError* e = reader.takeError()) return e;
  threads.push_back(pthread_self());
  ProbeLog::add(label + ":" + text(note));
  return nullptr;
}

InstanceRoot::InstanceRoot() : tree(new CEventRegistry()) {
  registerParamInterfaceFixtures();
  CObject* plugin = tree.add("plugin");
  connector = static_cast<CParamInterfaceBaseConnectorUni*>(
      tree.add("interface-base-connector", plugin, "other:param-interface-base-connector-uni"));
  base = static_cast<ProbeBase*>(tree.add("interface-base", plugin, "test:param-base"));
  base->connector = connector;
  connector->setBaseObject(base);
  rootLocation = tree.get();
}

EditorRoot::EditorRoot(InstanceRoot* instance, std::vector<std::pair<std::string, std::string>> attributes)
    : tree(new CEventRegistry()) {
  registerParamInterfaceFixtures();
  if (instance) {
    EXPECT_EQ(tree->setAttrPointer(CString("BaseConnectorRootPtr"), &instance->rootLocation, 1), nullptr);
  }
  CObject* ui = tree.add("ui", nullptr, "ui:ui-event-bridge");
  CAttrMap map;
  map.findOrInsert("timer-tag")->value.setFromText("core:timer");
  map.findOrInsert("base-connector")->value.setFromText("plugin.interface-base-connector");
  map.findOrInsert("fps")->value.setFromText("40");
  for (const auto& [name, value] : attributes) map.findOrInsert(name.c_str())->value.setFromText(value.c_str());
  createError = takeAllLines(ui->createChild(&connector, CString("other:param-interface-client-connector-uni"),
                                             CString("interface-client-connector"), false, nullptr, &map));
  client = static_cast<ProbeClient*>(tree.add("interface-client", ui, "test:param-client"));
  if (connector) connector->attachClient(client);
}

} // namespace zel::test
