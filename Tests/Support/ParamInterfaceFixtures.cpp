#include "Support/ParamInterfaceFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "Audio/CAudioParam.h"
#include "Core/CEventRegistry.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CParamInterfaceMessage.h"
#include "Other/ParamInterfaceRequests.h"
#include "Other/ParamInterfaceUpdates.h"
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
    {"test:param-interface-base", &createObject<GestureBase>, &CParamInterfaceBase::registerHandlers},
    {"test:param-interface-client", &createObject<CParamInterfaceClient>, &CParamInterfaceClient::registerHandlers},
    {"test:recording-client-connector", &createObject<RecordingClientConnector>,
     &CParamInterfaceClientConnectorUni::registerHandlers},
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

EditorRoot::EditorRoot(CObject** rootLocation, Attributes attributes, bool withParamClient)
    : EditorRoot(rootLocation, [&] {
        Setup setup;
        setup.connectorAttributes = std::move(attributes);
        if (!withParamClient) setup.clientTag.clear();
        return setup;
      }()) {}

EditorRoot::EditorRoot(CObject** rootLocation, const Setup& setup) : tree(new CEventRegistry()) {
  registerParamInterfaceFixtures();
  if (rootLocation) {
    EXPECT_EQ(tree->setAttrPointer(CString("BaseConnectorRootPtr"), rootLocation, 1), nullptr);
  }
  CObject* ui = tree.add("ui", nullptr, "ui:ui-event-bridge");
  createError = addInterfaceClient(ui, setup, &connector, &paramClient);
  if (!setup.clientTag.empty()) return;
  client = static_cast<ProbeClient*>(tree.add("interface-client", ui, "test:param-client"));
  if (connector) connector->attachClient(client);
}

std::string addInterfaceClient(CObject* ui, const EditorRoot::Setup& setup, CParamInterfaceClientConnectorUni** connector,
                               CParamInterfaceClient** paramClient) {
  registerParamInterfaceFixtures();
  CAttrMap map;
  map.findOrInsert("timer-tag")->value.setFromText("core:timer");
  map.findOrInsert("base-connector")->value.setFromText("plugin.interface-base-connector");
  map.findOrInsert("fps")->value.setFromText("40");
  for (const auto& [name, value] : setup.connectorAttributes)
    map.findOrInsert(name.c_str())->value.setFromText(value.c_str());
  const std::string error = takeAllLines(ui->createChild(connector, CString(setup.connectorTag.c_str()),
                                                         CString("interface-client-connector"), false, nullptr, &map));
  if (setup.clientTag.empty()) return error;
  CAttrMap clientMap;
  clientMap.findOrInsert("client-connector")->value.setFromText("^interface-client-connector");
  for (const auto& [name, value] : setup.clientAttributes)
    clientMap.findOrInsert(name.c_str())->value.setFromText(value.c_str());
  EXPECT_EQ(takeAllLines(ui->createChild(paramClient, CString(setup.clientTag.c_str()), CString("interface-client"),
                                         false, nullptr, &clientMap)),
            "");
  return error;
}

void GestureBase::beginParamEdit(CAudioParam* param, int32_t group, int32_t element) {
  std::lock_guard<std::mutex> lock(logMutex);
  gestures.push_back("begin " + text(param->getFullName()) + " " + std::to_string(group) + " " + std::to_string(element));
}

void GestureBase::endParamEdit(CAudioParam* param, int32_t group, int32_t element) {
  std::lock_guard<std::mutex> lock(logMutex);
  gestures.push_back("end " + text(param->getFullName()) + " " + std::to_string(group) + " " + std::to_string(element));
}

std::vector<std::string> GestureBase::takeGestures() {
  std::lock_guard<std::mutex> lock(logMutex);
  std::vector<std::string> out;
  out.swap(gestures);
  return out;
}

namespace {

std::string joined(const CStringArray& names) {
  std::string out = "[";
  for (int32_t i = 0; i < names.count; ++i) out += (i ? "|" : "") + text(*names[i]);
  return out + "]";
}

std::string blockText(const CAudioParamValueBlock& b) {
  std::ostringstream out;
  out << "g" << b.group << " " << b.first << "+" << b.count << " [";
  const int64_t n = b.values ? b.getValueCount() : 0;
  for (int64_t i = 0; i < n; ++i) {
    if (i) out << ",";
    if (b.format.dataType == 0) out << b.values[i];
    else if (b.data) out << text(b.data->getString(int32_t(b.values[i])));
  }
  out << "]";
  return out.str();
}

template <class Record>
bool readRecord(CMemoryReader& in, Record& record, std::string& error) {
  error = takeMessage(readParamFields(in, record));
  return error.empty();
}

// The message's name, then what fields writes of the fields its name has;
// "<malformed ...>" when the name or the fields do not read.
using FieldsText = std::function<void(CMemoryReader& in, const std::string& name, std::ostringstream& out,
                                      std::string& error)>;
std::string describeMessage(const CByteBuffer& message, const FieldsText& fields) {
  CMemoryReader in(message.getData(), int32_t(message.getSize()));
  CString name;
  std::string error = takeMessage(CParamInterfaceMessage::readName(in, name));
  if (!error.empty()) return "<malformed " + error + ">";
  const std::string n = text(name);
  std::ostringstream out;
  out << n;
  fields(in, n, out, error);
  if (!error.empty()) return "<malformed " + n + ": " + error + ">";
  return out.str();
}

} // namespace

std::string describeUpdate(const CByteBuffer& message) {
  return describeMessage(message, [](CMemoryReader& in, const std::string& n, std::ostringstream& out,
                                     std::string& error) {
    if (n == CParamUpdateUndoHistory::kName) {
      CParamUpdateUndoHistory u;
      if (readRecord(in, u, error)) out << " " << u.position << " " << joined(u.names);
    } else if (n == CParamUpdateParamInfo::kName) {
      CParamUpdateParamInfo u;
      if (readRecord(in, u, error))
        out << " " << u.listenerId << " info=" << (u.info ? 1 : 0) << " format=" << (u.hasFormat ? 1 : 0);
    } else if (n == CParamUpdateParam::kName) {
      CParamUpdateParam u;
      if (readRecord(in, u, error)) out << " " << u.listenerId << " " << blockText(u.block);
    } else if (n == CParamUpdateRegistry::kName) {
      CParamUpdateRegistry u;
      if (readRecord(in, u, error))
        out << " " << u.listenerId << " kind " << u.kind << " " << text(u.registryId) << " cur " << u.current << " "
            << joined(u.names);
    } else if (n == CParamUpdateRegistryData::kName) {
      CParamUpdateRegistryData u;
      if (readRecord(in, u, error)) {
        out << " " << u.listenerId << " tag " << u.tag << " kind " << u.kind;
        if (u.preset) out << " preset " << text(u.preset->name);
        else if (u.bank) out << " bank " << u.bank->getPresetCount();
        else out << " none";
      }
    }
  });
}

namespace {

std::string idText(const char* prefix, int32_t id) {
  return prefix + std::to_string(id == -1 ? -1 : (id & 0xFFFF));
}

} // namespace

std::string describeRequest(const CByteBuffer& message) {
  return describeMessage(message, [](CMemoryReader& in, const std::string& n, std::ostringstream& out,
                                     std::string& error) {
    if (n == CParamRequestChangeParam::kName) {
      CParamRequestChangeParam r;
      if (readRecord(in, r, error))
        out << " " << idText("l", r.listenerId) << " " << idText("u", r.undoId) << " " << blockText(r.block);
    } else if (n == CParamRequestResetParam::kName) {
      CParamRequestResetParam r;
      if (readRecord(in, r, error))
        out << " " << idText("l", r.listenerId) << " g" << r.group << " e" << r.element << " " << idText("u", r.undoId)
            << " first=" << (r.firstDefault ? 1 : 0);
    } else if (n == CParamRequestCreateUndoData::kName) {
      CParamRequestCreateUndoData r;
      if (readRecord(in, r, error))
        out << " " << idText("u", r.undoId) << " " << text(r.text) << " merge=" << (r.merge ? 1 : 0) << " " << r.mergeId;
    } else if (n == CParamRequestSubmitUndoData::kName) {
      CParamRequestSubmitUndoData r;
      if (readRecord(in, r, error)) out << " " << idText("u", r.undoId) << " " << text(r.text);
    } else if (n == CParamRequestRemoveUndoData::kName) {
      CParamRequestRemoveUndoData r;
      if (readRecord(in, r, error)) out << " " << idText("u", r.id);
    } else if (n == CParamRequestListenParam::kName) {
      CParamRequestListenParam r;
      if (readRecord(in, r, error)) out << " " << idText("l", r.listenerId) << " " << text(r.fullName);
    } else if (n == CParamRequestUnlistenParam::kName) {
      CParamRequestUnlistenParam r;
      if (readRecord(in, r, error)) out << " " << idText("l", r.id);
    } else if (n == CParamRequestSetUndoHistoryPos::kName) {
      CParamRequestSetUndoHistoryPos r;
      if (readRecord(in, r, error)) out << " " << r.id;
    } else if (n == CParamRequestListenRegistry::kName) {
      CParamRequestListenRegistry r;
      if (readRecord(in, r, error)) out << " " << idText("l", r.listenerId) << " " << text(r.fullName);
    } else if (n == CParamRequestSetCurrentProgram::kName) {
      CParamRequestSetCurrentProgram r;
      if (readRecord(in, r, error)) out << " " << idText("l", r.listenerId) << " " << r.index;
    } else if (n == CParamRequestActivateFactoryPreset::kName) {
      CParamRequestActivateFactoryPreset r;
      if (readRecord(in, r, error)) out << " " << idText("l", r.listenerId) << " " << r.index;
    } else if (n == CParamRequestActivatePreset::kName) {
      CParamRequestActivatePreset r;
      if (readRecord(in, r, error))
        out << " " << idText("l", r.listenerId) << " g" << r.group << " " << text(r.presetData.name);
    } else if (n == CParamRequestRequestPreset::kName) {
      CParamRequestRequestPreset r;
      if (readRecord(in, r, error))
        out << " " << idText("l", r.listenerId) << " t" << r.tag << " factory=" << (r.fromFactory ? 1 : 0) << " "
            << r.index << " g" << r.group;
    } else if (n == CParamRequestSetDefaultPreset::kName) {
      CParamRequestSetDefaultPreset r;
      if (readRecord(in, r, error)) out << " " << idText("l", r.listenerId) << " " << text(r.presetData.name);
    } else if (n == CParamRequestActivateDefaultPreset::kName || n == CParamRequestExchangeShadowPreset::kName ||
               n == CParamRequestUpdateShadowPreset::kName) {
      CParamRequestActivateDefaultPreset r; // the three share one field
      if (readRecord(in, r, error)) out << " " << idText("l", r.id);
    }
  });
}

bool RecordingClientConnector::send(CByteBuffer& message) {
  requests.push_back(describeRequest(message));
  return CParamInterfaceClientConnectorUni::send(message);
}

std::vector<std::string> RecordingClientConnector::take() {
  std::vector<std::string> out;
  out.swap(requests);
  return out;
}

BaseInstance::BaseInstance()
    : tree(RegistryTreeOptions{}, [] {
        registerParamInterfaceFixtures();
        return std::string("<other:param-interface-base-connector-uni name=\"interface-base-connector\"/>"
                           "<test:param-interface-base name=\"interface-base\" base-connector=\"^interface-base-connector\" "
                           "param-collector=\"^param-collector\" undo-count-max=\"32\"/>");
      }()) {
  connector = dynamic_cast<CParamInterfaceBaseConnectorUni*>(tree.root()->findObject(CString("interface-base-connector")));
  base = dynamic_cast<GestureBase*>(tree.root()->findObject(CString("interface-base")));
  EXPECT_NE(connector, nullptr);
  EXPECT_NE(base, nullptr);
  tree.bind();
  rootLocation = tree.root();
}

int32_t BaseInstance::addClient() {
  int32_t id = -1;
  EXPECT_EQ(takeMessage(connector->registerClient(nullptr, id)), "");
  return id;
}

std::string BaseInstance::request(const CByteBuffer& message) {
  CMemoryReader in(message.getData(), int32_t(message.getSize()));
  return takeMessage(connector->processClientData(in));
}

void BaseInstance::factoryPreset(int32_t index, CAudioPreset& preset) {
  CWriteSeqBuffer out;
  ASSERT_EQ(takeMessage(tree.master()->acquirePreset(true, index, -1, out)), "");
  CByteBuffer bytes;
  out.takeData(bytes);
  CMemoryReader in(bytes.getData(), int32_t(bytes.getSize()));
  ASSERT_EQ(takeMessage(preset.load(in)), "");
}

std::vector<std::string> BaseInstance::updates(int32_t clientId) {
  std::vector<std::string> out;
  CByteBuffer message;
  while (connector->popMessage(clientId, message)) out.push_back(describeUpdate(message));
  return out;
}

} // namespace zel::test
