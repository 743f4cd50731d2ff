#pragma once
// The untyped half of the red-black map: root, count, node links and the
// rebalancing shared by every key and value type. No locks: the owner guards
// a map shared between threads.

#include <cstdint>

namespace zel {

#ifdef ZEL_COUNT_LOOKUPS
// Test builds: the nodes this thread's look-ups and inserts have visited.
inline thread_local uint64_t t_treeMapVisits = 0;
#define ZEL_TREE_MAP_VISIT() (++::zel::t_treeMapVisits)
#else
#define ZEL_TREE_MAP_VISIT() ((void)0)
#endif

class CTreeMapBase {
public:
  enum : uint32_t { kBlack = 0, kRed = 1 };

  // Head of every node; the typed key and value follow it in the same block.
  struct CLinks {
    CLinks* left;
    CLinks* right;
    CLinks* parent; // null at the root
    uint32_t colour;
  };

  CLinks* root = nullptr;
  uint32_t count = 0;

  // Repairs the colours after the red node x was linked below p.
  static void rebalanceAfterInsert(CLinks** rootSlot, CLinks* x, CLinks* p);
  // Takes z out of the tree without freeing it, relinking (never copying)
  // nodes so that every other node keeps its address. Returns z's former parent.
  static CLinks* unlinkNode(CLinks** rootSlot, CLinks* z);

  static CLinks* leftmost(CLinks* n) { return outermost(n, kLeft); }
  static CLinks* rightmost(CLinks* n) { return outermost(n, kRight); }
  // In-order neighbours; null past either end.
  static CLinks* successor(CLinks* n) { return neighbour(n, kRight); }
  static CLinks* predecessor(CLinks* n) { return neighbour(n, kLeft); }

private:
  // Every algorithm is written once for one side; the other side is its mirror.
  enum Side { kLeft = 0, kRight = 1 };
  static Side other(Side side) { return Side(1 - side); }
  static CLinks*& child(CLinks* n, Side side) { return side == kLeft ? n->left : n->right; }

  static CLinks* outermost(CLinks* n, Side side) {
    while (child(n, side)) n = child(n, side);
    return n;
  }
  // The next node in the direction `side` of the key order.
  static CLinks* neighbour(CLinks* n, Side side) {
    if (child(n, side)) return outermost(child(n, side), other(side));
    CLinks* p = n->parent;
    while (p && n == child(p, side)) {
      n = p;
      p = p->parent;
    }
    return p;
  }

  // Repairs a missing black on the path through the black node x, which is
  // still linked (a leaf about to be removed, or an ancestor of its place).
  static void rebalanceAfterRemove(CLinks** rootSlot, CLinks* x);
  // Lowers x to the side `side`; its child on the other side takes its place.
  static void rotate(CLinks** rootSlot, CLinks* x, Side side);
  static void swapWithSuccessor(CLinks** rootSlot, CLinks* z, CLinks* y);
};

} // namespace zel
