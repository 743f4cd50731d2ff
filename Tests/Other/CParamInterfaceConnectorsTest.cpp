// The in-process connector pair: queues and ids at the base connector,
// requests run at once, updates run on the client connector's timer.

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Core/CTimerQueued.h"
#include "Other/CParamInterfaceIdCounter.h"
#include "Other/CParamInterfaceMessage.h"
#include "Other/CParamMessageWriter.h"
#include "Other/ParamInterfaceUpdates.h"
#include "Support/ConsoleCapture.h"
#include "Support/ManualMainLoop.h"
#include "Support/ParamInterfaceFixtures.h"

namespace zel {
namespace {

using namespace std::chrono_literals;
using test::bytesOf;
using test::ProbeLog;
using test::takeMessage;
using test::textMessage;
using test::wordMessage;

constexpr int32_t kAll = CParamInterfaceMessage::kAllClients;

// A message too long to sit inside its buffer object.
CByteBuffer longMessage() { return textMessage("note", std::string(100, 'x').c_str()); }

// Plays the clients by hand: it registers ids with no client connector behind them and pops their
// queues itself, so no timer empties a queue between a send and a check.
class CParamInterfaceBaseConnectorUniTest : public testing::Test {
protected:
  // The members are built before this body runs, so anything their creation logged is thrown away
  // and each test starts with an empty log.
  CParamInterfaceBaseConnectorUniTest() { ProbeLog::take(); }

  int32_t registerFake() {
    // No valid id is negative, so a registration that left the id unset would be noticed by the
    // tests that compare ids.
    int32_t id = -99;
    EXPECT_EQ(takeMessage(connector->registerClient(nullptr, id)), "");
    return id;
  }
  // The waiting messages of a client, popped.
  std::vector<std::string> popAll(int32_t clientId) {
    std::vector<std::string> all;
    CByteBuffer message;
    while (connector->popMessage(clientId, message)) all.push_back(bytesOf(message));
    return all;
  }

  test::ManualMainLoop clock;
  test::InstanceRoot instance;
  // Declared after the instance because its initializer reads from it. Some tests point it at
  // another instance, and registerFake and popAll then follow.
  CParamInterfaceBaseConnectorUni* connector = instance.connector;
};

TEST_F(CParamInterfaceBaseConnectorUniTest, BroadcastCopiesForAllButTheLastClient) {
  for (int i = 0; i < 3; ++i) registerFake();
  // The text has to be long: its bytes then live in a block of their own, and comparing block
  // addresses tells a moved buffer from a copied one.
  CByteBuffer message = longMessage();
  const std::string bytes = bytesOf(message);
  // Taken before the send, which may leave the message empty.
  const uint8_t* block = message.getData();
  connector->send(kAll, message);
  EXPECT_EQ(message.getSize(), 0u); // the last client took the sender's buffer
  std::vector<const uint8_t*> blocks;
  for (int32_t id = 0; id < 3; ++id) {
    CByteBuffer got;
    ASSERT_TRUE(connector->popMessage(id, got)) << id;
    EXPECT_EQ(bytesOf(got), bytes) << id;
    blocks.push_back(got.getData());
    // A second pop finds nothing, so the broadcast put exactly one message in each queue.
    EXPECT_FALSE(connector->popMessage(id, got)) << id;
  }
  // Clients 0 and 1 hold copies in blocks of their own. That the last one gets the original block
  // is checked by the single-client broadcast in DeliveryEdges.
  EXPECT_NE(blocks[0], block);
  EXPECT_NE(blocks[1], block);
}

// A message that nobody receives stays with the sender, while one that is delivered is taken from
// it. Every case has at most one receiver, so no copy is ever needed.
TEST_F(CParamInterfaceBaseConnectorUniTest, DeliveryEdges) {
  struct Case {
    const char* what;
    int registered;
    int32_t to;
    bool empty;
    std::vector<int> receivers;
    bool senderKeeps;
  } const cases[] = {
      {"unregistered id", 2, 5, false, {}, true},
      {"broadcast to nobody", 0, kAll, false, {}, true},
      {"empty message", 1, 0, true, {}, true},
      {"empty broadcast", 2, kAll, true, {}, true},
      {"one client of a broadcast takes the buffer", 1, kAll, false, {0}, false},
      {"addressed", 3, 1, false, {1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh instance per case starts its ids at 0 again, which lets the table name receivers by
    // plain index.
    test::InstanceRoot fresh;
    connector = fresh.connector;
    for (int i = 0; i < c.registered; ++i) registerFake();
    CByteBuffer message = c.empty ? CByteBuffer() : longMessage();
    const std::string bytes = bytesOf(message);
    const uint8_t* block = message.getData();
    connector->send(c.to, message);
    // An empty message has size 0 before and after the send, so it counts as kept by definition.
    EXPECT_EQ(message.getSize() != 0 || c.empty, c.senderKeeps);
    for (int32_t id = 0; id < c.registered; ++id) {
      const bool receives = std::find(c.receivers.begin(), c.receivers.end(), id) != c.receivers.end();
      CByteBuffer got;
      // Every registered client is popped, not just the receivers, so a message that went to the
      // wrong queue fails here.
      ASSERT_EQ(connector->popMessage(id, got), receives) << id;
      if (receives) {
        EXPECT_EQ(bytesOf(got), bytes);
        EXPECT_EQ(got.getData(), block); // moved, never copied
      }
    }
  }
}

// A client that does not poll: a value update drops the waiting ones of its
// listener whose effect it holds; anything else keeps them, and what stays
// keeps its order.
TEST_F(CParamInterfaceBaseConnectorUniTest, AValueUpdateDropsTheOnesItSupersedes) {
  // For 'p' all fields count. For 'i' and 'n' only the listener is used, and the zeros make an
  // empty value block that is never written.
  struct Msg {
    char kind; // 'p' update-param, 'i' update-param-info, 'n' another update
    int32_t listener;
    int32_t group, first, count;
    // Goes into the block's mode. An update with 0 drops a waiting one with 0 but not one with 1,
    // while an update with 1 drops a waiting one with 0.
    uint8_t replace;
    int32_t elementSize;
  };
  struct Case {
    const char* what;
    std::vector<Msg> sent;
    // In the last case the third update covers elements 0 to 1. It drops the second, which holds
    // only element 1, but keeps the first, which covers 0 to 3, so 0 and 2 remain.
    std::vector<int> kept; // indexes into sent, in pop order
  } const cases[] = {
      {"the same range", {{'p', 1, 0, 0, 1, 0, 1}, {'p', 1, 0, 0, 1, 0, 1}}, {1}},
      {"a wider range", {{'p', 1, 0, 2, 1, 0, 1}, {'p', 1, 0, 0, 4, 0, 1}}, {1}},
      {"a narrower range", {{'p', 1, 0, 0, 4, 0, 1}, {'p', 1, 0, 1, 2, 0, 1}}, {0, 1}},
      {"another group", {{'p', 1, 0, 0, 1, 0, 1}, {'p', 1, 1, 0, 1, 0, 1}}, {0, 1}},
      {"another listener", {{'p', 1, 0, 0, 1, 0, 1}, {'p', 2, 0, 0, 1, 0, 1}}, {0, 1}},
      {"another element size", {{'p', 1, 0, 0, 1, 0, 1}, {'p', 1, 0, 0, 1, 0, 2}}, {0, 1}},
      {"a group end not undone", {{'p', 1, 0, 0, 2, 0, 1}, {'p', 1, 0, 0, 2, 1, 1}}, {1}},
      {"a group end undone", {{'p', 1, 0, 0, 2, 1, 1}, {'p', 1, 0, 0, 2, 0, 1}}, {0, 1}},
      {"others between keep their order",
       {{'p', 1, 0, 0, 1, 0, 1}, {'n', 1, 0, 0, 0, 0, 0}, {'p', 2, 0, 0, 1, 0, 1}, {'p', 1, 0, 0, 1, 0, 1}},
       {1, 2, 3}},
      {"its description between", {{'p', 1, 0, 0, 1, 0, 1}, {'i', 1, 0, 0, 0, 0, 0}, {'p', 1, 0, 0, 1, 0, 1}}, {0, 1, 2}},
      {"another listener's description between",
       {{'p', 1, 0, 0, 1, 0, 1}, {'i', 2, 0, 0, 0, 0, 0}, {'p', 1, 0, 0, 1, 0, 1}}, {1, 2}},
      {"two ranges it holds", {{'p', 1, 0, 0, 1, 0, 1}, {'p', 1, 0, 1, 1, 0, 1}, {'p', 1, 0, 0, 2, 0, 1}}, {2}},
      {"back to one it does not hold",
       {{'p', 1, 0, 0, 4, 0, 1}, {'p', 1, 0, 1, 1, 0, 1}, {'p', 1, 0, 0, 2, 0, 1}}, {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::InstanceRoot fresh;
    connector = fresh.connector;
    const int32_t client = registerFake();
    std::vector<std::string> sent;
    for (size_t n = 0; n < c.sent.size(); ++n) {
      const Msg& m = c.sent[n];
      // The listener number is combined with the client's id, so the ids in a message belong to
      // the client it is sent to.
      const int32_t listenerId = CParamInterfaceMessage::makeId(client, m.listener);
      // Values that tell the messages apart.
      const std::vector<double> values(size_t(m.count * m.elementSize), double(n));
      CAudioParamValueBlock block;
      block.group = m.group;
      block.first = m.first;
      block.count = m.count;
      block.mode = m.replace;
      block.format.elementSize = m.elementSize;
      // Kinds without values have count 0 and pass no pointer.
      block.values = values.empty() ? nullptr : values.data();
      CByteBuffer message;
      if (m.kind == 'p') {
        CParamUpdateParam update;
        update.listenerId = listenerId;
        update.block = block;
        writeParamMessage(update, message);
      } else if (m.kind == 'i') {
        CParamUpdateParamInfo update;
        update.listenerId = listenerId;
        writeParamMessage(update, message);
      } else {
        message = wordMessage("update-registry", {listenerId, 0});
      }
      // The bytes are noted before the send, since delivery takes the buffer away from the
      // message.
      sent.push_back(bytesOf(message));
      connector->send(client, message);
    }
    std::vector<std::string> expected;
    for (int n : c.kept) expected.push_back(sent[size_t(n)]);
    // Comparing the whole list checks both which messages survive and the order they come out in.
    EXPECT_EQ(popAll(client), expected);
  }
}

// An id is spent once given: after client 1 leaves, the next one gets 2, so a late message to id 1
// cannot reach a newcomer.
TEST_F(CParamInterfaceBaseConnectorUniTest, ClientIdsAreNeverGivenTwice) {
  EXPECT_EQ(registerFake(), 0);
  EXPECT_EQ(registerFake(), 1);
  CByteBuffer a = textMessage("note", "a"), b = textMessage("note", "b");
  connector->send(1, a);
  connector->send(1, b);
  EXPECT_EQ(connector->getQueuedCount(1), 2);
  // Two messages are waiting at this point and they go with the client, so the pop below finds
  // none.
  connector->unregisterClient(1);
  EXPECT_EQ(popAll(1), std::vector<std::string>{});
  EXPECT_EQ(registerFake(), 2);
  // Three were registered and one left: ids 0 and 2 remain.
  EXPECT_EQ(connector->getClientCount(), 2);
}

TEST_F(CParamInterfaceBaseConnectorUniTest, ClientIdsRunOutAfter32767) {
  std::set<int32_t> given;
  // The bound is inclusive, giving 0 to 32767, or 32768 ids. The set would end up smaller if any
  // id came twice.
  for (int32_t i = 0; i <= CParamInterfaceMessage::kMaxClientId; ++i) given.insert(registerFake());
  EXPECT_EQ(given.size(), 32768u);
  EXPECT_EQ(*given.begin(), 0);
  EXPECT_EQ(*given.rbegin(), 32767);
  int32_t id = -99;
  EXPECT_EQ(takeMessage(connector->registerClient(nullptr, id)), "No client id is left: 32768 clients have registered.");
  // A refused registration leaves the caller's variable as it was.
  EXPECT_EQ(id, -99);
  EXPECT_EQ(connector->getClientCount(), 32768);
}

TEST(CParamInterfaceIdCounter, IdsStayInTheirClientsRange) {
  struct Case {
    // A range starts at client * 65536 + 1 and holds 65535 ids: for client 1 that is 65537 to
    // 131071. Client 0 starts at 1, so 0 is not given as an id.
    int32_t client, first, last;
  } const cases[] = {{0, 1, 65535}, {1, 65537, 131071}, {32767, 0x7FFF0001, 0x7FFFFFFF}};
  for (const Case& c : cases) {
    // A new counter for each client, as the loop below uses one up completely.
    CParamInterfaceIdCounter counter;
    std::set<int32_t> ids;
    int32_t id = 0;
    for (int32_t n = 0; n < CParamInterfaceMessage::kMaxIdsPerKind; ++n) {
      ASSERT_TRUE(counter.next(c.client, id));
      ASSERT_EQ(CParamInterfaceMessage::clientOf(id), c.client);
      ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 65535u);
    EXPECT_EQ(*ids.begin(), c.first);
    EXPECT_EQ(*ids.rbegin(), c.last);
    id = -5;
    // When the range is used up, next refuses instead of running on into the next client's ids,
    // and leaves id untouched.
    EXPECT_FALSE(counter.next(c.client, id));
    EXPECT_EQ(id, -5);
  }
  CParamInterfaceIdCounter unregistered;
  int32_t id = -5;
  // These are the values just outside the valid client ids 0 to 32767. -1 stands for a connector
  // that has not registered.
  EXPECT_FALSE(unregistered.next(-1, id));
  EXPECT_FALSE(unregistered.next(32768, id));
  EXPECT_EQ(id, -5);
}

TEST_F(CParamInterfaceBaseConnectorUniTest, RequestsRunOnTheBase) {
  struct Case {
    const char* what;
    // A function rather than a stored buffer, so each case builds its message when it runs.
    CByteBuffer (*message)();
    // Only the first line of the error. A "ping" without fields is 8 bytes long, so reading its
    // 4-byte number fails at position 8; a 2-byte message already fails at position 0, before any
    // name is known.
    const char* error;
    std::vector<std::string> log;
  } const cases[] = {
      {"fields read by the handler", [] { return wordMessage("ping", {7}); }, "", {"ping 7"}},
      {"bytes after the fields ignored", [] { return wordMessage("ping", {8, 9}); }, "", {"ping 8"}},
      {"unknown event", [] { return wordMessage("nope"); }, "Unknown event 'nope'.", {}},
      {"cut short", [] { return wordMessage("ping"); }, "Premature end of memory resource while reading (pos 8, count 4, size 8).", {}},
      {"name cut short", [] { return CByteBuffer(2); }, "Premature end of memory resource while reading (pos 0, count 4, size 2).", {}},
      {"handler error", [] { return wordMessage("fail"); }, "Refused.", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CByteBuffer message = c.message();
    CMemoryReader reader(message.getData(), int32_t(message.getSize()));
    CError* e = connector->processClientData(reader);
    const std::string lines = test::takeAllLines(e);
    // The lines after the first tell where the error passed through, and they are checked
    // separately below.
    EXPECT_EQ(lines.substr(0, lines.find('\n')), c.error);
    if (*c.error) {
      EXPECT_NE(lines.find(" // plugin.interface-base-connector\n"), std::string::npos) << lines;
    }
    // For the failing cases the expected log is empty: no handler got as far as logging.
    EXPECT_EQ(ProbeLog::take(), c.log);
  }
  // With no base object even a valid request is refused, and the log stays empty.
  connector->setBaseObject(nullptr);
  CByteBuffer ping = wordMessage("ping", {1});
  CMemoryReader reader(ping.getData(), int32_t(ping.getSize()));
  EXPECT_EQ(takeMessage(connector->processClientData(reader)), "No base object defined.");
  EXPECT_EQ(ProbeLog::take(), std::vector<std::string>{});
}

// One editor beside the instance, polling at 40 frames per second.
class CParamInterfaceClientConnectorUniTest : public testing::Test {
protected:
  // Runs after the editor is built, so lines logged during its creation do not reach the tests.
  CParamInterfaceClientConnectorUniTest() { ProbeLog::take(); }

  // 25 ms is one period at 40 frames per second, so each call brings the polling timer due once.
  void tick() {
    clock.advance(25ms);
    clock.runPending();
  }

  test::ManualMainLoop clock;
  test::InstanceRoot instance;
  // Built after the instance, whose address it needs to find the base connector, and destroyed
  // before it.
  test::EditorRoot editor{&instance};
  CParamInterfaceClientConnectorUni* connector = editor.connector;
};

// The fixture's editor registers while it is being created, so it already has id 0 and a second
// editor gets 1.
TEST_F(CParamInterfaceClientConnectorUniTest, FindsTheBaseConnectorAndRegisters) {
  ASSERT_EQ(editor.createError, "");
  EXPECT_EQ(connector->getBaseConnector(), instance.connector);
  EXPECT_EQ(connector->getClientId(), 0);
  test::EditorRoot second(&instance);
  EXPECT_EQ(second.connector->getClientId(), 1);
  EXPECT_EQ(instance.connector->getClientCount(), 2);
}

// A failed lookup is reported at creation, but the connector object still exists and must stay
// harmless to call: send returns false and polling returns no error.
TEST_F(CParamInterfaceClientConnectorUniTest, LookupFailuresLeaveAConnectorThatDoesNothing) {
  struct Case {
    const char* what;
    bool rootPointer;
    const char* path;
    const char* error;
  } const cases[] = {
      {"missing", true, "plugin.nothing", "Unable to find object 'plugin.nothing' ('plugin.nothing') at ."},
      {"another class", true, "plugin.interface-base", "Incompatible type of object 'plugin.interface-base' ('plugin.interface-base') at ."},
      {"searched in its own tree without the root pointer", false, "plugin.interface-base-connector",
       "Unable to find object 'plugin.interface-base-connector' ('plugin.interface-base-connector') at ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Overrides the path under which the connector looks for its base. Without the root pointer
    // the search has only the editor's own tree, where even the right path finds nothing.
    test::EditorRoot failed(c.rootPointer ? &instance : nullptr, {{"base-connector", c.path}});
    EXPECT_EQ(failed.createError.substr(0, failed.createError.find('\n')), c.error);
    ASSERT_NE(failed.connector, nullptr);
    EXPECT_EQ(failed.connector->getBaseConnector(), nullptr);
    CByteBuffer ping = wordMessage("ping", {1});
    EXPECT_FALSE(failed.connector->send(ping));
    EXPECT_EQ(failed.connector->pollBaseData(), nullptr);
  }
  EXPECT_EQ(ProbeLog::take(), std::vector<std::string>{});
  // Only the fixture's own editor is counted, so none of the failed connectors registered.
  EXPECT_EQ(instance.connector->getClientCount(), 1);
}

TEST_F(CParamInterfaceClientConnectorUniTest, RequestsRunBeforeSendReturns) {
  test::ConsoleCapture console;
  CByteBuffer ping = wordMessage("ping", {3});
  EXPECT_TRUE(connector->send(ping));
  // The log is read without advancing the clock, which shows that the handler ran inside send.
  EXPECT_EQ(ProbeLog::take(), std::vector<std::string>{"ping 3"});
  // An answer is queued before the request returns.
  CParamMessageWriter writer("answer");
  // The request carries the client's own id, followed by the text to send back to it.
  writer.i32(connector->getClientId());
  writer.string(CString("hello"));
  CByteBuffer answer;
  writer.take(answer);
  EXPECT_TRUE(connector->send(answer));
  // The answer waits in the queue of client 0 until a tick, even though the request itself has
  // already run.
  EXPECT_EQ(instance.connector->getQueuedCount(0), 1);
  // Failures come back as false only, printed nowhere.
  CByteBuffer nope = wordMessage("nope"), fail = wordMessage("fail");
  EXPECT_FALSE(connector->send(nope));
  EXPECT_FALSE(connector->send(fail));
  instance.connector->setBaseObject(nullptr);
  // The same ping succeeded at the top of the test, so the missing base object is what makes it
  // fail now.
  EXPECT_FALSE(connector->send(ping));
  EXPECT_EQ(console.lines(), std::vector<std::string>{});
}

TEST_F(CParamInterfaceClientConnectorUniTest, UpdatesRunOnTheTickInArrivalOrder) {
  for (const char* text : {"one", "two", "three"}) {
    CByteBuffer note = textMessage("note", text);
    instance.connector->send(0, note);
  }
  // One millisecond short of the 25 ms period, so nothing may run yet.
  clock.advance(24ms);
  clock.runPending();
  EXPECT_EQ(ProbeLog::take(), std::vector<std::string>{});
  clock.advance(1ms);
  clock.runPending();
  // One tick empties the whole queue rather than taking one message per period.
  EXPECT_EQ(ProbeLog::take(), (std::vector<std::string>{"client:one", "client:two", "client:three"}));
  EXPECT_EQ(instance.connector->getQueuedCount(0), 0);
}

TEST_F(CParamInterfaceClientConnectorUniTest, BroadcastReachesEveryEditor) {
  test::EditorRoot second(&instance);
  // The label goes in front of each logged line and tells the two editors apart.
  second.client->label = "second";
  CByteBuffer note = textMessage("note", "all");
  instance.connector->send(kAll, note);
  tick();
  // Both timers come due in the same tick, and the editor created first logs first.
  EXPECT_EQ(ProbeLog::take(), (std::vector<std::string>{"client:all", "second:all"}));
}

TEST_F(CParamInterfaceClientConnectorUniTest, AFailingUpdateIsPrintedAndTheNextRuns) {
  test::ConsoleCapture console;
  // "cut" has the name of a known update but no text after it, so its handler is found and then
  // fails while reading.
  CByteBuffer bogus = wordMessage("bogus"), cut = wordMessage("note"), note = textMessage("note", "after");
  instance.connector->send(0, bogus);
  instance.connector->send(0, cut);
  instance.connector->send(0, note);
  tick();
  // The two failures did not stop the loop: the third message ran within the same tick.
  EXPECT_EQ(ProbeLog::take(), std::vector<std::string>{"client:after"});
  const auto lines = console.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Unknown event 'bogus'."), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Premature end of memory resource while reading (pos 8, count 4, size 8)."),
            lines.end());
}

TEST_F(CParamInterfaceClientConnectorUniTest, WithoutAClientUpdatesAreDropped) {
  test::ConsoleCapture console;
  connector->detachClient();
  CByteBuffer lost = textMessage("note", "lost");
  // The connector is still registered, so the base queues this message, and the tick then takes it
  // out with nobody to run it.
  instance.connector->send(0, lost);
  tick();
  const auto lines = console.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "No client object defined."), lines.end());
  EXPECT_EQ(connector->attachClient(editor.client), 0);
  CByteBuffer kept = textMessage("note", "kept");
  instance.connector->send(0, kept);
  tick();
  // Only the second text appears: what was polled while no client was attached is gone, not held
  // for a later one.
  EXPECT_EQ(ProbeLog::take(), std::vector<std::string>{"client:kept"});
}

TEST_F(CParamInterfaceClientConnectorUniTest, SettingTheRateAgainKeepsOneTimer) {
  auto* timer = dynamic_cast<CTimerQueued*>(connector->getTimer());
  ASSERT_NE(timer, nullptr);
  EXPECT_DOUBLE_EQ(timer->getInterval(), 0.025);
  ASSERT_EQ(test::takeAllLines(connector->setAttribute(CString("fps"), CString("10"), 1)), "");
  // The new rate goes into the existing timer. A second one beside it would keep polling at the
  // old rate, which the child count below also rules out.
  EXPECT_EQ(connector->getTimer(), timer);
  // The interval is 1 / fps: 1 / 40 is 0.025 s and 1 / 10 is 0.1 s.
  EXPECT_DOUBLE_EQ(timer->getInterval(), 0.1);
  EXPECT_EQ(connector->getChildren().count, 1);
  CByteBuffer note = textMessage("note", "slow");
  instance.connector->send(0, note);
  // 25 ms would have been enough at the old rate but is not at the new one. The 75 ms added below
  // complete the 100 ms.
  tick();
  EXPECT_EQ(ProbeLog::take(), std::vector<std::string>{});
  clock.advance(75ms);
  clock.runPending();
  EXPECT_EQ(ProbeLog::take(), std::vector<std::string>{"client:slow"});
}

TEST_F(CParamInterfaceClientConnectorUniTest, LeavingTheTreeUnregistersAndDropsWaitingUpdates) {
  CByteBuffer a = textMessage("note", "a");
  instance.connector->send(0, a);
  // Releasing the connector unregisters it at the base, which also discards the update still
  // waiting for it.
  connector->release();
  EXPECT_EQ(instance.connector->getClientCount(), 0);
  CByteBuffer got;
  EXPECT_FALSE(instance.connector->popMessage(0, got));
  CByteBuffer b = textMessage("note", "b");
  // Id 0 is no longer registered, so the message stays with the sender at its full size.
  instance.connector->send(0, b);
  EXPECT_EQ(b.getSize(), textMessage("note", "b").getSize()); // nobody took it
  // A full period passes without a log line, so neither the discarded update nor the undelivered
  // one runs after the release.
  tick();
  EXPECT_EQ(ProbeLog::take(), std::vector<std::string>{});
}

} // namespace
} // namespace zel
