#include "Audio/VST/VST3ParamQueues.h"

namespace zel {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr int32_t kMaxPoints = 32;

void appendPoint(IParamValueQueue* queue, int32_t index, int32_t hostIndex, CArray<CAudioHostParamEvent>& events) {
  int32 offset = 0;
  ParamValue value = 0;
  if (queue->getPoint(index, offset, value) != kResultOk) return;
  events.add({offset, CAudioHostParamEvent::kParamChange, hostIndex, value});
}

} // namespace

void appendQueueEvents(IParameterChanges* changes, int32_t hostParamCount, CArray<CAudioHostParamEvent>& events) {
  if (!changes) return;
  const int32 queues = changes->getParameterCount();
  for (int32 q = 0; q < queues; ++q) {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (!queue) continue;
    const ParamID id = queue->getParameterId();
    if (id >= uint32_t(hostParamCount < 0 ? 0 : hostParamCount)) continue;
    const int32 n = queue->getPointCount();
    if (n <= 0) continue;
    const int32_t m = n < kMaxPoints ? n : kMaxPoints;
    // Evenly spread points, then the last; the product in 64 bits.
    for (int32_t k = 0; k + 1 < m; ++k) appendPoint(queue, int32_t(int64_t(k) * n / m), int32_t(id), events);
    appendPoint(queue, n - 1, int32_t(id), events);
  }
}

void keepLastValues(CArray<CAudioHostParamEvent>& events) {
  int32_t kept = 0;
  for (int32_t i = 0; i < events.count; ++i) {
    const CAudioHostParamEvent& e = events[i];
    if (e.type != CAudioHostParamEvent::kParamChange) continue;
    bool later = false;
    for (int32_t j = i + 1; j < events.count && !later; ++j)
      later = events[j].type == CAudioHostParamEvent::kParamChange && events[j].hostIndex == e.hostIndex;
    if (later) continue;
    events[kept] = e;
    events[kept].sampleOffset = 0;
    ++kept;
  }
  events.count = kept;
}

} // namespace zel
