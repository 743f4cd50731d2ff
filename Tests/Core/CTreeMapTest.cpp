#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Core/CCheckedObject.h"
#include "Core/CString.h"
#include "Core/COwned.h"
#include "Core/CTreeMap.h"

namespace zel {
namespace {

using CLinks = CTreeMapBase::CLinks;

// Checks every red-black and link invariant; returns the first fault found.
template <class K, class V>
std::string checkTree(const CTreeMap<K, V>& m) {
  using Node = typename CTreeMap<K, V>::CNode;
  std::string fault;
  uint32_t nodes = 0;
  const Node* prev = nullptr;
  // Returns the black height of the subtree, or -1 after a fault.
  auto walk = [&](auto& self, const CLinks* n, const CLinks* parent) -> int {
    if (!n) return 1;
    if (n->parent != parent) return fault = "parent link", -1;
    if (n->colour != CTreeMapBase::kRed && n->colour != CTreeMapBase::kBlack) return fault = "colour", -1;
    if (n->colour == CTreeMapBase::kRed && parent && parent->colour == CTreeMapBase::kRed)
      return fault = "red node with red child", -1;
    int left = self(self, n->left, n);
    if (left < 0) return -1;
    auto* node = static_cast<const Node*>(n);
    if (prev && compareTreeKeys(prev->key, node->key) >= 0) return fault = "key order", -1;
    prev = node;
    ++nodes;
    int right = self(self, n->right, n);
    if (right < 0) return -1;
    if (left != right) return fault = "black heights differ", -1;
    return left + (n->colour == CTreeMapBase::kBlack);
  };
  if (m.root && m.root->colour != CTreeMapBase::kBlack) return "red root";
  if (walk(walk, m.root, nullptr) < 0) return fault;
  if (nodes != m.count) return "count";
  return "";
}

int height(const CLinks* n) { return n ? 1 + std::max(height(n->left), height(n->right)) : 0; }

template <class K, class V>
std::vector<K> keysInOrder(const CTreeMap<K, V>& m) {
  std::vector<K> keys;
  for (auto* n = m.first(); n; n = m.next(n)) keys.push_back(n->key);
  return keys;
}

TEST(CTreeMap, CheckerSeesBrokenTrees) {
  CTreeMap<int32_t, int32_t> m;
  for (int32_t k = 1; k <= 7; ++k) m.findOrInsert(k);
  ASSERT_EQ(checkTree(m), "");
  m.root->colour ^= 1;
  EXPECT_EQ(checkTree(m), "red root");
  m.root->colour ^= 1;
  m.root->left->colour ^= 1;
  EXPECT_NE(checkTree(m), "");
  m.root->left->colour ^= 1;
  std::swap(m.first()->key, m.last()->key);
  EXPECT_EQ(checkTree(m), "key order");
  std::swap(m.first()->key, m.last()->key);
  auto* leaf = m.first();
  CLinks* parent = leaf->parent;
  leaf->parent = leaf;
  EXPECT_EQ(checkTree(m), "parent link");
  leaf->parent = parent;
}

TEST(CTreeMap, AscendingInsertsStayBalanced) {
  CTreeMap<int32_t, int32_t> m;
  for (int32_t k = 1; k <= 1000; ++k) m.findOrInsert(k)->value = k * 2;
  ASSERT_EQ(checkTree(m), "");
  EXPECT_EQ(m.count, 1000u);
  EXPECT_LE(height(m.root), int(2 * std::log2(1001.0)));
  for (int32_t k : {1, 500, 1000}) {
    auto* n = m.find(k);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(m.findOrInsert(k), n);
    EXPECT_EQ(n->value, k * 2);
  }
  EXPECT_EQ(m.count, 1000u);
  EXPECT_EQ(m.find(0), nullptr);
}

TEST(CTreeMap, RandomInsertsAndErasesMatchReference) {
  std::mt19937 rng(12345);
  CTreeMap<int32_t, int32_t> m;
  std::map<int32_t, int32_t> ref;
  for (int step = 0; step < 6000; ++step) {
    int32_t k = int32_t(rng() % 700) - 350;
    if (rng() % 3) {
      m.findOrInsert(k)->value = step;
      ref[k] = step;
    } else if (auto* n = m.find(k)) {
      m.erase(n);
      ref.erase(k);
    }
    if (step % 97 == 0) {
      ASSERT_EQ(checkTree(m), "") << "step " << step;
    }
  }
  ASSERT_EQ(checkTree(m), "");
  std::vector<std::pair<int32_t, int32_t>> got, want(ref.begin(), ref.end());
  for (auto* n = m.first(); n; n = m.next(n)) got.emplace_back(n->key, n->value);
  EXPECT_EQ(got, want);
  std::vector<int32_t> backwards;
  for (auto* n = m.last(); n; n = m.prev(n)) backwards.push_back(n->key);
  std::reverse(backwards.begin(), backwards.end());
  EXPECT_EQ(backwards, keysInOrder(m));
  // Drain in order, the worst case for the removal repair.
  while (m.root) {
    m.erase(m.first());
    ASSERT_EQ(checkTree(m), "");
  }
  EXPECT_EQ(m.count, 0u);
}

TEST(CTreeMap, NodesKeepTheirAddressesWhileOthersComeAndGo) {
  std::mt19937 rng(7);
  std::vector<int32_t> keys(300);
  for (int32_t i = 0; i < 300; ++i) keys[i] = i * 3;
  std::shuffle(keys.begin(), keys.end(), rng);
  CTreeMap<int32_t, int64_t> m;
  std::map<int32_t, CTreeMap<int32_t, int64_t>::CNode*> where;
  for (int32_t k : keys) {
    auto* n = m.findOrInsert(k);
    n->value = int64_t(k) << 20;
    where[k] = n;
  }
  int twoChildErases = 0;
  for (int round = 0; round < 200; ++round) {
    auto it = std::next(where.begin(), rng() % where.size());
    auto* n = it->second;
    twoChildErases += n->left && n->right;
    m.erase(n);
    where.erase(it);
    m.findOrInsert(int32_t(rng() % 900) * 3 + 1); // keys of their own, never tracked
    ASSERT_EQ(checkTree(m), "");
  }
  EXPECT_GT(twoChildErases, 20);
  for (auto& [k, n] : where) {
    ASSERT_EQ(m.find(k), n);
    EXPECT_EQ(n->key, k);
    EXPECT_EQ(n->value, int64_t(k) << 20);
  }
}

TEST(CTreeMap, KeyOrderOfEachKeyType) {
  CTreeSet<int32_t> signedSet;
  for (int32_t k : {0, -1, 5, INT32_MIN}) signedSet.insert(k);
  EXPECT_EQ(keysInOrder(signedSet), (std::vector<int32_t>{INT32_MIN, -1, 0, 5}));

  CTreeSet<uint64_t> unsignedSet;
  for (uint64_t k : {0xFFFFFFFFFFFFFFFFull, 1ull, 0ull}) unsignedSet.insert(k);
  EXPECT_EQ(keysInOrder(unsignedSet), (std::vector<uint64_t>{0, 1, 0xFFFFFFFFFFFFFFFFull}));

  CTreeMap<double, void*> doubles;
  for (double k : {2.5, -0.5, 1e-9}) doubles.findOrInsert(k);
  EXPECT_EQ(keysInOrder(doubles), (std::vector<double>{-0.5, 1e-9, 2.5}));
  EXPECT_EQ(doubles.find(2.5)->value, nullptr);

  int cells[3];
  CTreeSet<const void*> pointers;
  for (const void* p : {&cells[2], &cells[0], &cells[1], &cells[0]}) pointers.insert(p);
  EXPECT_EQ(keysInOrder(pointers), (std::vector<const void*>{&cells[0], &cells[1], &cells[2]}));
}

TEST(CTreeMap, SetTakesNoRoomForValues) {
  EXPECT_EQ(sizeof(CTreeSet<uint64_t>::CNode), sizeof(CLinks) + sizeof(uint64_t));
}

struct Counted : CCheckedObject {
  static inline int alive = 0;
  Counted() { ++alive; }
  virtual ~Counted() { --alive; }
};
struct CountedMore : Counted {
  static inline int destroyed = 0;
  CTreeSet<int32_t> inner; // reached only through the virtual destructor
  ~CountedMore() override { ++destroyed; }
};

TEST(CTreeMap, OwnedAndNestedValuesAreDestroyedWithTheirNodes) {
  {
    CTreeMap<int32_t, COwned<Counted>> owned;
    EXPECT_FALSE(owned.findOrInsert(1)->value);
    owned.findOrInsert(1)->value.reset(new Counted);
    auto* more = new CountedMore;
    more->inner.insert(4);
    owned.findOrInsert(2)->value.reset(more);
    owned.findOrInsert(3)->value.reset(new Counted);
    EXPECT_EQ(Counted::alive, 3);
    owned.erase(owned.find(3));
    EXPECT_EQ(Counted::alive, 2);
  }
  EXPECT_EQ(Counted::alive, 0);
  EXPECT_EQ(CountedMore::destroyed, 1);

  // Nested maps release their own nodes (the leak checker watches this).
  CTreeMap<int32_t, CTreeMap<int32_t, double>> nested;
  for (int32_t i = 0; i < 20; ++i)
    for (int32_t j = 0; j < 20; ++j) nested.findOrInsert(i)->value.findOrInsert(j)->value = i * j;
  nested.erase(nested.find(7));
  EXPECT_EQ(nested.find(8)->value.find(3)->value, 24.0);
}

CString wideOf(const char* text) {
  CString s(text);
  s.widen(s.getLength());
  return s;
}

TEST(CTreeMap, StringKeysOfEitherWidthFindEachOther) {
  CTreeMap<CString, CString> m;
  m.findOrInsert(CString("alpha"))->value = "narrow";
  auto* wide = m.findOrInsert(wideOf("beta"));
  wide->value = "wide";
  ASSERT_TRUE(wideOf("alpha").isWide());

  EXPECT_EQ(m.findOrInsert(wideOf("alpha")), m.find("alpha"));
  EXPECT_EQ(m.find(CString("beta")), wide);
  EXPECT_EQ(m.find("beta"), wide);
  EXPECT_EQ(m.findOrInsert("beta"), wide);
  EXPECT_EQ(m.count, 2u);
  EXPECT_EQ(m.find("bet"), nullptr);
  EXPECT_EQ(m.find("beta2"), nullptr);

  // 8-bit texts reach 32-bit keys beyond ASCII too.
  CString latin;
  latin.fromUTF8("caf\xC3\xA9");
  latin.widen(latin.getLength());
  m.findOrInsert(latin)->value = "latin";
  EXPECT_EQ(m.find("caf\xE9"), m.find(latin));
  ASSERT_EQ(checkTree(m), "");

  m.eraseByKey("nothing");
  EXPECT_EQ(m.count, 3u);
  m.eraseByKey("beta");
  m.eraseByKey("caf\xE9");
  EXPECT_EQ(m.count, 1u);
  EXPECT_TRUE(m.first()->value.equals("narrow"));
}

TEST(CTreeMap, StringKeysInCodePointOrder) {
  CTreeSet<CString> set;
  for (const char* k : {"a", "ab", "B", "\xE9", "abc", "Z"}) set.insert(k);
  set.insert(wideOf("ab"));
  std::vector<std::string> order;
  for (auto* n = set.first(); n; n = set.next(n)) order.emplace_back(n->key.getText());
  EXPECT_EQ(order, (std::vector<std::string>{"B", "Z", "a", "ab", "abc", "\xE9"}));

  std::mt19937 rng(3);
  for (int i = 0; i < 400; ++i) {
    CString key = CString::fromInt(int32_t(rng() % 300));
    if (i % 2) key.widen(key.getLength());
    if (rng() % 4)
      set.insert(key);
    else if (auto* n = set.find(key))
      set.erase(n);
  }
  ASSERT_EQ(checkTree(set), "");
}

} // namespace
} // namespace zel
