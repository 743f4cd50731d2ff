#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Support/ConsoleCapture.h"
#include "UI/CViewAreaGraph.h"

namespace zel {
namespace {

using G = CViewAreaGraph;

// A token of a test expression: an opcode, a constant or a raw token.
struct Tok {
  enum Kind { Op, Num, Raw } kind;
  uint32_t op;
  double v;
};
Tok op(G::Opcode o) { return {Tok::Op, o, 0}; }
Tok num(double v) { return {Tok::Num, 0, v}; }
Tok raw(uint32_t t) { return {Tok::Raw, t, 0}; }

G::TokenList* build(G& g, const std::vector<Tok>& toks, G::TokenList& list) {
  list.count = 0;
  for (const Tok& t : toks) {
    if (t.kind == Tok::Op) G::appendOp(list, G::Opcode(t.op));
    else if (t.kind == Tok::Num) g.appendConst(list, t.v);
    else list.add(t.op);
  }
  return &list;
}

// The value a fresh slot holding 42 has after the expression was set.
double run(const std::vector<Tok>& toks) {
  G g;
  const uint32_t id = g.allocSlot(nullptr);
  g.setConstant(id, 42);
  G::TokenList list;
  g.setExpression(id, *build(g, toks, list));
  return g.value(id);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(CViewAreaGraph, OpcodesWithTheirEdgeRows) {
  struct Row {
    const char* name;
    std::vector<Tok> toks;
    double expected;
  };
  const Row rows[] = {
      {"div", {num(7), num(2), op(G::opDiv)}, 3.5},
      {"div-or", {num(6), num(3), num(9), op(G::opDivOr)}, 2},
      {"div-or 0", {num(1), num(0), num(9), op(G::opDivOr)}, 9},
      {"div-or inf", {num(1), num(kInf), num(9), op(G::opDivOr)}, 9},
      {"div-or nan", {num(1), num(kNaN), num(9), op(G::opDivOr)}, 9},
      {"half", {num(3), op(G::opHalf)}, 1.5},
      {"floor", {num(-1.5), op(G::opFloor)}, -2},
      {"max", {num(2), num(3), op(G::opMax)}, 3},
      {"min", {num(2), num(3), op(G::opMin)}, 2},
      {"max-n", {num(1), num(5), num(3), num(3), op(G::opMaxN)}, 5},
      {"max-n 2.5 counts 3", {num(1), num(5), num(3), num(2.5), op(G::opMaxN)}, 5},
      {"max-n 0.4 pops nothing", {num(7), num(0.4), op(G::opMaxN), op(G::opAdd)}, 7},
      {"max-n floor", {num(-1e30), num(1), op(G::opMaxN)}, -1e20},
      {"clamp", {num(4), num(0), num(10), op(G::opClamp)}, 4},
      {"clamp lo", {num(-4), num(0), num(10), op(G::opClamp)}, 0},
      {"clamp lo > hi", {num(1), num(5), num(3), op(G::opClamp)}, 3},
      {"clamp lo > hi above", {num(10), num(5), num(3), op(G::opClamp)}, 3},
      {"sub", {num(7), num(2), op(G::opSub)}, 5},
      {"mul", {num(7), num(2), op(G::opMul)}, 14},
      {"add", {num(7), num(2), op(G::opAdd)}, 9},
      {"round -2.5", {num(-2.5), op(G::opRound)}, -3},
      {"round 2.5", {num(2.5), op(G::opRound)}, 3},
      {"round -0.4", {num(-0.4), op(G::opRound)}, 0},
      // An infinite result counts as equal to any value: never stored.
      {"infinite result", {num(1), num(0), op(G::opDiv)}, 42},
      {"unknown token skipped", {num(2), raw(99), num(3), op(G::opAdd)}, 5},
      // No single value: the slot keeps 42.
      {"empty stack", {op(G::opAdd)}, 42},
      {"two values left", {num(1), num(2)}, 42},
      {"max-n below zero", {num(1), num(-1), op(G::opMaxN)}, 42},
      {"max-n beyond the stack", {num(1), num(3), op(G::opMaxN)}, 42},
      {"max-n nan", {num(1), num(kNaN), op(G::opMaxN)}, 42},
      {"constant out of the table", {raw(G::opConst), raw(99)}, 42},
      {"operand missing", {raw(G::opSlot)}, 42},
      {"slot never allocated", {raw(G::opSlot), raw(5000)}, 42},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const double v = run(row.toks);
    EXPECT_EQ(v, row.expected);
  }
  EXPECT_TRUE(std::signbit(run({num(-0.4), op(G::opRound)})));

  // 257 values do not fit the stack: nothing is read or written beyond it.
  std::vector<Tok> deep(257, num(1));
  for (int i = 0; i < 256; ++i) deep.push_back(op(G::opAdd));
  EXPECT_EQ(run(deep), 42);
  std::vector<Tok> full(256, num(1));
  for (int i = 0; i < 255; ++i) full.push_back(op(G::opAdd));
  EXPECT_EQ(run(full), 256);
}

TEST(CViewAreaGraph, ConstantsAreSharedWithinARelativeTolerance) {
  G g;
  const int32_t one = g.internConstant(1.0);
  EXPECT_EQ(g.internConstant(1.0002), one);
  EXPECT_EQ(g.constant(one), 1.0);
  EXPECT_NE(g.internConstant(1.0003), one);
  EXPECT_NE(g.internConstant(1e-300), g.internConstant(0.0));
  EXPECT_EQ(g.internConstant(-0.0), g.internConstant(0.0));
  // Non-finite values share one entry each instead of filling the table.
  const int32_t count = g.constantCount();
  g.internConstant(kInf);
  g.internConstant(kNaN);
  EXPECT_EQ(g.internConstant(kInf), count);
  EXPECT_EQ(g.internConstant(kNaN), count + 1);
  EXPECT_EQ(g.constantCount(), count + 2);
}

TEST(CViewAreaGraph, CyclesStopAtLevel201) {
  test::ConsoleCapture log;
  G g;
  const uint32_t a = g.allocSlot(nullptr), b = g.allocSlot(nullptr);
  G::TokenList t;
  G::appendSlot(t, b);
  g.appendConst(t, 1);
  G::appendOp(t, G::opAdd);
  g.setExpression(a, t); // a = b + 1 = 1
  EXPECT_EQ(g.value(a), 1);
  t.count = 0;
  G::appendSlot(t, a);
  g.appendConst(t, 1);
  G::appendOp(t, G::opAdd);
  g.setExpression(b, t); // b = a + 1 at level 1, a at 2, ... b at 201 is not stored
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Too many recursions (level 201)"});
  EXPECT_EQ(g.value(b), 200);
  EXPECT_EQ(g.value(a), 201);

  // Values that settle end silently.
  const uint32_t c = g.allocSlot(nullptr), d = g.allocSlot(nullptr);
  t.count = 0;
  G::appendSlot(t, d);
  g.appendConst(t, 5);
  G::appendOp(t, G::opMin);
  g.setExpression(c, t); // c = min(d, 5)
  t.count = 0;
  G::appendSlot(t, c);
  g.appendConst(t, 1);
  G::appendOp(t, G::opAdd);
  g.setExpression(d, t); // d = c + 1
  EXPECT_EQ(g.value(c), 5);
  EXPECT_EQ(g.value(d), 6);
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(CViewAreaGraph, PagesGrowAndFreedIdsComeBackFirst) {
  G g;
  EXPECT_EQ(g.getPageCount(), 0);
  EXPECT_EQ(g.getFreeHead(), -1);
  double* first = nullptr;
  uint32_t last = 0;
  for (int i = 0; i < 2048; ++i) last = g.allocSlot(nullptr, i == 0 ? &first : nullptr);
  EXPECT_EQ(last, 2047u);
  EXPECT_EQ(g.getPageCount(), 1);
  double* value = nullptr;
  EXPECT_EQ(g.allocSlot(nullptr, &value), 2048u);
  EXPECT_EQ(g.getPageCount(), 2);
  EXPECT_EQ(g.getSlotCount(), 4096);
  g.setConstant(0, 3);
  EXPECT_EQ(*first, 3); // the first page did not move
  g.setConstant(2048, 4);
  EXPECT_EQ(*value, 4);
  g.freeSlot(7);
  g.freeSlot(7); // a second release changes nothing
  EXPECT_EQ(g.allocSlot(nullptr), 7u);
  EXPECT_EQ(g.allocSlot(nullptr), 2049u);
  g.freeSlot(0);
  EXPECT_EQ(*first, 0);
}

TEST(CViewAreaGraph, PropagationQueuesOwnersAfterTheirDependantsAndEqualWorkDoesNothing) {
  G g;
  int owners[3];
  auto* oa = reinterpret_cast<CViewArea*>(&owners[0]);
  auto* ob = reinterpret_cast<CViewArea*>(&owners[1]);
  auto* oc = reinterpret_cast<CViewArea*>(&owners[2]);
  const uint32_t a = g.allocSlot(oa), b = g.allocSlot(ob), c = g.allocSlot(oc);
  G::TokenList tb, tc;
  G::appendSlot(tb, a);
  g.appendConst(tb, 2);
  G::appendOp(tb, G::opMul);
  g.setExpression(b, tb);
  G::appendSlot(tc, b);
  g.appendConst(tc, 1);
  G::appendOp(tc, G::opAdd);
  g.setExpression(c, tc);
  delete g.takeChangedSet();

  g.setConstant(a, 3);
  EXPECT_EQ(g.value(b), 6);
  EXPECT_EQ(g.value(c), 7);
  G::AreaSet* changed = g.takeChangedSet();
  ASSERT_NE(changed, nullptr);
  ASSERT_EQ(changed->areas.count, 3);
  EXPECT_EQ(changed->areas[0], oc);
  EXPECT_EQ(changed->areas[1], ob);
  EXPECT_EQ(changed->areas[2], oa);
  delete changed;
  EXPECT_EQ(g.getChangedSet(), nullptr);

  const uint64_t evaluations = g.getEvaluationCount();
  g.setExpression(b, tb); // equal expression
  g.setConstant(a, 3);    // equal value
  g.setConstant(a, 3 + 1e-16);
  EXPECT_EQ(g.getEvaluationCount(), evaluations);
  EXPECT_EQ(g.getChangedSet(), nullptr);

  // A value that does not change stops the propagation at that slot.
  G::TokenList tb2;
  G::appendSlot(tb2, a);
  g.appendConst(tb2, 0);
  G::appendOp(tb2, G::opMul);
  g.appendConst(tb2, 6);
  G::appendOp(tb2, G::opAdd); // b = a * 0 + 6, still 6
  g.setExpression(b, tb2);
  EXPECT_EQ(g.getChangedSet(), nullptr);
  g.setConstant(a, 10);
  changed = g.takeChangedSet();
  ASSERT_EQ(changed->areas.count, 1);
  EXPECT_EQ(changed->areas[0], oa);
  delete changed;

  // clearExpression keeps the value and reads nothing any more.
  g.clearExpression(c);
  g.setConstant(b, 100);
  EXPECT_EQ(g.value(c), 7);
}

TEST(CViewAreaGraph, SetsHoldAnAreaOnceInInsertionOrder) {
  G g;
  int owners[3];
  auto* x = reinterpret_cast<CViewArea*>(&owners[0]);
  auto* y = reinterpret_cast<CViewArea*>(&owners[1]);
  auto* z = reinterpret_cast<CViewArea*>(&owners[2]);
  for (int i = 0; i < 5; ++i) {
    g.addRelayoutArea(x);
    g.addRelayoutArea(y);
    g.addRelayoutArea(z);
  }
  g.addRepaintArea(y);
  g.addRemeasureArea(y);
  g.addChangedArea(y);
  g.removeArea(y);
  ASSERT_EQ(g.getRelayoutSet()->areas.count, 2);
  EXPECT_EQ(g.getRelayoutSet()->areas[0], x);
  EXPECT_EQ(g.getRelayoutSet()->areas[1], z);
  EXPECT_EQ(g.getRepaintSet()->areas.count, 0);
  EXPECT_EQ(g.getRemeasureSet()->areas.count, 0);
  EXPECT_EQ(g.getChangedSet()->areas.count, 0);
  G::AreaSet* batch = g.takeRelayoutSet();
  EXPECT_EQ(g.getRelayoutSet(), nullptr);
  g.addRelayoutArea(y); // a fresh set
  EXPECT_EQ(g.getRelayoutSet()->areas.count, 1);
  EXPECT_EQ(batch->areas.count, 2);
  delete batch;
}

TEST(CViewAreaGraph, FreeingASlotUnlinksItsReadersEverywhere) {
  G g;
  const uint32_t a = g.allocSlot(nullptr), b = g.allocSlot(nullptr), c = g.allocSlot(nullptr);
  G::TokenList t;
  G::appendSlot(t, a);
  G::appendSlot(t, b);
  G::appendOp(t, G::opAdd);
  g.setConstant(a, 1);
  g.setConstant(b, 2);
  g.setExpression(c, t); // c = a + b
  EXPECT_EQ(g.value(c), 3);
  g.freeSlot(a);
  EXPECT_EQ(g.slot(c)->tokens.count, 0);
  EXPECT_EQ(g.value(c), 3);
  EXPECT_EQ(g.slot(b)->dependants.count, 0);

  // c's id goes to a new slot with an expression of its own; releasing b
  // must not empty it.
  g.freeSlot(c);
  const uint32_t x = g.allocSlot(nullptr);
  ASSERT_EQ(x, c);
  const uint32_t y = g.allocSlot(nullptr);
  t.count = 0;
  G::appendSlot(t, y);
  g.appendConst(t, 10);
  G::appendOp(t, G::opAdd);
  g.setExpression(x, t);
  g.freeSlot(b);
  g.setConstant(y, 5);
  EXPECT_EQ(g.value(x), 15);
}

// A new number in an expression over the same slots keeps the links as they
// were (each reader once, in its place); new slots read move the links.
TEST(CViewAreaGraph, ReSetExpressionsKeepOrMoveTheirLinks) {
  G g;
  const uint32_t scale = g.allocSlot(nullptr), other = g.allocSlot(nullptr);
  const uint32_t w1 = g.allocSlot(nullptr), w2 = g.allocSlot(nullptr);
  g.setConstant(scale, 2);
  g.setConstant(other, 100);
  G::TokenList t;
  auto scaled = [&](uint32_t id, double c, uint32_t read) {
    t.count = 0;
    g.appendConst(t, c);
    G::appendSlot(t, read);
    G::appendOp(t, G::opMul);
    G::appendOp(t, G::opRound);
    g.setExpression(id, t);
  };
  auto dependants = [&](uint32_t id) {
    const CArray<uint32_t>& d = g.slot(id)->dependants;
    return std::vector<uint32_t>(d.begin(), d.end());
  };
  scaled(w1, 10, scale);
  scaled(w2, 20, scale);
  scaled(w1, 11, scale); // the number only
  EXPECT_EQ(g.value(w1), 22);
  EXPECT_EQ(dependants(scale), (std::vector<uint32_t>{w1, w2}));
  g.setConstant(scale, 3);
  EXPECT_EQ(g.value(w1), 33);
  EXPECT_EQ(g.value(w2), 60);

  scaled(w1, 11, other); // another slot read
  EXPECT_EQ(g.value(w1), 1100);
  EXPECT_EQ(dependants(scale), (std::vector<uint32_t>{w2}));
  EXPECT_EQ(dependants(other), (std::vector<uint32_t>{w1}));
  g.setConstant(scale, 1);
  EXPECT_EQ(g.value(w1), 1100);
  g.setConstant(other, 5);
  EXPECT_EQ(g.value(w1), 55);

  // Reading a second slot, then none.
  t.count = 0;
  G::appendSlot(t, other);
  G::appendSlot(t, scale);
  G::appendOp(t, G::opAdd);
  g.setExpression(w1, t);
  EXPECT_EQ(g.value(w1), 6);
  EXPECT_EQ(dependants(scale), (std::vector<uint32_t>{w2, w1}));
  t.count = 0;
  g.appendConst(t, 7);
  g.setExpression(w1, t);
  EXPECT_EQ(g.value(w1), 7);
  EXPECT_EQ(dependants(scale), (std::vector<uint32_t>{w2}));
  EXPECT_TRUE(dependants(other).empty());
}

// A row of widths scaled by one constant, each x the previous x plus the
// previous width: a scale change reaches each x by many paths, yet every
// slot is evaluated once and ends as a graph built at the new scale has it. The
// owners are queued dependants first, the constant's last.
TEST(CViewAreaGraph, ConstantReachedByManyPathsEvaluatesEachSlotOnce) {
  struct Row {
    G g;
    uint32_t scale;
    std::vector<uint32_t> xs, widths;
    std::vector<CViewArea*> owners;
    explicit Row(double s) {
      scale = g.allocSlot(fakeOwner(0));
      g.setConstant(scale, s);
      G::TokenList t;
      for (int k = 0; k < 6; ++k) {
        widths.push_back(g.allocSlot(fakeOwner(1 + k)));
        xs.push_back(g.allocSlot(fakeOwner(1 + k)));
        t.count = 0;
        g.appendConst(t, 10 + k);
        G::appendSlot(t, scale);
        G::appendOp(t, G::opMul);
        G::appendOp(t, G::opRound);
        g.setExpression(widths[k], t);
        t.count = 0;
        if (k == 0) {
          G::appendSlot(t, scale);
        } else {
          G::appendSlot(t, xs[k - 1]);
          G::appendSlot(t, widths[k - 1]);
          G::appendOp(t, G::opAdd);
        }
        g.setExpression(xs[k], t);
      }
      delete g.takeChangedSet();
    }
    static CViewArea* fakeOwner(int k) { return reinterpret_cast<CViewArea*>(uintptr_t(0x1000 + 16 * k)); }
  };
  Row changed(1.0), fresh(1.25);
  const uint64_t evaluations = changed.g.getEvaluationCount();
  changed.g.setConstantInOrder(changed.scale, 1.25);
  EXPECT_EQ(changed.g.getEvaluationCount() - evaluations, 12u);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(changed.g.value(changed.widths[k]), fresh.g.value(fresh.widths[k])) << k;
    EXPECT_EQ(changed.g.value(changed.xs[k]), fresh.g.value(fresh.xs[k])) << k;
  }
  G::AreaSet* queued = changed.g.takeChangedSet();
  ASSERT_NE(queued, nullptr);
  ASSERT_EQ(queued->areas.count, 7);
  EXPECT_EQ(queued->areas[6], Row::fakeOwner(0));
  delete queued;

  // Slots that read each other under the constant: the depth-first
  // propagation, levels and all.
  test::ConsoleCapture log;
  G g;
  const uint32_t s = g.allocSlot(nullptr), a = g.allocSlot(nullptr), b = g.allocSlot(nullptr);
  G::TokenList t;
  auto read = [](uint32_t id) { return std::vector<Tok>{raw(G::opSlot), raw(id)}; };
  std::vector<Tok> sum = read(s);
  for (const Tok& k : read(b)) sum.push_back(k);
  sum.push_back(op(G::opAdd));
  g.setExpression(a, *build(g, sum, t)); // a = s + b
  std::vector<Tok> half = read(a);
  for (const Tok& k : {num(0.5), op(G::opMul), op(G::opFloor)}) half.push_back(k);
  g.setExpression(b, *build(g, half, t)); // b = floor(a / 2): settles
  g.setConstantInOrder(s, 8);
  EXPECT_EQ(g.value(b), 7);
  EXPECT_EQ(g.value(a), 15);
  EXPECT_TRUE(log.lines().empty());
}

// A chain of 202 slots, each one more than the one before, propagated on a
// thread with a 64 KB stack: levels 1 to 200 are stored, 201 is not.
struct ChainRun {
  std::vector<double> values;
  std::vector<std::string> lines;
};

void* runChain(void* arg) {
  auto* out = static_cast<ChainRun*>(arg);
  test::ConsoleCapture log;
  G g;
  std::vector<uint32_t> ids;
  G::TokenList t;
  for (int i = 0; i < 202; ++i) {
    ids.push_back(g.allocSlot(nullptr));
    if (i == 0) continue;
    t.count = 0;
    G::appendSlot(t, ids[i - 1]);
    g.appendConst(t, 1);
    G::appendOp(t, G::opAdd);
    g.setExpression(ids[i], t);
  }
  g.setConstant(ids[0], 5);
  for (uint32_t id : ids) out->values.push_back(g.value(id));
  out->lines = log.lines();
  return nullptr;
}

TEST(CViewAreaGraph, DeepChainsNeedNoThreadStack) {
  ChainRun run;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 64 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, runChain, &run), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(run.values.size(), 202u);
  EXPECT_EQ(run.values[200], 205);
  EXPECT_EQ(run.values[201], 201); // built at 0 + 201, not reached by the change
  EXPECT_EQ(run.lines, std::vector<std::string>{"Too many recursions (level 201)"});
}

} // namespace
} // namespace zel
