#include "UI/CViewAreaGraph.h"

#include <cmath>

#include "Core/CConsole.h"

namespace zel {

namespace {

// The literal of every layout comparison, slightly above the double's epsilon.
constexpr double kEqualTolerance = 2.2204461e-16;
constexpr double kInternTolerance = 0.0001;

// The index of the first opSlot token at or after i that has its operand;
// opConst operands are skipped, not read as opcodes; count when there is
// none.
int32_t nextSlotRead(const uint32_t* t, int32_t count, int32_t i) {
  for (; i + 1 < count; ++i) {
    if (t[i] == CViewAreaGraph::opSlot) return i;
    if (t[i] == CViewAreaGraph::opConst) ++i;
  }
  return count;
}

// Calls fn with the operand of every opSlot token.
template <class Fn>
void forEachSlotRead(const uint32_t* t, int32_t count, Fn fn) {
  for (int32_t i = nextSlotRead(t, count, 0); i < count; i = nextSlotRead(t, count, i + 2)) fn(t[i + 1]);
}

// Whether two expressions read the same slots in the same order.
bool sameSlotReads(const uint32_t* a, int32_t na, const uint32_t* b, int32_t nb) {
  int32_t i = nextSlotRead(a, na, 0), j = nextSlotRead(b, nb, 0);
  while (i < na && j < nb) {
    if (a[i + 1] != b[j + 1]) return false;
    i = nextSlotRead(a, na, i + 2);
    j = nextSlotRead(b, nb, j + 2);
  }
  return i >= na && j >= nb;
}

bool containsId(const CArray<uint32_t>& list, uint32_t id) {
  for (uint32_t x : list)
    if (x == id) return true;
  return false;
}

// Gives the storage beyond the inline slots back to the pools.
template <class T>
void releaseStorage(CArray<T>& list) {
  list.~CArray<T>();
  new (&list) CArray<T>();
}

} // namespace

namespace {

// The table place where a probe for an area starts; the table size is a
// power of two.
uint32_t probeStart(const CViewArea* area, int32_t size) {
  const uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(area)) * 0x9e3779b97f4a7c15ull;
  return uint32_t(h >> 32) & uint32_t(size - 1);
}

} // namespace

bool CViewAreaGraph::AreaSet::contains(const CViewArea* area) const {
  if (index.count == 0) {
    for (const CViewArea* a : areas)
      if (a == area) return true;
    return false;
  }
  const uint32_t mask = uint32_t(index.count - 1);
  for (uint32_t i = probeStart(area, index.count); index[int32_t(i)]; i = (i + 1) & mask)
    if (index[int32_t(i)] == area) return true;
  return false;
}

void CViewAreaGraph::AreaSet::insertIndexed(CViewArea* area) {
  const uint32_t mask = uint32_t(index.count - 1);
  uint32_t i = probeStart(area, index.count);
  while (index[int32_t(i)]) i = (i + 1) & mask;
  index[int32_t(i)] = area;
}

void CViewAreaGraph::AreaSet::rebuildIndex() {
  if (areas.count <= kScan) {
    index.count = 0;
    return;
  }
  // At most a quarter full, so probes stay short.
  int32_t size = 64;
  while (size < 4 * areas.count) size *= 2;
  if (index.capacity < uint32_t(size)) index.setCapacity(uint32_t(size));
  index.count = size;
  for (int32_t i = 0; i < size; ++i) index[i] = nullptr;
  for (CViewArea* a : areas) insertIndexed(a);
}

void CViewAreaGraph::AreaSet::add(CViewArea* area) {
  // Propagation queues one owner for each of its changed slots, mostly in a
  // row: the last entry is looked at before the whole set.
  if (areas.count > 0 && areas[areas.count - 1] == area) return;
  if (contains(area)) return;
  areas.add(area);
  if (areas.count <= kScan) return;
  if (index.count < 4 * areas.count)
    rebuildIndex();
  else
    insertIndexed(area);
}

void CViewAreaGraph::AreaSet::remove(const CViewArea* area) {
  removeValue(areas, const_cast<CViewArea*>(area));
  if (index.count > 0) rebuildIndex();
}

CViewAreaGraph::~CViewAreaGraph() {
  for (int32_t i = pageCount - 1; i >= 0; --i) delete pages[i];
  delete changedSet;
  delete repaintSet;
  delete remeasureSet;
  delete relayoutSet;
}

bool CViewAreaGraph::nearlyEqual(double a, double b) {
  return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * kEqualTolerance;
}

double CViewAreaGraph::roundHalfAway(double x) {
  return x >= 0 ? std::floor(x + 0.5) : -std::floor(0.5 - x);
}

CViewAreaGraph::Slot* CViewAreaGraph::slot(uint32_t id) {
  if (id >= uint32_t(slotCount)) return nullptr;
  return &pages[int32_t(id >> kPageShift)]->slots[id & (kPageSlots - 1)];
}

const CViewAreaGraph::Slot* CViewAreaGraph::slot(uint32_t id) const {
  return const_cast<CViewAreaGraph*>(this)->slot(id);
}

double CViewAreaGraph::value(uint32_t id) const {
  const Slot* s = slot(id);
  return s ? s->value : 0.0;
}

void CViewAreaGraph::addPage() {
  Page* page = new Page;
  const int32_t first = slotCount;
  for (int32_t i = 0; i < kPageSlots; ++i) page->slots[i].nextFree = i + 1 < kPageSlots ? first + i + 1 : -1;
  pages.add(page);
  ++pageCount;
  slotCount += kPageSlots;
  freeHead = first;
}

uint32_t CViewAreaGraph::allocSlot(CViewArea* owner, double** valueOut) {
  if (freeHead < 0) addPage();
  const uint32_t id = uint32_t(freeHead);
  Slot& s = *slot(id);
  freeHead = s.nextFree;
  s.nextFree = -1;
  s.inUse = true;
  s.value = 0.0;
  s.owner = owner;
  s.tokens.count = 0;
  s.dependants.count = 0;
  if (valueOut) *valueOut = &s.value;
  return id;
}

void CViewAreaGraph::unlinkExpression(uint32_t id, Slot& s) {
  forEachSlotRead(s.tokens.data, s.tokens.count, [&](uint32_t readId) {
    if (Slot* read = slot(readId)) removeValue(read->dependants, id);
  });
  s.tokens.count = 0;
}

void CViewAreaGraph::freeSlot(uint32_t id) {
  Slot* s = slot(id);
  if (!s || !s->inUse) return;
  // Readers lose their expressions, and with them every link they hold, so
  // that no later release reaches a slot that reuses one of these ids.
  while (s->dependants.count > 0) {
    const uint32_t reader = s->dependants[s->dependants.count - 1];
    Slot* r = slot(reader);
    if (!r || reader == id) {
      --s->dependants.count;
      continue;
    }
    unlinkExpression(reader, *r);
    removeValue(s->dependants, reader); // a reader that did not read this slot after all
  }
  unlinkExpression(id, *s);
  releaseStorage(s->tokens);
  releaseStorage(s->dependants);
  s->value = 0.0;
  s->owner = nullptr;
  s->inUse = false;
  s->nextFree = freeHead;
  freeHead = int32_t(id);
}

void CViewAreaGraph::setExpression(uint32_t id, const uint32_t* tokens, int32_t count) {
  Slot* s = slot(id);
  if (!s || !s->inUse) return;
  if (s->tokens.count > 0 && s->tokens.count == count) {
    bool same = true;
    for (int32_t i = 0; i < count && same; ++i) same = s->tokens[i] == tokens[i];
    if (same) return;
  }
  // An expression over the same slots (a size whose number changed) keeps
  // its links: the dependant lists of a slot most areas read (the scale)
  // would otherwise be searched twice.
  const bool relink = !sameSlotReads(s->tokens.data, s->tokens.count, tokens, count);
  if (relink) unlinkExpression(id, *s);
  if (s->tokens.capacity < uint32_t(count)) s->tokens.setCapacity(growCapacity(s->tokens.capacity, uint32_t(count)));
  for (int32_t i = 0; i < count; ++i) s->tokens.data[i] = tokens[i];
  s->tokens.count = count;
  if (relink)
    forEachSlotRead(tokens, count, [&](uint32_t readId) {
      Slot* read = slot(readId);
      if (read && read->inUse && !containsId(read->dependants, id)) read->dependants.add(id);
    });
  if (count > 0) evaluate(id, 0);
}

bool CViewAreaGraph::storeConstant(uint32_t id, double value) {
  Slot* s = slot(id);
  if (!s || !s->inUse) return false;
  unlinkExpression(id, *s);
  if (nearlyEqual(s->value, value)) return false;
  s->value = value;
  return true;
}

void CViewAreaGraph::setConstant(uint32_t id, double value) {
  if (!storeConstant(id, value)) return;
  frames.add(Frame{id, 0, 0});
  propagate(frames.count - 1);
}

void CViewAreaGraph::setConstantInOrder(uint32_t id, double value) {
  if (!storeConstant(id, value) || propagateInOrder(id)) return;
  frames.add(Frame{id, 0, 0});
  propagate(frames.count - 1);
}

bool CViewAreaGraph::propagateInOrder(uint32_t id) {
  if (++passCount == 0) {
    // The marks' pass numbers wrap: none may look current.
    for (int32_t i = 0; i < slotCount; ++i) slot(uint32_t(i))->pass = 0;
    passCount = 1;
  }
  const uint32_t pass = passCount;
  // Post-order walk of the dependants, in dependant-list order.
  reached.count = 0;
  walk.count = 0;
  bool cycle = false;
  Slot& start = *slot(id);
  start.pass = pass;
  start.onWalk = true;
  walk.add(Frame{id, 0, 0});
  while (walk.count > 0) {
    Frame& f = walk[walk.count - 1];
    Slot& s = *slot(f.id);
    if (f.nextDependant < s.dependants.count && !cycle) {
      const uint32_t next = s.dependants[f.nextDependant++];
      Slot* d = slot(next);
      if (!d) continue;
      if (d->pass == pass) {
        cycle = cycle || d->onWalk;
        continue;
      }
      d->pass = pass;
      d->onWalk = true;
      walk.add(Frame{next, 0, 0});
      continue;
    }
    s.onWalk = false;
    reached.add(f.id);
    --walk.count;
  }
  if (cycle) {
    for (uint32_t r : reached) slot(r)->pass = 0;
    return false;
  }
  // Reverse post-order: every slot after the slots it reads.
  start.passLevel = 0;
  start.passChanged = true;
  for (int32_t i = reached.count - 2; i >= 0; --i) {
    const uint32_t did = reached[i];
    Slot& d = *slot(did);
    d.passChanged = false;
    int32_t level = -1;
    forEachSlotRead(d.tokens.data, d.tokens.count, [&](uint32_t readId) {
      const Slot* read = slot(readId);
      if (read && read->pass == pass && read->passChanged && read->passLevel > level) level = read->passLevel;
    });
    double result;
    if (level < 0 || d.tokens.count == 0 || !compute(d, result) || nearlyEqual(d.value, result)) continue;
    if (level + 1 > kMaxLevel) {
      consoleWriteFormat(g_emptyString, "Too many recursions (level %i)", level + 1);
      continue;
    }
    d.value = result;
    d.passLevel = level + 1;
    d.passChanged = true;
  }
  for (uint32_t r : reached) {
    const Slot& d = *slot(r);
    if (d.passChanged && d.owner) addChangedArea(d.owner);
  }
  return true;
}

void CViewAreaGraph::clearExpression(uint32_t id) {
  if (Slot* s = slot(id)) unlinkExpression(id, *s);
}

bool CViewAreaGraph::compute(const Slot& s, double& result) {
  ++evaluationCount;
  const TokenList& t = s.tokens;
  int32_t sp = 0; // values on the stack
  for (int32_t i = 0; i < t.count; ++i) {
    const uint32_t op = t[i];
    switch (op) {
    case opConst:
    case opSlot: {
      if (i + 1 >= t.count || sp >= kStackSize) return false;
      const uint32_t operand = t[++i];
      if (op == opConst) {
        if (operand >= uint32_t(constants.count)) return false;
        stack[sp++] = constants[int32_t(operand)];
      } else {
        const Slot* read = slot(operand);
        if (!read) return false;
        stack[sp++] = read->value;
      }
      break;
    }
    case opHalf:
    case opFloor:
    case opRound: {
      if (sp < 1) return false;
      double& a = stack[sp - 1];
      if (op == opHalf) a = a * 0.5;
      else if (op == opFloor) a = std::floor(a);
      else a = roundHalfAway(a);
      break;
    }
    case opDiv:
    case opMax:
    case opMin:
    case opSub:
    case opMul:
    case opAdd: {
      if (sp < 2) return false;
      const double a = stack[sp - 2], b = stack[sp - 1];
      double r;
      switch (op) {
      case opDiv: r = a / b; break;
      case opMax: r = a > b ? a : b; break;
      case opMin: r = a < b ? a : b; break;
      case opSub: r = a - b; break;
      case opMul: r = a * b; break;
      default: r = a + b; break;
      }
      stack[sp - 2] = r;
      --sp;
      break;
    }
    case opDivOr:
    case opClamp: {
      if (sp < 3) return false;
      const double a = stack[sp - 3], b = stack[sp - 2], c = stack[sp - 1];
      double r;
      if (op == opDivOr) {
        r = std::fabs(b) > 0.0001 * std::fabs(b) ? a / b : c;
      } else {
        const double m = b > a ? b : a; // x = a, lo = b, hi = c
        r = m < c ? m : c;
      }
      stack[sp - 3] = r;
      sp -= 2;
      break;
    }
    case opMaxN: {
      if (sp < 1) return false;
      const double n = roundHalfAway(stack[sp - 1]);
      if (n == 0) {
        stack[sp - 1] = 0.0;
        break;
      }
      // A negative, non-finite or too large count yields no value.
      if (!(n > 0) || n > double(sp - 1)) return false;
      const int32_t count = int32_t(n);
      double m = -1e20;
      for (int32_t k = sp - 1 - count; k < sp - 1; ++k)
        if (stack[k] > m) m = stack[k];
      sp -= count + 1;
      stack[sp++] = m;
      break;
    }
    default: break; // not an opcode: skipped
    }
  }
  if (sp != 1) return false;
  result = stack[0];
  return true;
}

void CViewAreaGraph::evaluate(uint32_t id, int32_t level) {
  const Slot* s = slot(id);
  if (!s || !s->inUse || s->tokens.count == 0) return;
  double result;
  if (!compute(*s, result)) return;
  if (enter(id, level + 1, result)) propagate(frames.count - 1);
}

void CViewAreaGraph::setValue(uint32_t id, int32_t level, double value) {
  const Slot* s = slot(id);
  if (!s || !s->inUse) return;
  if (enter(id, level, value)) propagate(frames.count - 1);
}

bool CViewAreaGraph::enter(uint32_t id, int32_t level, double value) {
  Slot& s = *slot(id);
  if (nearlyEqual(s.value, value)) return false;
  if (level > kMaxLevel) {
    consoleWriteFormat(g_emptyString, "Too many recursions (level %i)", level);
    return false;
  }
  s.value = value;
  frames.add(Frame{id, level, 0});
  return true;
}

void CViewAreaGraph::propagate(int32_t baseDepth) {
  while (frames.count > baseDepth) {
    Frame& f = frames[frames.count - 1];
    Slot& s = *slot(f.id);
    if (f.nextDependant < s.dependants.count) {
      const uint32_t dependant = s.dependants[f.nextDependant++];
      const int32_t level = f.level; // f may move when the frames grow
      const Slot* d = slot(dependant);
      double result;
      if (d && d->tokens.count > 0 && compute(*d, result)) enter(dependant, level + 1, result);
      continue;
    }
    CViewArea* owner = s.owner;
    --frames.count;
    if (owner) addChangedArea(owner);
  }
}

int32_t CViewAreaGraph::internConstant(double value) {
  for (int32_t i = 0; i < constants.count; ++i) {
    const double c = constants[i];
    // The tolerance holds for finite values only (an infinity would match
    // any entry through inf <= inf); equal infinities and NaNs share one
    // entry each, so that they cannot fill the table.
    const bool finite = std::isfinite(c) && std::isfinite(value);
    if ((finite && std::fabs(c - value) <= (std::fabs(c) + std::fabs(value)) * kInternTolerance) || c == value ||
        (std::isnan(c) && std::isnan(value)))
      return i;
  }
  constants.add(value);
  return constants.count - 1;
}

void CViewAreaGraph::appendSlot(TokenList& list, uint32_t id) {
  list.add(opSlot);
  list.add(id);
}

void CViewAreaGraph::appendConst(TokenList& list, double value) {
  const int32_t index = internConstant(value);
  list.add(opConst);
  list.add(uint32_t(index));
}

void CViewAreaGraph::appendOp(TokenList& list, Opcode op) { list.add(op); }

void CViewAreaGraph::appendList(TokenList& list, const TokenList& other) {
  for (uint32_t t : other) list.add(t);
}

void CViewAreaGraph::copyList(TokenList& list, const TokenList& other) {
  list.count = 0;
  appendList(list, other);
}

void CViewAreaGraph::addTo(AreaSet*& set, CViewArea* area) {
  if (!set) set = new AreaSet;
  const bool first = set->areas.count == 0;
  set->add(area);
  if (first && workListener) workListener();
}

bool CViewAreaGraph::hasWork() const {
  for (const AreaSet* set : {relayoutSet, remeasureSet, repaintSet, changedSet})
    if (set && set->areas.count > 0) return true;
  return false;
}

void CViewAreaGraph::removeArea(const CViewArea* area) {
  for (AreaSet* set : {relayoutSet, remeasureSet, repaintSet, changedSet})
    if (set) set->remove(area);
}

} // namespace zel
