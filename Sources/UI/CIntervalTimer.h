#pragma once
// "ui:interval-timer": a timer that rides on its window's frames. It listens
// to "render" of the window of its nearest view ancestor and sends "tick" at
// the first frame at least "interval" seconds (default 0: every frame) after
// its last tick or its creation, so at most once a frame. Times come from the
// main loop's clock.
//
// Everything runs on the [main thread].

#include <cstdint>

#include "Core/CObject.h"

namespace zel {

class CIntervalTimer : public CObject {
public:
  CIntervalTimer();

  static CObject* create();
  // CObject's entries, then "interval" and the event "update-timer".
  static void registerHandlers(CClassTable& table);

  // Listens to the window's "render".
  [[nodiscard]] CError* initChilds() override;
  [[nodiscard]] virtual CError* attrInterval(CAttrValue& value);
  [[nodiscard]] virtual CError* onUpdateTimer();

  double getInterval() const { return interval; }

protected:
  ~CIntervalTimer() override = default;

private:
  double interval = 0.0;
  // Nanoseconds of the main loop's clock.
  uint64_t lastTick = 0;
};

} // namespace zel
