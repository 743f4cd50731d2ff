#pragma once
// "audio:fltgen-serial": a cascade. Each "audio:fltgen-serial-item" child,
// in child order, runs its generator with its adjusted values, so the stages
// come out in processing order.

#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterSerialGenItem.h"

namespace zel {

class CAudioFilterSerialGen : public CAudioFilterGen {
public:
  CAudioFilterSerialGen() = default;

  // Base initChilds, then collects the items.
  [[nodiscard]] CError* initChilds() override;
  void generate(CArray<CTALVOFilterStage*>& stages, const CTALVOFilterParams& params, CTALVOContext* context,
                double sampleRate) const override;

protected:
  ~CAudioFilterSerialGen() override = default;

private:
  CArray<CAudioFilterSerialGenItem*> m_items; // children, not owned
};

} // namespace zel
