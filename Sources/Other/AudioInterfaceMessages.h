#pragma once
// The requests and updates of the audio interface (visualisation data and
// the audio facts of the instance), in the record form of
// ParamInterfaceRequests.h: the message name and the fields in message
// order, listed once for both directions. "viz-data" and
// "export-slot-names" carry the visualisation collector's payloads after
// their names, written straight into the message stream.

#include <cstdint>

#include "Core/CString.h"
#include "Other/ParamInterfaceRequests.h"

namespace zel {

// A message of its name alone.
template <const char* Name>
struct CParamMessageBare {
  static constexpr const char* kName = Name;

  template <class Self, class Fields>
  static void fields(Self&, Fields&) {}
};

// "listen-viz": the export slot (all-ones: the instance's own source), the
// source name and the listener id the client gives the subscription.
struct CParamRequestListenViz {
  static constexpr const char* kName = "listen-viz";
  int32_t slot = -1;
  CString source;
  int32_t listenerId = 0;

  template <class Self, class Fields>
  static void fields(Self& r, Fields& f) {
    f.i32(r.slot);
    f.string(r.source);
    f.i32(r.listenerId);
  }
};

// An id and a rate in Hz: "request-viz-data" (the client id and its
// display rate) and "update-sample-rate" (the base's serial, 1 for its
// first, and the sample rate).
template <const char* Name>
struct CParamMessageIdRate {
  static constexpr const char* kName = Name;
  int32_t id = 0;
  double rate = 0.0;

  template <class Self, class Fields>
  static void fields(Self& r, Fields& f) {
    f.i32(r.id);
    f.f64(r.rate);
  }
};

inline constexpr char kUnlistenViz[] = "unlisten-viz";
inline constexpr char kRequestExportSlotNames[] = "request-export-slot-names";
inline constexpr char kRequestInternalChannelCount[] = "request-internal-channel-count";
inline constexpr char kRequestGroupCount[] = "request-group-count";
inline constexpr char kRequestIOChannelCounts[] = "request-io-channel-counts";
inline constexpr char kRequestSampleRate[] = "request-sample-rate";
inline constexpr char kImportChannelLabels[] = "import-channel-labels";
inline constexpr char kClearClient[] = "clear-client";
inline constexpr char kStartViz[] = "start-viz";
inline constexpr char kStopViz[] = "stop-viz";
inline constexpr char kUpdateInternalChannelCount[] = "update-internal-channel-count";
inline constexpr char kUpdateGroupCount[] = "update-group-count";
inline constexpr char kVizData[] = "viz-data";
inline constexpr char kExportSlotNames[] = "export-slot-names";
inline constexpr char kRequestVizData[] = "request-viz-data";
inline constexpr char kUpdateSampleRate[] = "update-sample-rate";

using CParamRequestUnlistenViz = CParamRequestWord<kUnlistenViz>;
using CParamRequestExportSlotNames = CParamRequestWord<kRequestExportSlotNames>;
using CParamRequestInternalChannelCount = CParamRequestWord<kRequestInternalChannelCount>;
using CParamRequestGroupCount = CParamRequestWord<kRequestGroupCount>;
using CParamRequestIOChannelCounts = CParamRequestWord<kRequestIOChannelCounts>;
using CParamRequestSampleRate = CParamRequestWord<kRequestSampleRate>;
using CParamRequestImportChannelLabels = CParamMessageBare<kImportChannelLabels>;
using CParamRequestVizData = CParamMessageIdRate<kRequestVizData>;

using CParamUpdateClearClient = CParamMessageBare<kClearClient>;
using CParamUpdateStartViz = CParamMessageBare<kStartViz>;
using CParamUpdateStopViz = CParamMessageBare<kStopViz>;
using CParamUpdateInternalChannelCount = CParamRequestWord<kUpdateInternalChannelCount>;
using CParamUpdateGroupCount = CParamRequestWord<kUpdateGroupCount>;
using CParamUpdateSampleRate = CParamMessageIdRate<kUpdateSampleRate>;

// Input (side-chain included), output and side-chain channel counts.
struct CParamUpdateIOChannelCounts {
  static constexpr const char* kName = "update-io-channel-counts";
  int32_t inputs = 1;
  int32_t outputs = 1;
  int32_t sideChain = 0;

  template <class Self, class Fields>
  static void fields(Self& r, Fields& f) {
    f.i32(r.inputs);
    f.i32(r.outputs);
    f.i32(r.sideChain);
  }
};

} // namespace zel
