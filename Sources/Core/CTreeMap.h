#pragma once
// Ordered red-black map from pooled nodes. Keys are unique; a node keeps its
// address (and its key and value) until it is itself erased, so callers may
// hold node pointers while other keys come and go. No locks: the owner guards
// a map shared between threads.
//
// Key order: strings by CString::compare (code points, case-sensitive, any
// mix of widths), integers and floating-point numbers by value (signed or
// unsigned as the type says), pointers as unsigned addresses.
// A new node's value is value-initialised (zeroed plain data, empty strings,
// arrays and maps, null owned pointers); erasing a node runs the value's and
// the key's destructors.

#include <concepts>
#include <cstring>
#include <cstdint>
#include <new>
#include <type_traits>

#include "Core/CArray.h"
#include "Core/CAttrValue.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMapBase.h"

namespace zel {

// The value type of a key-only map (a set); takes no room in the node.
struct CNoValue {};

template <class K>
  requires std::is_arithmetic_v<K>
int compareTreeKeys(K a, K b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

template <class P>
int compareTreeKeys(P* a, P* b) {
  auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return x < y ? -1 : (y < x ? 1 : 0);
}

inline int compareTreeKeys(const CString& a, const CString& b) { return a.compare(b); }

// A string key against a zero-terminated 8-bit text, by code point.
inline int compareTreeKeys(const CString& key, const char* text) {
  if (!key.isWide()) {
    int c = std::strcmp(key.getText(), text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  const uint32_t* w = key.getWideText();
  for (;; ++w, ++text) {
    uint32_t a = *w, b = static_cast<unsigned char>(*text);
    if (a != b) return a < b ? -1 : 1;
    if (!a) return 0;
  }
}

template <class K, class V = CNoValue>
class CTreeMap : public CTreeMapBase {
public:
  struct CCopyTag {};
  struct CNode : CLinks {
    K key;
    [[no_unique_address]] V value;

    template <class Probe>
    explicit CNode(const Probe& k) : CLinks{}, key(k), value() {}
    // Key and value copied; links and colour are the caller's. (A template,
    // so that explicit instances with uncopyable values never compile it.)
    template <class Source>
    CNode(const Source& other, CCopyTag) : CLinks{}, key(other.key), value(other.value) {}
  };

  CTreeMap() = default;
  ~CTreeMap() {
    if (root) deleteNodes(asNode(root));
  }
  CTreeMap(const CTreeMap&) = delete;
  CTreeMap& operator=(const CTreeMap&) = delete;

  // The node of `key`, inserted with a default value when absent.
  CNode* findOrInsert(const K& key) { return findOrInsertProbe(key); }
  // The set form: an existing key is left alone.
  CNode* insert(const K& key)
    requires std::same_as<V, CNoValue>
  {
    return findOrInsertProbe(key);
  }

  // As findOrInsert, but a key that sorts after the last one is linked
  // beside it after one comparison: a stream written in key order is read
  // back in linear time.
  CNode* findOrInsertAtEnd(const K& key) {
    if (!root) return findOrInsertProbe(key);
    CLinks* last = rightmost(root);
    ZEL_TREE_MAP_VISIT();
    if (compareTreeKeys(asNode(last)->key, key) >= 0) return findOrInsertProbe(key);
    CNode* node = new (poolAlloc(sizeof(CNode))) CNode(key);
    node->parent = last;
    node->colour = kRed;
    last->right = node;
    ++count;
    rebalanceAfterInsert(&root, node, last);
    return node;
  }

  CNode* find(const K& key) const { return findProbe(key); }

  // Finds keys asked for in ascending order in one walk of the map: each
  // find passes only the nodes since the last, so a sorted list of n keys
  // is matched against the map in n + count steps, not n log count.
  class COrderedFinder {
  public:
    explicit COrderedFinder(const CTreeMap& map) : at(map.first()) {}
    CNode* find(const K& key) {
      int c = -1;
      while (at) {
        ZEL_TREE_MAP_VISIT();
        c = compareTreeKeys(at->key, key);
        if (c >= 0) break;
        at = next(at);
      }
      return at && c == 0 ? at : nullptr;
    }
    // Goes on from node (the first key not below the next asked for) after
    // the map changed.
    void restartAt(CNode* node) { at = node; }

  private:
    CNode* at;
  };

  // String-keyed maps also take the key as a zero-terminated 8-bit text; the
  // key string is built only when a node is created. (Member templates, so
  // that explicit instances of other key types never compile them.)
  template <std::convertible_to<const char*> Text>
    requires std::same_as<K, CString>
  CNode* findOrInsert(Text text) {
    return findOrInsertProbe(static_cast<const char*>(text));
  }
  template <std::convertible_to<const char*> Text>
    requires std::same_as<K, CString>
  CNode* find(Text text) const {
    return findProbe(static_cast<const char*>(text));
  }
  // Erases the node whose key equals the text; nothing when there is none.
  template <std::convertible_to<const char*> Text>
    requires std::same_as<K, CString>
  void eraseByKey(Text text) {
    if (CNode* node = findProbe(static_cast<const char*>(text))) erase(node);
  }

  // Unlinks and destroys one node of this map.
  void erase(CNode* node) {
    unlinkNode(&root, node);
    destroyNode(node);
    --count;
  }

  // Destroys a whole subtree, children first.
  static void deleteNodes(CNode* node) {
    if (node->left) deleteNodes(asNode(node->left));
    if (node->right) deleteNodes(asNode(node->right));
    destroyNode(node);
  }

  // Deep copy of the subtree below `source`, linked under `parent` (null for
  // a root): same keys, values, shape and colours, so nothing is rebalanced.
  // Keys and values are copy-constructed (strings keep their width). The
  // copies are templates only so that explicit instances of maps with
  // uncopyable values never compile them.
  template <class Node = CNode>
  static CNode* cloneSubtree(const Node* source, CNode* parent) {
    CNode* node = new (poolAlloc(sizeof(CNode))) CNode(*source, CCopyTag{});
    node->parent = parent;
    node->colour = source->colour;
    if (source->left) node->left = cloneSubtree(asNode(source->left), node);
    if (source->right) node->right = cloneSubtree(asNode(source->right), node);
    return node;
  }

  // Replaces the content by a deep copy of `source`.
  template <class Map = CTreeMap>
  void cloneFrom(const Map& source) {
    if (&source == this) return;
    clear();
    if (source.root) root = cloneSubtree(asNode(source.root), nullptr);
    count = source.count;
  }

  void clear() {
    if (root) deleteNodes(asNode(root));
    root = nullptr;
    count = 0;
  }

  // Iteration in key order: for (auto* n = map.first(); n; n = map.next(n)).
  CNode* first() const { return root ? asNode(leftmost(root)) : nullptr; }
  CNode* last() const { return root ? asNode(rightmost(root)) : nullptr; }
  static CNode* next(CNode* node) { return asNode(successor(node)); }
  // The first node whose key sorts after key (which need not be in the map);
  // null when there is none. A walk that calls out between steps continues
  // with this from the last key, so that nodes erased meanwhile are never
  // touched.
  CNode* firstAfter(const K& key) const {
    CNode* found = nullptr;
    for (CLinks* n = root; n;) {
      if (compareTreeKeys(asNode(n)->key, key) > 0) {
        found = asNode(n);
        n = n->left;
      } else {
        n = n->right;
      }
    }
    return found;
  }
  static CNode* prev(CNode* node) { return asNode(predecessor(node)); }
  CNode* rootNode() const { return asNode(root); }

protected:
  static CNode* asNode(CLinks* links) { return static_cast<CNode*>(links); }
  static const CNode* asNode(const CLinks* links) { return static_cast<const CNode*>(links); }

  static void destroyNode(CNode* node) {
    node->~CNode();
    poolFree(node);
  }

  template <class Probe>
  CNode* findProbe(const Probe& probe) const {
    CLinks* n = root;
    while (n) {
      ZEL_TREE_MAP_VISIT();
      int c = compareTreeKeys(asNode(n)->key, probe);
      if (c == 0) return asNode(n);
      n = c < 0 ? n->right : n->left;
    }
    return nullptr;
  }

  // Walks down from the root; a new node gets a key built from the probe.
  template <class Probe>
  CNode* findOrInsertProbe(const Probe& probe) {
    CLinks* parent = nullptr;
    int c = 0;
    for (CLinks* n = root; n; n = c < 0 ? n->right : n->left) {
      ZEL_TREE_MAP_VISIT();
      c = compareTreeKeys(asNode(n)->key, probe);
      if (c == 0) return asNode(n);
      parent = n;
    }
    CNode* node = new (poolAlloc(sizeof(CNode))) CNode(probe);
    node->parent = parent;
    ++count;
    if (!parent) {
      node->colour = kBlack;
      root = node;
      return node;
    }
    node->colour = kRed;
    if (c < 0)
      parent->right = node;
    else
      parent->left = node;
    rebalanceAfterInsert(&root, node, parent);
    return node;
  }
};

// The key-only form.
template <class K>
using CTreeSet = CTreeMap<K, CNoValue>;

// The instances in use, compiled once in CTreeMap.cpp. Maps whose value types
// live further up the framework declare their instances beside those types.
extern template class CTreeMap<CString, CString>;         // build information, bindings
extern template class CTreeMap<CString, void*>;           // creators, resources, plain pointers
extern template class CTreeMap<CString, CArray<uint8_t>>; // named data blobs
extern template class CTreeMap<CString, CStringArray>;    // pending changes by name
extern template class CTreeMap<CString, CAttrValue>;      // CAttrMap: attributes, event arguments
extern template class CTreeMap<CString, CNoValue>;        // string sets
extern template class CTreeMap<int32_t, CNoValue>;        // integer sets
extern template class CTreeMap<int32_t, int32_t>;
extern template class CTreeMap<int32_t, double>;
extern template class CTreeMap<int32_t, CTreeMap<int32_t, double>>;
extern template class CTreeMap<int32_t, CString>;         // request and id maps
extern template class CTreeMap<int32_t, CArray<int32_t>>;
extern template class CTreeMap<int64_t, CString>;         // thread and 64-bit id names
extern template class CTreeMap<uint32_t, void*>;          // registry ids (not owned)
extern template class CTreeMap<uint64_t, CTreeSet<int32_t>>; // range sets by 64-bit id
extern template class CTreeMap<double, void*>;            // layout positions
extern template class CTreeMap<const void*, CNoValue>;    // pointer sets

} // namespace zel
