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

void CTreeMapBase::rotateLeft(CLinks** rootSlot, CLinks* x) {
  CLinks* y = x->right;
  x->right = y->left;
  if (y->left) y->left->parent = x;
  y->parent = x->parent;
  replaceChild(rootSlot, x->parent, x, y);
  y->left = x;
  x->parent = y;
}

void CTreeMapBase::rotateRight(CLinks** rootSlot, CLinks* x) {
  CLinks* y = x->left;
  x->left = y->right;
  if (y->right) y->right->parent = x;
  y->parent = x->parent;
  replaceChild(rootSlot, x->parent, x, y);
  y->right = x;
  x->parent = y;
}

void CTreeMapBase::rebalanceAfterInsert(CLinks** rootSlot, CLinks* x, CLinks* p) {
  while (isRed(p)) {
    CLinks* g = p->parent; // a red node is never the root
    if (p == g->left) {
      CLinks* u = g->right;
      if (isRed(u)) {
        p->colour = u->colour = kBlack;
        g->colour = kRed;
        x = g;
        p = x->parent;
        continue;
      }
      if (x == p->right) {
        rotateLeft(rootSlot, p);
        p = x;
      }
      p->colour = kBlack;
      g->colour = kRed;
      rotateRight(rootSlot, g);
      break;
    }
    CLinks* u = g->left;
    if (isRed(u)) {
      p->colour = u->colour = kBlack;
      g->colour = kRed;
      x = g;
      p = x->parent;
      continue;
    }
    if (x == p->left) {
      rotateRight(rootSlot, p);
      p = x;
    }
    p->colour = kBlack;
    g->colour = kRed;
    rotateLeft(rootSlot, g);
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
    if (x == p->left) {
      CLinks* s = p->right; // exists: x's side holds at least one black
      if (isRed(s)) {
        s->colour = kBlack;
        p->colour = kRed;
        rotateLeft(rootSlot, p);
        s = p->right;
      }
      if (!isRed(s->left) && !isRed(s->right)) {
        s->colour = kRed;
        if (p->colour == kBlack) {
          x = p;
          continue;
        }
        p->colour = kBlack;
        return;
      }
      if (!isRed(s->right)) {
        s->left->colour = kBlack;
        s->colour = kRed;
        rotateRight(rootSlot, s);
        s = p->right;
      }
      s->colour = p->colour;
      p->colour = kBlack;
      s->right->colour = kBlack;
      rotateLeft(rootSlot, p);
      return;
    }
    CLinks* s = p->left;
    if (isRed(s)) {
      s->colour = kBlack;
      p->colour = kRed;
      rotateRight(rootSlot, p);
      s = p->left;
    }
    if (!isRed(s->left) && !isRed(s->right)) {
      s->colour = kRed;
      if (p->colour == kBlack) {
        x = p;
        continue;
      }
      p->colour = kBlack;
      return;
    }
    if (!isRed(s->left)) {
      s->right->colour = kBlack;
      s->colour = kRed;
      rotateLeft(rootSlot, s);
      s = p->left;
    }
    s->colour = p->colour;
    p->colour = kBlack;
    s->left->colour = kBlack;
    rotateRight(rootSlot, p);
    return;
  }
}

} // namespace zel
