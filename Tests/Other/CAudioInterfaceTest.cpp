// The audio interface between an instance and its editors: the base's audio
// requests and senders, the client's facts and visualisation hand-over, and
// the way from an editor's receiver through the exchange, the client, the
// base and the collector to a record and back. Updates run on the client
// connector's timer on the manual main loop.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Audio/CAudioInterfaceDataProvider.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Core/CEventRegistry.h"
#include "Core/TypedLookup.h"
#include "Other/AudioInterfaceMessages.h"
#include "Other/CAudioInterfaceBase.h"
#include "Other/CAudioInterfaceClient.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "Other/CParamInterfaceClientConnectorUni.h"
#include "Other/CParamInterfaceMessage.h"
#include "Other/CParamMessageWriter.h"
#include "Other/CVizExchange.h"
#include "OtherCreatorTable.h"
#include "Support/AudioDataSet.h"
#include "Support/EventFixtures.h"
#include "Support/ParamInterfaceFixtures.h"
#include "Support/VizInstances.h"

namespace zel {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

class Provider : public CAudioInterfaceDataProvider {
public:
  uint32_t getIntChannelCount() override { return 6; }
  uint32_t getGroupCount() override { return 3; }
  uint32_t getInChannelCount() override { return 8; }
  uint32_t getOutChannelCount() override { return 6; }
  uint32_t getSideChainChannelCount() override { return 2; }
  double getSampleRate() override { return rate; }
  void beginParamEdit(CAudioParam*, int32_t group, int32_t element) override {
    calls.push_back("begin " + std::to_string(group) + " " + std::to_string(element));
  }
  void endParamEdit(CAudioParam*, int32_t group, int32_t element) override {
    calls.push_back("end " + std::to_string(group) + " " + std::to_string(element));
  }
  void importChannelLabels() override { calls.push_back("import"); }
  double rate = 48000.0;
  Lines calls;
};

class Receiver : public CVizExchangeReceiver {
public:
  void onVizIdle() override { ++idle; }
  void onVizRecord(const CString& source, const CAudioVizData& record) override {
    got.push_back(test::text(source) + " " + std::to_string(record.item));
  }
  int idle = 0;
  Lines got;
};

// An instance with a viz collector, a base connector and an audio
// interface base, made from data.
class Instance {
public:
  Instance() {
    test::registerOnce(g_otherCreatorTable);
    EXPECT_EQ(test::loadAudioElements(tree, R"(<audio:audio-env name="audio-env"/>
<audio:param-collector name="param-collector" env="^audio-env"/>
<audio:viz-collector name="viz-collector" env="^audio-env" param-collector="^param-collector"/>
<other:param-interface-base-connector-uni name="interface-base-connector"/>
<audio:interface-base name="interface-base" base-connector="^interface-base-connector" viz-collector="^viz-collector"
  param-collector="^param-collector" undo-count-max="8"/>)"),
              "");
    base = dynamic_cast<CAudioInterfaceBase*>(tree->findObject(CString("interface-base")));
    collector = dynamic_cast<CAudioVizCollector*>(tree->findObject(CString("viz-collector")));
    env = dynamic_cast<CAudioEnv*>(tree->findObject(CString("audio-env")));
    rootLocation = tree.get();
  }
  test::RootObject tree;
  CAudioInterfaceBase* base = nullptr;
  CAudioVizCollector* collector = nullptr;
  CAudioEnv* env = nullptr;
  CObject* rootLocation = nullptr;
};

// An editor: client connector, audio client and, with exchange, the
// visualisation exchange.
class Editor {
public:
  Editor(Instance& instance, bool exchange, const char* groupNames = "") : tree(new CEventRegistry()) {
    test::registerParamInterfaceFixtures();
    EXPECT_EQ(tree->setAttrPointer(CString("BaseConnectorRootPtr"), &instance.rootLocation, 1), nullptr);
    CObject* ui = tree.add("ui", nullptr, "ui:ui-event-bridge");
    CAttrMap map;
    map.findOrInsert("timer-tag")->value.setFromText("core:timer");
    map.findOrInsert("base-connector")->value.setFromText("interface-base-connector");
    map.findOrInsert("fps")->value.setFromText("40");
    EXPECT_EQ(test::takeAllLines(ui->createChild(&connector, CString("other:param-interface-client-connector-uni"),
                                                 CString("interface-client-connector"), false, nullptr, &map)),
              "");
    CAttrMap clientMap;
    clientMap.findOrInsert("client-connector")->value.setFromText("^interface-client-connector");
    clientMap.findOrInsert("group-names-param")->value.setFromText(groupNames);
    EXPECT_EQ(test::takeAllLines(ui->createChild(&client, CString("audio:interface-client"), CString("interface-client"),
                                                 false, nullptr, &clientMap)),
              "");
    if (!exchange) return;
    CAttrMap exMap;
    exMap.findOrInsert("interface-client")->value.setFromText("^interface-client");
    exMap.findOrInsert("timer-tag")->value.setFromText("core:timer");
    exMap.findOrInsert("fps")->value.setFromText("40");
    exMap.findOrInsert("inactive-timeout")->value.setFromText("1.0");
    EXPECT_EQ(test::takeAllLines(ui->createChild(&this->exchange, CString("ui:viz-exchange"), CString("viz-exchange"),
                                                 false, nullptr, &exMap)),
              "");
  }
  test::RootObject tree;
  CParamInterfaceClientConnectorUni* connector = nullptr;
  CAudioInterfaceClient* client = nullptr;
  CVizExchange* exchange = nullptr;
};

class CAudioInterfaceTest : public testing::Test {
protected:
  CAudioInterfaceTest() { test::registerEventFixtures(); }
  void tick() {
    CMainLoop::get().advance(25ms);
    CMainLoop::get().runPending();
  }
  // An update handed to the editor's connector as if it had been polled.
  static void post(Editor& editor, CByteBuffer message) { editor.connector->postBaseData(message); }
  template <class Record>
  static CByteBuffer messageOf(const Record& record) {
    CByteBuffer message;
    writeParamMessage(record, message);
    return message;
  }
  static Lines facts(CAudioInterfaceClient* c) {
    return {std::to_string(c->getIntChannelCount()) + " " + std::to_string(c->getGroupCount()) + " " +
            std::to_string(c->getInChannelCount()) + " " + std::to_string(c->getOutChannelCount()) + " " +
            std::to_string(c->getSideChainChannelCount()) + " " + std::to_string(int(c->getSampleRate()))};
  }

  test::VizDefinitions defs;
  Instance instance;
};

TEST_F(CAudioInterfaceTest, FactsWithAndWithoutProvider) {
  Editor editor(instance, false);
  ASSERT_NE(editor.client, nullptr);
  EXPECT_EQ(facts(editor.client), Lines{"2 2 2 2 0 44100"}); // before any update
  tick();
  EXPECT_EQ(facts(editor.client), Lines{"1 1 1 1 0 44100"}); // no provider
  Provider provider;
  instance.base->setDataProvider(&provider);
  Editor second(instance, false);
  tick();
  EXPECT_EQ(facts(second.client), Lines{"6 3 8 6 2 48000"});
  // A rate change goes to every client with the next serial.
  provider.rate = 96000.0;
  instance.base->sendUpdateSampleRate(CAudioInterfaceBase::kAll);
  tick();
  EXPECT_EQ(editor.client->getSampleRate(), 96000.0);
  EXPECT_EQ(second.client->getSampleRate(), 96000.0);
  // Gestures and label imports reach the provider.
  instance.base->beginParamEdit(nullptr, 1, 2);
  instance.base->endParamEdit(nullptr, 1, 2);
  EXPECT_EQ(editor.client->runEvent(CString("import-channel-labels")), nullptr);
  EXPECT_EQ(provider.calls, (Lines{"begin 1 2", "end 1 2", "import"}));
  instance.base->setDataProvider(nullptr);
}

TEST_F(CAudioInterfaceTest, SampleRateSerialsOlderThanTheLastAreDropped) {
  Editor editor(instance, false);
  tick();
  struct Step {
    int32_t serial;
    double rate;
    double after;
  } steps[] = {{5, 1000.0, 1000.0}, {3, 2000.0, 1000.0}, {5, 3000.0, 3000.0}};
  for (const Step& s : steps) {
    CParamUpdateSampleRate update;
    update.id = s.serial;
    update.rate = s.rate;
    post(editor, messageOf(update));
    tick();
    EXPECT_EQ(editor.client->getSampleRate(), s.after) << s.serial;
  }
}

TEST_F(CAudioInterfaceTest, MalformedFactUpdatesChangeNothing) {
  Editor editor(instance, false);
  tick();
  CByteBuffer cut = messageOf(CParamUpdateIOChannelCounts{7, 7, 7});
  cut.setSize(int32_t(cut.getSize()) - 2);
  post(editor, std::move(cut));
  tick();
  EXPECT_EQ(facts(editor.client), Lines{"1 1 1 1 0 44100"});
  // viz-data without a processor is no error and reads nothing.
  CParamMessageWriter writer(kVizData);
  writer.u32(12345);
  CByteBuffer viz;
  writer.take(viz);
  editor.client->getUpdateReader() = CMemoryReader(viz.getData(), int32_t(viz.getSize()));
  EXPECT_EQ(editor.client->runEvent(CString("viz-data")), nullptr);
}

TEST_F(CAudioInterfaceTest, GroupNamesWithoutAParameterAreNumbers) {
  Editor editor(instance, false, "");
  tick();
  EXPECT_EQ(test::text(editor.client->getGroupName(2)), "3");
  EXPECT_EQ(editor.client->getParamListenerCount(), 0);
}

TEST_F(CAudioInterfaceTest, SubscriptionsReachTheCollector) {
  Editor editor(instance, false);
  tick();
  CAudioInterfaceClient* c = editor.client;
  const int32_t own = c->addVizListener(0xFFFFFFFF, CString("meter"));
  EXPECT_EQ(own, 1);
  // A repeated id changes nothing; an unknown unlisten neither.
  CParamRequestListenViz again;
  again.slot = -1;
  again.source = "meter";
  again.listenerId = own;
  CByteBuffer repeated = messageOf(again);
  EXPECT_TRUE(editor.connector->send(repeated));
  EXPECT_EQ(instance.base->getVizSubscriptionCount(), 1);
  CByteBuffer unknown = messageOf(CParamRequestUnlistenViz{999});
  EXPECT_TRUE(editor.connector->send(unknown));
  EXPECT_EQ(instance.base->getVizSubscriptionCount(), 1);
  // A slot index outside the table subscribes nothing.
  c->addVizListener(48, CString("meter"));
  EXPECT_EQ(instance.base->getVizSubscriptionCount(), 1);
  instance.collector->processBlock();
  CAudioVizSource* source = instance.collector->findOrAddSource(CString("meter"));
  EXPECT_EQ(source->listenCount, 1u);
  c->removeVizListener(own);
  instance.collector->processBlock();
  EXPECT_EQ(source->listenCount, 0u);
  EXPECT_EQ(instance.base->getVizSubscriptionCount(), 0);
}

TEST_F(CAudioInterfaceTest, RecordsTravelToTheReceiver) {
  Editor editor(instance, true);
  ASSERT_NE(editor.exchange, nullptr);
  tick();
  Receiver receiver;
  editor.exchange->addReceiver(&receiver, CString("meter"), 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  instance.collector->processBlock();
  {
    CUnfairLockGuard lock(instance.env->getLock());
    instance.env->setClockLocked(3.0);
    instance.env->setPieceEndTimeLocked(3.0);
  }
  CAudioVizSource* source = instance.collector->findOrAddSource(CString("meter"));
  auto* m = new CAudioVizDataMeter();
  m->item = 4;
  m->time = 2.5;
  instance.collector->postVizData(source, m);
  tick(); // the exchange asks, the answer is queued
  tick(); // and run
  EXPECT_EQ(receiver.got, Lines{"meter 4"});
  {
    CUnfairLockGuard lock(instance.env->getLock());
    EXPECT_EQ(instance.env->getPendingVizRateLocked(), 40.0);
  }
  // Releasing the editor withdraws the subscription.
  editor.tree->release();
  editor.tree.forget();
  instance.collector->processBlock();
  EXPECT_EQ(source->listenCount, 0u);
}

TEST_F(CAudioInterfaceTest, ExportSlotNamesGoToEveryClient) {
  Editor editor(instance, true);
  Editor second(instance, false);
  tick(); // the answers to the editors' start-up requests
  auto* connector = dynamic_cast<CParamInterfaceBaseConnectorUni*>(instance.tree->findObject(CString("interface-base-connector")));
  ASSERT_NE(connector, nullptr);
  // The collector's notification (key 0) makes the base send the table to
  // every client: an empty one, for a collector without export slots.
  CUpdate update;
  update.key = 0;
  instance.collector->notify(&update);
  for (int32_t clientId : {editor.client->getClientId(), second.client->getClientId()}) {
    // The last queued message (an exchange's poll may have queued "viz-data" first).
    CByteBuffer message, next;
    ASSERT_TRUE(connector->popMessage(clientId, message));
    while (connector->popMessage(clientId, next)) message = std::move(next);
    CMemoryReader in(message.getData(), int32_t(message.getSize()));
    CString name;
    EXPECT_EQ(CParamInterfaceMessage::readName(in, name), nullptr);
    EXPECT_EQ(test::text(name), "export-slot-names");
    uint8_t count[4] = {9, 9, 9, 9};
    EXPECT_EQ(in.read(count, 4), nullptr);
    EXPECT_EQ(count[0] + count[1] + count[2] + count[3], 0);
  }
}

} // namespace
} // namespace zel
