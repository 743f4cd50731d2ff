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
#include "Support/ObjectTree.h"

namespace zel {
namespace {

using CLinks = CTreeMapBase::CLinks;
using test::text;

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

// Keys in order are appended after one comparison each; any other key
// (smaller, or one already there) takes the ordinary insert.
TEST(CTreeMap, InsertsAtTheEndAppendKeysInOrder) {
  CTreeMap<int32_t, int32_t> m;
  std::map<int32_t, int32_t> ref;
  const uint64_t before = t_treeMapVisits;
  for (int32_t k = 0; k < 2000; k += 2) m.findOrInsertAtEnd(k)->value = ref[k] = k;
  EXPECT_EQ(t_treeMapVisits - before, 999u);
  ASSERT_EQ(checkTree(m), "");
  EXPECT_LE(height(m.root), int(2 * std::log2(1001.0)));
  std::mt19937 rng(7);
  for (int step = 0; step < 3000; ++step) {
    const int32_t k = int32_t(rng() % 2400);
    auto* n = m.findOrInsertAtEnd(k);
    EXPECT_EQ(n, m.find(k));
    n->value = ref[k] = step;
  }
  ASSERT_EQ(checkTree(m), "");
  std::vector<std::pair<int32_t, int32_t>> got, want(ref.begin(), ref.end());
  for (auto* n = m.first(); n; n = m.next(n)) got.emplace_back(n->key, n->value);
  EXPECT_EQ(got, want);
  EXPECT_EQ(m.count, uint32_t(ref.size()));
}

// Ascending keys, present or not, are matched in one walk of the map.
TEST(CTreeMap, OrderedFinderWalksTheMapOnce) {
  CTreeMap<int32_t, int32_t> m;
  for (int32_t k = 0; k < 300; k += 3) m.findOrInsert(k)->value = k;
  CTreeMap<int32_t, int32_t>::COrderedFinder finder(m);
  std::vector<int32_t> keys;
  for (int32_t k = -5; k < 320; k += 2) keys.push_back(k);
  std::vector<CTreeMap<int32_t, int32_t>::CNode*> found;
  const uint64_t before = t_treeMapVisits;
  for (int32_t k : keys) found.push_back(finder.find(k));
  EXPECT_LE(t_treeMapVisits - before, keys.size() + m.count);
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(found[i], m.find(keys[i])) << keys[i];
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

// Same keys and values in the same places, with the same colours, at
// different addresses.
template <class K, class V>
void expectSameTree(const CLinks* a, const CLinks* b, const CLinks* parentOfB) {
  using Node = typename CTreeMap<K, V>::CNode;
  ASSERT_EQ(a == nullptr, b == nullptr);
  if (!a) return;
  ASSERT_NE(a, b);
  EXPECT_EQ(b->parent, parentOfB);
  EXPECT_EQ(a->colour, b->colour);
  auto* x = static_cast<const Node*>(a);
  auto* y = static_cast<const Node*>(b);
  EXPECT_EQ(x->key.compare(y->key), 0);
  EXPECT_EQ(x->key.isWide(), y->key.isWide());
  EXPECT_EQ(x->value.compare(y->value), 0);
  EXPECT_EQ(x->value.isWide(), y->value.isWide());
  expectSameTree<K, V>(a->left, b->left, b);
  expectSameTree<K, V>(a->right, b->right, b);
}

TEST(CTreeMap, CloneHasTheSourcesShapeAndColoursAndIsIndependent) {
  CTreeMap<CString, CString> empty, emptyCopy;
  emptyCopy.cloneFrom(empty);
  EXPECT_EQ(emptyCopy.root, nullptr);
  EXPECT_EQ(emptyCopy.count, 0u);

  CTreeMap<CString, CString> source;
  std::mt19937 rng(11);
  for (int i = 0; i < 200; ++i) {
    CString key = CString::fromInt(int32_t(rng() % 500));
    if (i % 3 == 0) key.widen(key.getLength());
    auto* n = source.findOrInsert(key);
    n->value = CString::fromInt(i);
    if (i % 5 == 0) n->value.widen(n->value.getLength());
    if (i % 7 == 0) source.erase(n);
  }
  CTreeMap<CString, CString> copy;
  copy.findOrInsert("old content")->value = "goes";
  copy.cloneFrom(source);
  EXPECT_EQ(copy.count, source.count);
  EXPECT_EQ(checkTree(copy), "");
  expectSameTree<CString, CString>(source.root, copy.root, nullptr);

  // Changing the copy leaves the source alone.
  const CString firstKey = source.first()->key, firstValue = source.first()->value;
  copy.first()->value = "changed";
  copy.erase(copy.first());
  EXPECT_EQ(source.first()->key.compare(firstKey), 0);
  EXPECT_EQ(source.first()->value.compare(firstValue), 0);
}

TEST(CTreeMap, AttributeMapCloneCopiesValuesOffEveryPendingList) {
  CAttrMap source;
  CAttrValue& intWithText = source.findOrInsert("count")->value;
  intWithText.setFromText("12");
  ASSERT_EQ(text(intWithText.getString()), "12");
  CAttrValue& queued = source.findOrInsert("queued")->value;
  queued.setDouble(0.25);
  queued.flags |= CAttrValue::kQueued | CAttrValue::kSetterResolved;
  queued.setter = CAttrValue::noSetter();
  queued.pendingNext = &intWithText;
  CString wideKey = wideOf("wide"), wideText = wideOf("\xE2\x82\xAC text");
  source.findOrInsert(wideKey)->value.setFromText(wideText);
  int anchor = 0;
  source.findOrInsert("pointer")->value.setPointer(&anchor);
  source.findOrInsert("flag")->value.setFromText("true");
  source.findOrInsert("empty");
  for (int i = 0; i < 20; ++i) source.findOrInsert(CString::fromInt(i))->value.setInt(i);

  CAttrMap copy;
  copy.cloneFrom(source);
  ASSERT_EQ(copy.count, source.count);
  EXPECT_EQ(checkTree(copy), "");
  for (auto *a = source.first(), *b = copy.first(); a; a = source.next(a), b = copy.next(b)) {
    SCOPED_TRACE(text(a->key));
    EXPECT_EQ(a->colour, b->colour);
    EXPECT_EQ((a->parent == nullptr), (b->parent == nullptr));
    EXPECT_EQ(a->key.compare(b->key), 0);
    EXPECT_EQ(a->key.isWide(), b->key.isWide());
    EXPECT_EQ(b->value.type, a->value.type);
    // The copy is on no pending list and resolves its setter anew.
    EXPECT_EQ(b->value.flags, a->value.flags & CAttrValue::kRepresentations);
    EXPECT_EQ(b->value.textValue.compare(a->value.textValue), 0);
    EXPECT_EQ(b->value.textValue.isWide(), a->value.textValue.isWide());
  }
  const CAttrValue& count = copy.find("count")->value;
  EXPECT_EQ(count.intValue, 12);
  EXPECT_TRUE(count.flags & CAttrValue::kHasString);
  EXPECT_EQ(text(count.textValue), "12");
  // A text never cached stays empty in the copy.
  EXPECT_TRUE(copy.find("7")->value.textValue.isEmpty());
  EXPECT_EQ(copy.find("queued")->value.doubleValue, 0.25);
  EXPECT_EQ(copy.find("pointer")->value.getPointer(), &anchor);
  EXPECT_EQ(copy.find("flag")->value.boolValue, 1);
  EXPECT_TRUE(copy.find(wideKey)->value.textValue.isWide());

  copy.find("count")->value.setInt(13);
  EXPECT_EQ(source.find("count")->value.intValue, 12);
}

} // namespace
} // namespace zel
