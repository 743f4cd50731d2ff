#include "Audio/Filters/CAudioFilterSerialGen.h"

#include <cmath>

namespace zel {

CError* CAudioFilterSerialGen::initChilds() {
  if (CError* e = CAudioFilterGen::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  m_items.count = 0;
  for (CObject* child : getChildren())
    if (auto* item = objectAs<CAudioFilterSerialGenItem>(child)) m_items.add(item);
  return nullptr;
}

void CAudioFilterSerialGen::generate(CArray<CTALVOFilterStage*>& stages, const CTALVOFilterParams& params,
                                     CTALVOContext* context, double sampleRate) const {
  // The adjustment goes by value slot, not by name. Up to 8 values stay in
  // the array's own slots.
  const int32_t n = int32_t(params.count);
  CArray<double> scratch;
  if (n > 0) scratch.setCapacity(uint32_t(n));
  scratch.count = n;
  CTALVOFilterParams adjusted = params;
  adjusted.values = scratch.data;
  for (const CAudioFilterSerialGenItem* item : m_items) {
    CAudioFilterGen* gen = item->getGen();
    if (!gen) continue;
    for (int32_t j = 0; j < n; ++j) scratch[j] = std::pow(params.values[j], item->exponent(j)) * item->factor(j);
    gen->generate(stages, adjusted, context, sampleRate);
  }
}

} // namespace zel
