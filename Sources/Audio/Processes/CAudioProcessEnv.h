#pragma once
// The environment of one plug-in instance that every process of it keeps:
// owned by the wrapper, filled before the first process is made and read
// from [any thread] afterwards.

namespace zel {

class CAudioEnv;
struct CAudioBlockSchedule;
class CAudioParamCollector;
class CAudioVizCollector;
class CTALVOBufferPool;
class CTALVOContext;

struct CAudioProcessEnv {
  CAudioEnv* audioEnv = nullptr;
  CTALVOContext* context = nullptr;
  CAudioParamCollector* collector = nullptr;
  CAudioVizCollector* vizCollector = nullptr;
  CTALVOBufferPool* pool = nullptr; // the kernel context's pool 0
  // The wrapper's; active while the graph runs once for a whole host block.
  CAudioBlockSchedule* schedule = nullptr;
};

} // namespace zel
