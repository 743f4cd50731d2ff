#pragma once
// "audio:fltgen-serial-item": one step of a serial generator. It runs the
// generator at the path in "fltgen" with value slot j replaced by
// pow(value j, "adjust-pow" j) * "adjust" j; both lists are split at ',',
// a piece that does not parse counts as 1.0, and so does a missing one.

#include "Audio/Filters/CAudioFilterGen.h"

namespace zel {

class CAudioFilterSerialGenItem : public CObject {
public:
  CAudioFilterSerialGenItem() = default;

  // Base init, "fltgen" (required), "adjust" and "adjust-pow".
  [[nodiscard]] CError* init() override;

  CAudioFilterGen* getGen() const { return m_gen; }
  // The factor and the exponent of value slot j.
  double factor(int32_t j) const { return j < m_factors.count ? m_factors[j] : 1.0; }
  double exponent(int32_t j) const { return j < m_exponents.count ? m_exponents[j] : 1.0; }

protected:
  ~CAudioFilterSerialGenItem() override = default;

private:
  CAudioFilterGen* m_gen = nullptr; // in the object tree, not owned
  CArray<double> m_factors;
  CArray<double> m_exponents;
};

} // namespace zel
