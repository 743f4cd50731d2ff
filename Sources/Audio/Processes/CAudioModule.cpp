#include "Audio/Processes/CAudioModule.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Audio/CAudioParamStorage.h"
#include "Audio/CTALVOBufferPool.h"
#include "Core/CMemPool.h"

namespace zel {

CAudioModule::~CAudioModule() { freeChangeFlags(); }

void CAudioModule::freeChangeFlags() {
  if (m_changeFlags != m_inlineFlags) poolFree(m_changeFlags);
  m_changeFlags = m_inlineFlags;
  m_flagCapacity = 0;
}

void CAudioModule::allocChangeFlags(uint32_t n) {
  freeChangeFlags();
  if (n > kInlineFlags) m_changeFlags = static_cast<uint8_t**>(poolAlloc(sizeof(uint8_t*) * n));
  std::memset(m_changeFlags, 0, sizeof(uint8_t*) * (n > kInlineFlags ? n : kInlineFlags));
  m_flagCapacity = n;
}

void CAudioModule::setChangeFlag(uint32_t index, uint8_t* flag) {
  if (index < m_flagCapacity) m_changeFlags[index] = flag;
}

void CAudioModule::processModules(CAudioModule* const* modules, int32_t count) {
  for (int32_t i = 0; i < count; ++i) modules[i]->process();
}

bool CAudioModule::readParam(const CAudioParamStorage* storage, int32_t group, int32_t element, double* value) {
  if (!storage || !storage->formatted) return false;
  if (storage->format.singleGroup) group = 0;
  if (storage->format.singleElement) element = 0;
  if (group >= 0 && element >= 0 && group < storage->getGroupCount() && element < storage->getElementCount(group)) {
    *value = storage->getValue(group, element, 0);
    return true;
  }
  const int32_t defaults = storage->getDefaultElementCount();
  if (defaults <= 0) return false;
  const int32_t size = storage->format.elementSize > 0 ? storage->format.elementSize : 1;
  const int32_t e = element >= 0 && element < defaults ? element : 0;
  *value = storage->defaults[e * size];
  return true;
}

bool CAudioModule::roundIndex(double value, int32_t* out) {
  if (!std::isfinite(value)) return false;
  const double r = value < 0 ? -std::floor(0.5 - value) : std::floor(value + 0.5);
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    *out = std::numeric_limits<int32_t>::max();
  else if (r <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    *out = std::numeric_limits<int32_t>::min();
  else
    *out = static_cast<int32_t>(r);
  return true;
}

bool CAudioModule::readIndex(const CAudioParamStorage* storage, int32_t group, int32_t element, int32_t* out) {
  double v = 0;
  return readParam(storage, group, element, &v) && roundIndex(v, out);
}

} // namespace zel
