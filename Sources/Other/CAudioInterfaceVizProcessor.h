#pragma once
// The editor-side receiver of the visualisation updates of an audio
// interface client: the client hands "start-viz", "stop-viz",
// "clear-client", "viz-data" and "export-slot-names" on to its one
// processor (the editor's CVizExchange), the two payloads as the update
// reader positioned after the update's name. Everything runs on the
// [main thread], with the client's update lock held.

#include "Core/CCheckedObject.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"

namespace zel {

class CAudioInterfaceVizProcessor : public CCheckedObject {
public:
  virtual ~CAudioInterfaceVizProcessor() = default;
  virtual void onStartViz() = 0;
  virtual void onStopViz() = 0;
  virtual void onClearClient() = 0;
  // The "viz-data" payload: block time, source blocks, end mark.
  [[nodiscard]] virtual CError* onVizData(CInputStream& in) = 0;
  // The "export-slot-names" payload.
  [[nodiscard]] virtual CError* onExportSlotNames(CInputStream& in) = 0;
};

} // namespace zel
