#pragma once
// The filter generators' kernel sets of one kernel context, entered in the
// context under id 65535 and made on first use. Sets are never removed
// before the context is released. [audio thread], like the context.

#include <cstdint>

#include "Audio/CTALVOContext.h"
#include "Core/CTreeMap.h"

namespace zel {

// The kernels that initialise, update and run one kind of filter stage, and
// the size of its state.
struct CTALVOFilterKernelSet {
  const CTALVOKernelRecord* init;
  const CTALVOKernelRecord* update;
  const CTALVOKernelRecord* process;
  uint32_t stateSize; // bytes
};

class CTALVOFilterWorkspace : public CTALVOContextWorkspace {
public:
  static constexpr uint32_t kId = 65535;
  // Kernel-set ids: first-order low-pass, high-pass, biquad kinds 0 to 4 from
  // 11 up, first-order high-pass with output gain.
  static constexpr uint32_t kFirstOrderLowPass = 9;
  static constexpr uint32_t kFirstOrderHighPass = 10;
  static constexpr uint32_t kBiquadBase = 11;
  static constexpr uint32_t kFirstOrderHighPassGain = 16;

  explicit CTALVOFilterWorkspace(CTALVOContext* owner) : m_owner(owner) {}

  // The set of that id, entered on first use; null for an id no generator
  // makes.
  const CTALVOFilterKernelSet* getKernelSet(uint32_t id);
  CTALVOContext* owner() const { return m_owner; }
  uint32_t setCount() const { return m_sets.count; }

private:
  CTreeMap<uint32_t, CTALVOFilterKernelSet> m_sets;
  CTALVOContext* m_owner;
};

} // namespace zel
