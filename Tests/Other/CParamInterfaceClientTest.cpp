// The editor's client against a real base: an instance root and editor roots
// joined through "BaseConnectorRootPtr", updates run on the client
// connector's timer on the manual main loop.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CParamInterfaceClient.h"
#include "Other/CParamMessageWriter.h"
#include "Other/ParamInterfaceUpdates.h"
#include "Support/AudioParams.h"
#include "Support/ConsoleCapture.h"
#include "Support/EventFixtures.h"
#include "Support/ManualMainLoop.h"
#include "Support/ParamInterfaceFixtures.h"

namespace zel {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

const char* const kClientXoFreq = "plugin.modMain.modQXRMod.xo-freq";
// The base instance keeps its objects at the root.
const test::EditorRoot::Attributes kAtBase{{"base-connector", "interface-base-connector"}};

// Logs what a parameter listener is given.
class ParamLog : public CParamInterfaceParamListener {
public:
  [[nodiscard]] CError* updateParamInfo(const CAudioParamInfo* info) override {
    lines.push_back(std::string("info ") + (info ? "1" : "0"));
    return nullptr;
  }
  void updateParam(const CAudioParamValueBlock& block) override {
    std::ostringstream out;
    out << "param g" << block.group << " " << block.first << "+" << block.count << " [";
    for (int64_t i = 0; block.values && i < block.getValueCount(); ++i) out << (i ? "," : "") << block.values[i];
    out << "]";
    lines.push_back(out.str());
  }
  Lines take() {
    Lines out;
    out.swap(lines);
    return out;
  }
  Lines lines;
};

// Logs what a registry listener is given; started runs when the listen
// has been sent.
class RegistryLog : public CParamInterfaceRegistryListener {
public:
  void registryListenStarted() override {
    lines.push_back("started");
    if (started) started();
  }
  void updateRegistry(bool factory, const CString& registryId, const CStringArray& names, int32_t current) override {
    lines.push_back(std::string(factory ? "factory " : "session ") + test::text(registryId) + " " +
                    std::to_string(names.count) + " cur " + std::to_string(current));
  }
  [[nodiscard]] CError* receivePreset(uint32_t tag, const CAudioPreset& preset) override {
    lines.push_back("preset " + std::to_string(tag) + " " + test::text(preset.name));
    return nullptr;
  }
  [[nodiscard]] CError* receiveBank(uint32_t tag, const CAudioPresetBank& bank) override {
    lines.push_back("bank " + std::to_string(tag) + " " + std::to_string(bank.getPresetCount()));
    return nullptr;
  }
  Lines take() {
    Lines out;
    out.swap(lines);
    return out;
  }
  Lines lines;
  std::function<void()> started;
};

class CParamInterfaceClientTest : public testing::Test {
protected:
  CParamInterfaceClientTest() {
    test::registerEventFixtures();
    test::CallLog::take();
  }
  // One tick of the client connectors' timers.
  void tick() {
    clock.advance(25ms);
    clock.runPending();
  }
  // An update handed to the editor's connector as if it had been polled.
  void post(CByteBuffer message) { editor.connector->postBaseData(message); }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const CString* n : client->getUndoNames()) out.push_back(test::text(*n));
    return out;
  }

  test::ManualMainLoop clock;
  test::BaseInstance instance;
  test::EditorRoot editor{&instance.rootLocation, kAtBase, true};
  CParamInterfaceClient* client = editor.paramClient;
};

TEST_F(CParamInterfaceClientTest, IdsOfTheThreeKindsCountApart) {
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(editor.createError, "");
  ParamLog params;
  RegistryLog registries;
  EXPECT_EQ(client->getClientId(), 0);
  EXPECT_EQ(client->addParamListener(CString(kClientXoFreq), &params), 1);
  EXPECT_EQ(client->addParamListener(CString(kClientXoFreq), &params), 2);
  int32_t registryId = 0;
  EXPECT_TRUE(client->addRegistryListener(CString("param-registry"), &registries, registryId));
  EXPECT_EQ(registryId, 1);
  EXPECT_EQ(client->sendCreateUndoData(CString("x"), false, -1), 1);
  // A second editor's ids live in its own range.
  test::EditorRoot second{&instance.rootLocation, kAtBase, true};
  ASSERT_NE(second.paramClient, nullptr);
  EXPECT_EQ(second.paramClient->getClientId(), 1);
  EXPECT_EQ(second.paramClient->addParamListener(CString(kClientXoFreq), &params), 65537);
}

TEST_F(CParamInterfaceClientTest, ListenersHearAfterThePollOnly) {
  ParamLog params;
  const int32_t id = client->addParamListener(CString(kClientXoFreq), &params);
  EXPECT_EQ(params.lines, Lines{}); // nothing runs inside the send
  tick();
  EXPECT_EQ(params.take(), (Lines{"info 1", "param g9999 0+1 [80]", "param g0 0+1 [100]"}));
  // A change reaches the sender too, the latest of those waiting once;
  // after removal nothing more arrives.
  const std::vector<double> values{150};
  client->sendChangeParam(id, test::makeBlock(0, 0, values, 0, test::floatFormat()), -1);
  client->sendChangeParam(id, test::makeBlock(0, 0, values, 0, test::floatFormat()), -1);
  tick();
  EXPECT_EQ(params.take(), (Lines{"param g0 0+1 [150]"}));
  client->sendChangeParam(id, test::makeBlock(0, 0, values, 0, test::floatFormat()), -1);
  client->removeParamListener(id);
  tick();
  EXPECT_EQ(params.take(), Lines{});
  EXPECT_EQ(instance.base->getParamListenerCount(), 0);
}

TEST_F(CParamInterfaceClientTest, OneGestureMakesOneHistoryEntry) {
  CObject* watcher = editor.tree.add("watcher", editor.tree->findObject(CString("ui")), "test:listener");
  watcher->listenObject(client->getFullName(), CString("undo-history-changed"), CString("poke"));
  tick();
  EXPECT_EQ(names(), Lines{"Undo history start"}); // asked for at init
  EXPECT_EQ(test::CallLog::take(), Lines{"watcher:poke"});
  ParamLog params;
  const int32_t id = client->addParamListener(CString(kClientXoFreq), &params);
  const int32_t undo = client->sendCreateUndoData(CString("xo-freq change"), false, -1);
  for (double v : {200.0, 210.0}) {
    const std::vector<double> values{v};
    client->sendChangeParam(id, test::makeBlock(0, 0, values, 0, test::floatFormat()), undo);
  }
  client->sendSubmitUndoData(undo, CString());
  EXPECT_EQ(instance.base->takeGestures(),
            (Lines{std::string("begin ") + kClientXoFreq + " 0 0", std::string("end ") + kClientXoFreq + " 0 0"}));
  tick();
  EXPECT_EQ(names(), (Lines{"Undo history start", "xo-freq change"}));
  EXPECT_EQ(client->getUndoPosition(), 1);
  EXPECT_EQ(test::CallLog::take(), Lines{"watcher:poke"});
  client->sendSetUndoHistoryPos(0);
  tick();
  EXPECT_EQ(client->getUndoPosition(), 0);
  EXPECT_EQ(instance.tree.value("modQXRMod.xo-freq"), 100);
}

TEST_F(CParamInterfaceClientTest, RegistryListeners) {
  RegistryLog log;
  int32_t id = 0;
  // From its start the listener may use its id.
  log.started = [&] { client->sendRequestPreset(id, 4, true, 1, -1); };
  ASSERT_TRUE(client->addRegistryListener(CString("param-registry"), &log, id));
  tick();
  EXPECT_EQ(log.take(), (Lines{"started", "session 5l8l 4 cur 0", "factory 5l8l 4 cur -1", "preset 4 5l8l:2.1 Mastering"}));
  client->sendRequestBank(id, 5, false);
  client->sendRequestPreset(id, 6, true, 99, -1); // no body: nothing received
  client->sendSetCurrentProgram(id, 2);
  tick();
  const Lines got = log.take();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got.front(), "bank 5 4");
  EXPECT_EQ(got.back(), "session 5l8l 4 cur 2");

  CAudioPreset foreign;
  foreign.name = CString("ZZZZ:Other");
  EXPECT_FALSE(client->sendActivatePreset(id, foreign, -1));
  CAudioPreset preset;
  instance.factoryPreset(1, preset);
  EXPECT_TRUE(client->sendActivatePreset(id, preset, -1));
  EXPECT_EQ(instance.tree.value("modQXRMod.lfe-chn-index"), 2);
}

TEST_F(CParamInterfaceClientTest, ReleaseUnlistensEverything) {
  ParamLog params;
  RegistryLog registries;
  client->addParamListener(CString(kClientXoFreq), &params);
  client->addParamListener(CString(kClientXoFreq), &params);
  int32_t id = 0;
  client->addRegistryListener(CString("param-registry"), &registries, id);
  EXPECT_EQ(instance.base->getParamListenerCount(), 2);
  EXPECT_EQ(instance.base->getRegistryListenerCount(), 1);
  static_cast<CObject*>(client)->release();
  EXPECT_EQ(instance.base->getParamListenerCount(), 0);
  EXPECT_EQ(instance.base->getRegistryListenerCount(), 0);
}

// Updates made by hand, for what the base never sends.
CByteBuffer undoHistory(int32_t position, std::vector<const char*> texts, size_t cut = 0) {
  CParamUpdateUndoHistory u;
  u.position = position;
  for (const char* t : texts) u.names.add(t);
  CByteBuffer m;
  writeParamMessage(u, m);
  if (cut) m.setSize(int32_t(m.getSize() - cut));
  return m;
}

TEST_F(CParamInterfaceClientTest, UpdateEdges) {
  test::ConsoleCapture console;
  ParamLog params;
  RegistryLog registries;
  const int32_t paramId = client->addParamListener(CString(kClientXoFreq), &params);
  int32_t registryId = 0;
  client->addRegistryListener(CString("param-registry"), &registries, registryId);
  tick();
  params.take();
  registries.take();
  test::CallLog::take();

  // No entries at all: the names are emptied and the event still goes out.
  CObject* watcher = editor.tree.add("watcher", editor.tree->findObject(CString("ui")), "test:listener");
  watcher->listenObject(client->getFullName(), CString("undo-history-changed"), CString("poke"));
  post(undoHistory(0, {}));
  EXPECT_EQ(names(), Lines{});
  EXPECT_EQ(test::CallLog::take(), Lines{"watcher:poke"});
  post(undoHistory(1, {"Undo history start", "kept"}));
  test::CallLog::take();

  // Info without values; registry data with and without a body.
  {
    CParamUpdateParamInfo u;
    u.listenerId = paramId;
    CByteBuffer m;
    writeParamMessage(u, m);
    post(std::move(m));
    EXPECT_EQ(params.take(), Lines{"info 0"});
  }
  {
    CParamMessageWriter w("registry-data");
    w.i32(registryId);
    w.i32(9);
    w.i32(1);
    CByteBuffer m;
    w.take(m);
    post(std::move(m));
    EXPECT_EQ(registries.take(), Lines{});
  }
  // Updates for listeners it does not have are no errors, whatever follows.
  post(test::wordMessage("update-param", {4242, 1, 2}));
  post(test::wordMessage("registry-data", {4242, 1}));

  // Malformed updates fail and leave the client as it was.
  CParamUpdateRegistry registry;
  registry.listenerId = registryId;
  registry.registryId = CString("5l8l");
  registry.names.add("a");
  CByteBuffer registryMessage;
  writeParamMessage(registry, registryMessage);
  registryMessage.setSize(int32_t(registryMessage.getSize()) - 1);
  const std::vector<double> values{1, 2};
  CParamUpdateParam param;
  param.listenerId = paramId;
  param.block = test::makeBlock(0, 0, values, 0, test::floatFormat());
  CByteBuffer paramMessage;
  writeParamMessage(param, paramMessage);
  paramMessage.setSize(int32_t(paramMessage.getSize()) - 4);
  struct Case {
    const char* what;
    CByteBuffer message;
  };
  Case cases[] = {
      {"history cut in its names", undoHistory(5, {"Undo history start", "a", "b"}, 1)},
      {"history with a count beyond its bytes", test::wordMessage("update-undo-history", {1, 1000000})},
      {"registry cut short", std::move(registryMessage)},
      {"values cut short", std::move(paramMessage)},
      {"registry data of an unknown kind", test::wordMessage("registry-data", {registryId, 1, 7})},
      {"no such update", test::wordMessage("no-such-update", {1})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = console.lines().size();
    post(std::move(c.message));
    EXPECT_GT(console.lines().size(), before); // the error is printed
    EXPECT_EQ(names(), (Lines{"Undo history start", "kept"}));
    EXPECT_EQ(client->getUndoPosition(), 1);
    EXPECT_EQ(params.take(), Lines{});
    EXPECT_EQ(registries.take(), Lines{});
    EXPECT_EQ(test::CallLog::take(), Lines{});
  }
  // The next update runs normally.
  post(undoHistory(2, {"Undo history start", "a", "b"}));
  EXPECT_EQ(client->getUndoPosition(), 2);
}

} // namespace
} // namespace zel
