/*
 * Checks how a host's parameter queues become a flat list of CAudioHostParamEvent. CQueue and
 * CChanges play the host; appendQueueEvents walks their queues, thins each to at most 32 points
 * and appends one event per readable point, and keepLastValues folds such a list down to one event
 * per parameter. Since point i has offset i, the offsets in the result tell which points were
 * picked.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Audio/VST/VST3ParamQueues.h"

namespace zel {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// A host's queue: point i at offset i with value i / 1000; refused points
// answer kResultFalse.
class CQueue final : public IParamValueQueue {
public:
  CQueue(ParamID id, int32 points, std::vector<int32> refused = {}) : id(id), points(points), refused(refused) {}
  ParamID PLUGIN_API getParameterId() override { return id; }
  int32 PLUGIN_API getPointCount() override { return points; }
  tresult PLUGIN_API getPoint(int32 index, int32& offset, ParamValue& value) override {
    if (index < 0 || index >= points) return kResultFalse;
    // A refused point leaves offset and value unwritten, so the caller has to look at the result
    // before using them.
    for (int32 r : refused)
      if (r == index) return kResultFalse;
    offset = index;
    value = index / 1000.0;
    return kResultOk;
  }
  tresult PLUGIN_API addPoint(int32, ParamValue, int32&) override { return kNotImplemented; }
  tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
  // Constant counts, because the tests own these objects on the stack and nothing may delete them.
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

private:
  ParamID id;
  int32 points;
  std::vector<int32> refused;
};

class CChanges final : public IParameterChanges {
public:
  // Not owned: the queues must outlive this object. An entry may be null, as one test uses.
  std::vector<IParamValueQueue*> queues;
  int32 PLUGIN_API getParameterCount() override { return int32(queues.size()); }
  IParamValueQueue* PLUGIN_API getParameterData(int32 index) override {
    // The sign is checked before the cast, which would turn -1 into a huge index.
    return index >= 0 && size_t(index) < queues.size() ? queues[size_t(index)] : nullptr;
  }
  IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32&) override { return nullptr; }
  tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
};

std::vector<int32_t> offsetsOf(const CArray<CAudioHostParamEvent>& events) {
  std::vector<int32_t> offsets;
  for (const auto& e : events) offsets.push_back(e.sampleOffset);
  return offsets;
}

// Both ends are included: range(0, 30) has 31 values.
std::vector<int32_t> range(int32_t from, int32_t to) {
  std::vector<int32_t> r;
  for (int32_t i = from; i <= to; ++i) r.push_back(i);
  return r;
}

TEST(VST3ParamQueues, QueuesAreThinnedToThirtyTwoPoints) {
  // With 33 points, one must go. The last point is always kept, so 31 is dropped and 32 takes the
  // final place.
  std::vector<int32_t> upTo33 = range(0, 30);
  upTo33.push_back(32);
  const struct {
    // For 100 points the picks match i * 100 / 32 rounded down: i = 8 gives 25 and i = 30 gives
    // 93. The 32nd would be 96 but is replaced by the last point, 99, so that the queue's end
    // value is not lost.
    int32 points;
    std::vector<int32_t> offsets;
  } cases[] = {
      {0, {}},
      {1, {0}},
      {32, range(0, 31)},
      {33, upTo33},
      {100, {0,  3,  6,  9,  12, 15, 18, 21, 25, 28, 31, 34, 37, 40, 43, 46,
             50, 53, 56, 59, 62, 65, 68, 71, 75, 78, 81, 84, 87, 90, 93, 99}},
  };
  for (const auto& c : cases) {
    CQueue queue(2, c.points);
    CChanges changes;
    changes.queues = {&queue};
    CArray<CAudioHostParamEvent> events;
    appendQueueEvents(&changes, 40, events);
    EXPECT_EQ(offsetsOf(events), c.offsets) << c.points;
    for (const auto& e : events) {
      EXPECT_EQ(e.type, CAudioHostParamEvent::kParamChange);
      EXPECT_EQ(e.hostIndex, 2);
      // Exact comparison is fine here, as both sides do the same division on the same number.
      EXPECT_EQ(e.value, e.sampleOffset / 1000.0);
    }
  }
  // No product overflow on a huge count: the spread stays in range.
  CQueue huge(0, 0x7FFFFFFF);
  CChanges changes;
  changes.queues = {&huge};
  CArray<CAudioHostParamEvent> events;
  appendQueueEvents(&changes, 1, events);
  ASSERT_EQ(events.count, 32);
  EXPECT_EQ(events[31].sampleOffset, 0x7FFFFFFE);
  for (int32_t i = 1; i < 32; ++i) EXPECT_GT(events[i].sampleOffset, events[i - 1].sampleOffset);
}

TEST(VST3ParamQueues, OnlyHostExposedIdsAndReadablePoints) {
  // With 40 exposed parameters the valid ids are 0 to 39, so 999 and 40 are skipped and 39 is the
  // last taken. The refusing queue loses points 1 and 3 and keeps 0 and 2.
  CQueue program(999, 3), atCount(40, 3), last(39, 3), refusing(5, 4, {1, 3}), empty(6, 0);
  CChanges changes;
  changes.queues = {&program, nullptr, &atCount, &last, &refusing, &empty};
  CArray<CAudioHostParamEvent> events;
  appendQueueEvents(&changes, 40, events);
  // Three events from id 39 and two from id 5. They stay in queue order and are not sorted by
  // offset across queues.
  ASSERT_EQ(events.count, 5);
  const int32_t indexes[] = {39, 39, 39, 5, 5};
  const int32_t offsets[] = {0, 1, 2, 0, 2};
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(events[i].hostIndex, indexes[i]) << i;
    EXPECT_EQ(events[i].sampleOffset, offsets[i]) << i;
  }
  // Null changes add nothing and leave the earlier events in the list.
  appendQueueEvents(nullptr, 40, events);
  EXPECT_EQ(events.count, 5);
}

TEST(VST3ParamQueues, FlushCallsKeepTheLastValueOfEachParameter) {
  CArray<CAudioHostParamEvent> events;
  const CAudioHostParamEvent added[] = {{5, 1, 3, 0.1},  {9, 1, 4, 0.2}, {12, 0, 3, 0.9},
                                        {20, 1, 3, 0.3}, {1, 1, 7, 0.4}, {30, 1, 4, 0.5}};
  for (const auto& e : added) events.add(e);
  keepLastValues(events);
  ASSERT_EQ(events.count, 3);
  // Index 3 gets 0.1, 0.9 and 0.3 in turn and keeps 0.3. The order is that of each parameter's
  // last entry in the list, so 7 comes before 4, whose final value was added after it.
  const int32_t indexes[] = {3, 7, 4};
  const double values[] = {0.3, 0.4, 0.5};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].hostIndex, indexes[i]);
    EXPECT_EQ(events[i].value, values[i]);
    // The original offsets 20, 1 and 30 are all reset to 0.
    EXPECT_EQ(events[i].sampleOffset, 0);
  }
  // Repeated flushes stay bounded.
  for (int round = 0; round < 100; ++round) {
    // Each round adds six events to the three kept and folds the nine back to three; without that,
    // the list would grow by six every time.
    for (const auto& e : added) events.add(e);
    keepLastValues(events);
  }
  EXPECT_EQ(events.count, 3);
}

} // namespace
} // namespace zel
