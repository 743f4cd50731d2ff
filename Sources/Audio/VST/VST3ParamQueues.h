#pragma once
// The host's automation of one block as host parameter events: every queue
// of a host-exposed parameter, thinned to at most 32 points (the last point
// always among them), appended in queue order.
//
// [audio thread] Allocates only when the list grows past every earlier
// block (from the pools).

#include "Audio/CAudioHostParamEvent.h"
#include "Core/CArray.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace zel {

// Appends the events of changes (null: none). Queues of ids outside
// 0 .. hostParamCount - 1, and points the queue refuses to read, give none.
void appendQueueEvents(Steinberg::Vst::IParameterChanges* changes, int32_t hostParamCount,
                       CArray<CAudioHostParamEvent>& events);

// For a call that processes nothing: keeps one event per parameter, its
// last value at offset 0, in the order of those last events, so that
// flush-only calls never grow the list without end.
void keepLastValues(CArray<CAudioHostParamEvent>& events);

} // namespace zel
