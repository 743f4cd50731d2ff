#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "Platform/CLockFreeLifo.h"

namespace zel {
namespace {

struct Node {
  void* link; // first 8 bytes: the queue's link word
  std::atomic<int> holders{0};
  int value = 0;
};

TEST(CLockFreeLifo, LastInFirstOut) {
  CLockFreeLifo queue;
  EXPECT_EQ(queue.pop(), nullptr);
  Node nodes[3];
  for (Node& n : nodes) queue.push(&n);
  EXPECT_EQ(queue.pop(), &nodes[2]);
  queue.push(&nodes[2]);
  EXPECT_EQ(queue.pop(), &nodes[2]);
  EXPECT_EQ(queue.pop(), &nodes[1]);
  EXPECT_EQ(queue.pop(), &nodes[0]);
  EXPECT_EQ(queue.pop(), nullptr);

  queue.push(&nodes[0]);
  queue.reset();
  EXPECT_EQ(queue.pop(), nullptr);
}

// Threads pop a few nodes and push them back in another order, the pattern
// that breaks an untagged stack: a stale link installed by an ABA swap shows
// up as a node held twice or a node lost.
TEST(CLockFreeLifoThreads, NoNodeLostOrSharedUnderContention) {
  constexpr int kNodes = 64;
  constexpr int kThreads = 8;
  constexpr int kRounds = 50000;
  std::vector<Node> nodes(kNodes);
  CLockFreeLifo queue;
  for (Node& n : nodes) queue.push(&n);

  std::atomic<int> sharedNodes{0};
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(t);
      Node* held[3];
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        const int want = 1 + int(rng() % 3);
        int got = 0;
        while (got < want) {
          auto* n = static_cast<Node*>(queue.pop());
          if (!n) break;
          if (n->holders.fetch_add(1) != 0) ++sharedNodes;
          held[got++] = n;
        }
        // Back in pop order, so the first node popped goes back under the others.
        for (int k = 0; k < got; ++k) {
          held[k]->holders.fetch_sub(1);
          queue.push(held[k]);
        }
      }
    });
  }
  for (auto& th : threads) th.join();

  EXPECT_EQ(sharedNodes.load(), 0);
  // A broken queue may have linked itself into a cycle: stop at a repeat.
  std::set<void*> left;
  while (void* n = queue.pop()) {
    if (!left.insert(n).second) {
      ADD_FAILURE() << "node linked twice";
      break;
    }
  }
  EXPECT_EQ(left.size(), size_t(kNodes));
}

} // namespace
} // namespace zel
