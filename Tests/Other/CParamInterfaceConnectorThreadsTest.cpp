// The connectors across threads: updates sent from several threads while the
// main thread pops, and updates posted from other threads that run on the
// main thread.

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Core/CMemoryReader.h"
#include "Other/CParamInterfaceMessage.h"
#include "Other/CParamMessageReader.h"
#include "Support/ManualMainLoop.h"
#include "Support/ParamInterfaceFixtures.h"

namespace zel {
namespace {

using test::ProbeLog;
using test::wordMessage;

// With three clients the odd messages spread over all of them: 1 goes to client 1, 3 to client 0,
// 5 to client 2, 7 to client 1 again.
constexpr int kSenders = 3;
constexpr int kClients = 3;
constexpr int kPerSender = 2000;

// Message i of sender s goes to every client when i is even, else to client
// i % kClients; it carries (s, i).
int32_t addressOf(int i) { return i % 2 == 0 ? CParamInterfaceMessage::kAllClients : i % kClients; }

// Each sender numbers its own messages, so the popping thread can check order per sender and
// client without caring how the senders interleave.
TEST(CParamInterfaceConnectorThreads, SendersOnManyThreadsWhileTheMainThreadPops) {
  test::ManualMainLoop clock;
  test::InstanceRoot instance;
  CParamInterfaceBaseConnectorUni* connector = instance.connector;
  for (int c = 0; c < kClients; ++c) {
    int32_t id = 0;
    ASSERT_EQ(connector->registerClient(nullptr, id), nullptr);
  }
  // Holds the senders back until the expected count is ready, so that their sends overlap with
  // each other and with the popping.
  std::atomic<bool> go{false};
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kPerSender; ++i) {
        CByteBuffer message = wordMessage("seq", {s, i});
        connector->send(addressOf(i), message);
      }
    });
  }
  int expected = 0;
  // Of 2000 messages, 1000 are even and reach 3 clients, and 1000 are odd and reach one: 4000
  // deliveries per sender, 12000 for the three.
  for (int i = 0; i < kPerSender; ++i) expected += addressOf(i) == CParamInterfaceMessage::kAllClients ? kClients : 1;
  expected *= kSenders;

  go.store(true);
  // next[client][sender]: the sequence number expected next from that sender.
  std::vector<std::vector<int>> next(kClients, std::vector<int>(kSenders, 0));
  int received = 0;
  bool ordered = true;
  while (received < expected) {
    for (int32_t c = 0; c < kClients; ++c) {
      CByteBuffer message;
      while (connector->popMessage(c, message)) {
        CMemoryReader in(message.getData(), int32_t(message.getSize()));
        CString name;
        // Reading the name moves the reader on to the two fields behind it.
        ASSERT_EQ(CParamInterfaceMessage::readName(in, name), nullptr);
        CParamMessageReader reader(in);
        int32_t s = 0, i = 0;
        reader.i32(s);
        reader.i32(i);
        ASSERT_TRUE(reader.ok());
        // The messages of one sender for this client come in sending order.
        int& n = next[c][s];
        while (n < kPerSender && addressOf(n) != CParamInterfaceMessage::kAllClients && addressOf(n) != c) ++n;
        // The loop above skips numbers addressed to other clients. For client 1 after message 2, n
        // is 3, which goes to client 0, so n moves on to 4, a broadcast.
        ordered = ordered && n == i;
        n = i + 1;
        ++received;
      }
    }
    std::this_thread::yield();
  }
  for (std::thread& t : senders) t.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(received, expected);
  // The loop stops at the expected count, so a delivery made twice would show up here as a message
  // left over.
  for (int32_t c = 0; c < kClients; ++c) EXPECT_EQ(connector->getQueuedCount(c), 0);
}

TEST(CParamInterfaceConnectorThreads, UpdatesPostedOnOtherThreadsRunOnTheMainThread) {
  test::ManualMainLoop clock;
  test::InstanceRoot instance;
  test::EditorRoot editor(&instance);
  ASSERT_EQ(editor.createError, "");
  // Drops whatever building the two roots logged, because the lines are counted below.
  ProbeLog::take();
  constexpr int kPosters = 2, kPerPoster = 300;
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kPerPoster; ++i) {
        CByteBuffer note = test::textMessage("note", (std::to_string(p) + "." + std::to_string(i)).c_str());
        editor.connector->postBaseData(note);
      }
    });
  }
  std::vector<std::string> lines;
  while (lines.size() < size_t(kPosters * kPerPoster)) {
    clock.runPending();
    for (std::string& line : ProbeLog::take()) lines.push_back(line);
    std::this_thread::yield();
  }
  for (std::thread& t : posters) t.join();
  // One more run after the join, so that surplus updates are in the log before the exact count is
  // checked.
  clock.runPending();
  for (std::string& line : ProbeLog::take()) lines.push_back(line);
  ASSERT_EQ(lines.size(), size_t(kPosters * kPerPoster));
  std::map<int, int> next;
  for (const std::string& line : lines) {
    // A line looks like "client:1.17": stoi reads 1 after the colon and stops at the dot, and the
    // next line reads 17 after it.
    const int p = std::stoi(line.substr(line.find(':') + 1));
    const int i = std::stoi(line.substr(line.find('.') + 1));
    // Order is required within one poster only; lines of the two posters may mix freely.
    EXPECT_EQ(i, next[p]) << line;
    next[p] = i + 1;
  }
  const pthread_t main = pthread_self();
  for (pthread_t t : editor.client->threads) ASSERT_TRUE(pthread_equal(t, main));
}

} // namespace
} // namespace zel
