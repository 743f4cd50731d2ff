#pragma once
// The value graph of one root view's layout: every number that places or
// sizes a view is a value slot, a double plus, optionally, a small expression
// in reverse Polish notation over interned constants and other slots. When a
// slot's value changes, every slot whose expression reads it is evaluated
// again, depth first, and the owner area of each changed slot is queued in
// the changed set.
//
// Slots live in pages of 2,048 that never move while the graph lives, so the
// address of a slot's value stays valid as long as the slot is in use; a slot
// id is the page number shifted left by 11, or-ed with the index in the page.
//
// Propagation keeps its own explicit stack of frames (one per changed slot)
// and one evaluation stack of 256 values, both owned by the graph: the
// depth of a chain of expressions costs the caller's thread no stack. A chain
// that reaches level 201 stops there with "Too many recursions (level %i)":
// this ends cycles between expressions.
//
// Besides the slots the graph keeps four ordered sets of areas (relayout,
// re-measure, changed, repaint), each holding an area at most once. The
// update loop and the paint pass take a set by detaching it, so that areas
// added while it drains go into a fresh set. A set that gets its first area
// tells the work listener, if any (the window that paints the graph wakes
// its render timer).
//
// [main thread] Everything: the graph belongs to the user-interface thread
// and locks nothing.

#include <cstdint>
#include <functional>

#include "Core/CArray.h"
#include "Core/CCheckedObject.h"

namespace zel {

class CViewArea;

class CViewAreaGraph : public CCheckedObject {
public:
  enum Opcode : uint32_t {
    opConst = 0, // operand: constant-table index
    opDiv = 1,
    opDivOr = 2,
    opHalf = 3,
    opFloor = 4,
    opMax = 5,
    opMaxN = 6,
    opMin = 7,
    opClamp = 8,
    opSub = 9,
    opMul = 10,
    opAdd = 11,
    opRound = 12,
    opSlot = 13, // operand: slot id
  };

  static constexpr int32_t kPageShift = 11;
  static constexpr int32_t kPageSlots = 1 << kPageShift;
  static constexpr int32_t kStackSize = 256;
  // The last level at which a value is still stored.
  static constexpr int32_t kMaxLevel = 200;

  using TokenList = CArray<uint32_t>;

  struct Slot {
    double value = 0.0;
    CViewArea* owner = nullptr;
    TokenList tokens;
    int32_t nextFree = -1;
    // Slots whose expression reads this one, each once.
    CArray<uint32_t> dependants;
    bool inUse = false;
    // An ordered propagation's marks: the pass that reached the slot, its
    // level, whether its value changed in that pass and whether the walk
    // is still below it.
    uint32_t pass = 0;
    int32_t passLevel = 0;
    bool passChanged = false;
    bool onWalk = false;
  };

  // An ordered set of areas; also the batch the update loop detaches.
  struct AreaSet : CCheckedObject {
    CArray<CViewArea*> areas;
    bool contains(const CViewArea* area) const;
    void add(CViewArea* area);
    void remove(const CViewArea* area);

  private:
    // Beyond a short scan the areas are also kept in an open-addressed
    // table (empty until then), so that the owners a scale change queues
    // cost no quadratic search.
    static constexpr int32_t kScan = 16;
    CArray<CViewArea*> index;
    void insertIndexed(CViewArea* area);
    void rebuildIndex();
  };

  CViewAreaGraph() = default;
  ~CViewAreaGraph();
  CViewAreaGraph(const CViewAreaGraph&) = delete;
  CViewAreaGraph& operator=(const CViewAreaGraph&) = delete;

  // [main thread] A new slot with value 0.0, no expression and no dependants. Grows the
  // graph by one page when no slot is free; a released id is reused first.
  uint32_t allocSlot(CViewArea* owner, double** valueOut = nullptr);
  // [main thread] Empties the expressions of the slots that read this one (they keep their
  // values and leave every dependant list), unlinks the slot from the slots
  // it reads and puts it at the head of the free list.
  void freeSlot(uint32_t id);
  // [main thread] Stores a new expression and evaluates it; an expression equal to the
  // current one does nothing. An empty list drops the expression and keeps
  // the value.
  void setExpression(uint32_t id, const uint32_t* tokens, int32_t count);
  void setExpression(uint32_t id, const TokenList& tokens) { setExpression(id, tokens.data, tokens.count); }
  // [main thread] Drops the expression and stores the value; an equal value propagates
  // nothing and queues nothing.
  void setConstant(uint32_t id, double value);
  // [main thread] setConstant for a constant that most of the graph reads by
  // many paths (the scale): every slot it reaches is evaluated once, after
  // the slots it reads, with the same final values, and the owners of the
  // changed ones are queued dependants first. Slots that read each other in
  // a cycle under it propagate depth first as setConstant does.
  void setConstantInOrder(uint32_t id, double value);
  // [main thread] Drops the expression and keeps the value.
  void clearExpression(uint32_t id);
  // [main thread] Runs the slot's expression and stores its single result at level + 1.
  // An expression that leaves no single value changes nothing.
  void evaluate(uint32_t id, int32_t level);
  // [main thread] Stores a computed value at a level and propagates it.
  void setValue(uint32_t id, int32_t level, double value);
  // [main thread] The index of a constant equal to the value within a relative 1e-4,
  // appending it when there is none.
  int32_t internConstant(double value);

  // [main thread] Null for an id that was never allocated.
  Slot* slot(uint32_t id);
  const Slot* slot(uint32_t id) const;
  double value(uint32_t id) const;
  double constant(int32_t index) const { return constants[index]; }
  int32_t constantCount() const { return constants.count; }
  int32_t getSlotCount() const { return slotCount; }
  int32_t getPageCount() const { return pageCount; }
  int32_t getFreeHead() const { return freeHead; }
  // [main thread] How many expressions were run; tests count work with it.
  uint64_t getEvaluationCount() const { return evaluationCount; }

  // [main thread] Token list building: opSlot with the id, opConst with the interned
  // value, a plain opcode, and the tokens of another list.
  static void appendSlot(TokenList& list, uint32_t id);
  void appendConst(TokenList& list, double value);
  static void appendOp(TokenList& list, Opcode op);
  static void appendList(TokenList& list, const TokenList& other);
  static void copyList(TokenList& list, const TokenList& other);

  // Removes every element equal to the value, keeping the order of the rest.
  template <class T>
  static void removeValue(CArray<T>& list, T value) {
    int32_t out = 0;
    for (int32_t i = 0; i < list.count; ++i)
      if (list[i] != value) list[out++] = list[i];
    list.count = out;
  }

  // [main thread] Doubles equal within the relative tolerance every layout comparison uses.
  static bool nearlyEqual(double a, double b);
  // [main thread] Half away from zero: floor(x + 0.5) from 0 up, -floor(0.5 - x) below.
  static double roundHalfAway(double x);

  // [main thread] Appends the area to a set unless it is there already.
  void addRelayoutArea(CViewArea* area) { addTo(relayoutSet, area); }
  void addRemeasureArea(CViewArea* area) { addTo(remeasureSet, area); }
  void addRepaintArea(CViewArea* area) { addTo(repaintSet, area); }
  void addChangedArea(CViewArea* area) { addTo(changedSet, area); }
  // [main thread] Takes the area out of all four sets (not out of detached batches).
  void removeArea(const CViewArea* area);
  // [main thread] Called when a set gets its first area; empty: nobody.
  void setWorkListener(std::function<void()> listener) { workListener = std::move(listener); }
  // [main thread] Any of the four sets holds an area.
  bool hasWork() const;

  // [main thread] The sets, null when empty and never used, or after they were taken.
  AreaSet* getRelayoutSet() const { return relayoutSet; }
  AreaSet* getRemeasureSet() const { return remeasureSet; }
  AreaSet* getRepaintSet() const { return repaintSet; }
  AreaSet* getChangedSet() const { return changedSet; }
  // [main thread] Detaches a set: the caller owns the batch (delete it when done) and the
  // graph's field becomes null.
  AreaSet* takeRelayoutSet() { return take(relayoutSet); }
  AreaSet* takeRemeasureSet() { return take(remeasureSet); }
  AreaSet* takeRepaintSet() { return take(repaintSet); }
  AreaSet* takeChangedSet() { return take(changedSet); }

private:
  struct Page : CCheckedObject {
    Slot slots[kPageSlots];
  };
  struct Frame {
    uint32_t id;
    int32_t level;
    int32_t nextDependant;
  };

  void addTo(AreaSet*& set, CViewArea* area);
  static AreaSet* take(AreaSet*& set) {
    AreaSet* taken = set;
    set = nullptr;
    return taken;
  }
  void addPage();
  // Runs the expression on the evaluation stack; false when it leaves no
  // single value or reads anything outside the stack, the table or the slots.
  bool compute(const Slot& s, double& result);
  // Takes the slot out of the dependant lists of the slots its expression
  // reads and empties the expression.
  void unlinkExpression(uint32_t id, Slot& s);
  // Stores a value and opens its propagation frame; false when the value is
  // unchanged or the level is too deep (logged).
  bool enter(uint32_t id, int32_t level, double value);
  // Propagates every open frame above the given depth, depth first, each
  // owner queued after its dependants.
  void propagate(int32_t baseDepth);
  // Drops the expression and stores the value; false when the slot is not
  // in use or the value is unchanged.
  bool storeConstant(uint32_t id, double value);
  // setConstantInOrder's propagation; false (nothing done) when the slots
  // the constant reaches read each other in a cycle.
  bool propagateInOrder(uint32_t id);

  CArray<double> constants;
  int32_t freeHead = -1;
  AreaSet* relayoutSet = nullptr;
  AreaSet* remeasureSet = nullptr;
  AreaSet* repaintSet = nullptr;
  AreaSet* changedSet = nullptr;
  int32_t slotCount = 0;
  int32_t pageCount = 0;
  CArray<Page*> pages;
  CArray<Frame> frames;
  // The ordered propagation's walk and the slots it reached, in post-order.
  CArray<Frame> walk;
  CArray<uint32_t> reached;
  uint32_t passCount = 0;
  double stack[kStackSize];
  uint64_t evaluationCount = 0;
  std::function<void()> workListener;
};

} // namespace zel
