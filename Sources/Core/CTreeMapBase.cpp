#include "Core/CTreeMapBase.h"

namespace zel {

namespace {
using CLinks = CTreeMapBase::CLinks;

bool isRed(const CLinks* n) { return n && n->colour == CTreeMapBase::kRed; }

// Points whatever held `from` (its parent's child link or the root) at `to`.
void replaceChild(CLinks** rootSlot, CLinks* parent, CLinks* from, CLinks* to) {
  if (!parent)
    *rootSlot = to;
  else if (parent->left == from)
    parent->left = to;
  else
    parent->right = to;
}
} // namespace

void CTreeMapBase::rotate(CLinks** rootSlot, CLinks* x, Side side) {
  Side up = other(side);
  CLinks* y = child(x, up);
  child(x, up) = child(y, side);
  if (child(y, side)) child(y, side)->parent = x;
  y->parent = x->parent;
  replaceChild(rootSlot, x->parent, x, y);
  child(y, side) = x;
  x->parent = y;
}

void CTreeMapBase::rebalanceAfterInsert(CLinks** rootSlot, CLinks* x, CLinks* p) {
  while (isRed(p)) {
    CLinks* g = p->parent; // a red node is never the root
    Side side = p == g->left ? kLeft : kRight;
    CLinks* u = child(g, other(side));
    if (isRed(u)) {
      p->colour = u->colour = kBlack;
      g->colour = kRed;
      x = g;
      p = x->parent;
      continue;
    }
    if (x == child(p, other(side))) { // inner grandchild: make it the outer one
      rotate(rootSlot, p, side);
      p = x;
    }
    p->colour = kBlack;
    g->colour = kRed;
    rotate(rootSlot, g, other(side));
    break;
  }
  (*rootSlot)->colour = kBlack;
}

// y is the leftmost node of z's right subtree (so y has no left child).
// The two nodes trade places and colours; keys and values stay put.
void CTreeMapBase::swapWithSuccessor(CLinks** rootSlot, CLinks* z, CLinks* y) {
  CLinks* zp = z->parent;
  CLinks* zl = z->left;
  CLinks* zr = z->right;
  CLinks* yp = y->parent;
  CLinks* yr = y->right;

  y->parent = zp;
  replaceChild(rootSlot, zp, z, y);
  y->left = zl;
  zl->parent = y;
  if (yp == z) {
    y->right = z;
    z->parent = y;
  } else {
    y->right = zr;
    zr->parent = y;
    yp->left = z;
    z->parent = yp;
  }
  z->left = nullptr;
  z->right = yr;
  if (yr) yr->parent = z;

  uint32_t colour = z->colour;
  z->colour = y->colour;
  y->colour = colour;
}

CLinks* CTreeMapBase::unlinkNode(CLinks** rootSlot, CLinks* z) {
  if (z->left && z->right) swapWithSuccessor(rootSlot, z, leftmost(z->right));
  CLinks* c = z->right ? z->right : z->left;
  if (z->colour == kBlack) {
    if (c)
      c->colour = kBlack; // a black node's only child is red: it takes the black over
    else
      rebalanceAfterRemove(rootSlot, z);
  }
  CLinks* p = z->parent;
  if (c) c->parent = p;
  replaceChild(rootSlot, p, z, c);
  return p;
}

void CTreeMapBase::rebalanceAfterRemove(CLinks** rootSlot, CLinks* x) {
  while (CLinks* p = x->parent) {
    Side side = x == p->left ? kLeft : kRight;
    CLinks* s = child(p, other(side)); // exists: x's side holds at least one black
    if (isRed(s)) {
      s->colour = kBlack;
      p->colour = kRed;
      rotate(rootSlot, p, side);
      s = child(p, other(side));
    }
    CLinks* nearChild = child(s, side);
    CLinks* farChild = child(s, other(side));
    if (!isRed(nearChild) && !isRed(farChild)) {
      s->colour = kRed;
      if (p->colour == kBlack) {
        x = p;
        continue;
      }
      p->colour = kBlack;
      return;
    }
    if (!isRed(farChild)) {
      nearChild->colour = kBlack;
      s->colour = kRed;
      rotate(rootSlot, s, other(side));
      s = child(p, other(side));
    }
    s->colour = p->colour;
    p->colour = kBlack;
    child(s, other(side))->colour = kBlack;
    rotate(rootSlot, p, side);
    return;
  }
}

} // namespace zel
