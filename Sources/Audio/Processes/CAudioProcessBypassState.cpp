#include "Audio/Processes/CAudioProcessBypassState.h"

#include <cmath>

#include "Audio/CAudioParamStorage.h"
#include "Audio/Processes/CAudioProcessBypassStateDef.h"

namespace zel {

namespace {

double readValue(const CAudioParamStorage* values, uint32_t group, int32_t element) {
  if (!values || !values->formatted) return 0.0;
  // The storage's read rule: past the groups or elements, the defaults.
  return values->getValue(values->format.singleGroup ? 0 : int32_t(group), values->format.singleElement ? 0 : element,
                          0);
}

bool near(double v, double target) { return std::fabs(v - target) <= 0.1; }

} // namespace

bool testBypassState(const CAudioProcessBypassState& state, int32_t element) {
  const CAudioProcessBypassStateDef& def = *state.definition;
  const double v = readValue(state.values, state.group, element);
  const bool inverted = def.isInverted();
  if (def.getAndParamName().isEmpty()) {
    const bool result = def.getRange().valid ? def.getRange().contains(v) : near(v, def.getValue());
    return result != inverted;
  }
  const double w = readValue(state.andValues, state.group, element);
  if (def.getRange().valid && def.getAndRange().valid)
    return (def.getRange().contains(v) && def.getAndRange().contains(w)) != inverted;
  // Without both ranges both parameters are compared by value.
  if (!inverted) return near(v, def.getValue()) && near(w, def.getAndValue());
  return !near(v, def.getValue()) || !near(w, def.getAndValue());
}

} // namespace zel
