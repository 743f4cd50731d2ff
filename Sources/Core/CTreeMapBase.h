#pragma once
// The untyped half of the red-black map: root, count, node links and the
// rebalancing shared by every key and value type. No locks: the owner guards
// a map shared between threads.

#include <cstdint>

namespace zel {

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

  static CLinks* leftmost(CLinks* n) {
    while (n->left) n = n->left;
    return n;
  }
  static CLinks* rightmost(CLinks* n) {
    while (n->right) n = n->right;
    return n;
  }
  // In-order neighbours; null past either end.
  static CLinks* successor(CLinks* n) {
    if (n->right) return leftmost(n->right);
    CLinks* p = n->parent;
    while (p && n == p->right) {
      n = p;
      p = p->parent;
    }
    return p;
  }
  static CLinks* predecessor(CLinks* n) {
    if (n->left) return rightmost(n->left);
    CLinks* p = n->parent;
    while (p && n == p->left) {
      n = p;
      p = p->parent;
    }
    return p;
  }

private:
  // Repairs a missing black on the path through the black node x, which is
  // still linked (a leaf about to be removed, or an ancestor of its place).
  static void rebalanceAfterRemove(CLinks** rootSlot, CLinks* x);
  static void rotateLeft(CLinks** rootSlot, CLinks* x);
  static void rotateRight(CLinks** rootSlot, CLinks* x);
  static void swapWithSuccessor(CLinks** rootSlot, CLinks* z, CLinks* y);
};

} // namespace zel
