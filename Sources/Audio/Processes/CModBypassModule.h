#pragma once
// The module of "audio:modBypass", one per channel: passes the main input
// (port 0), the bypass input (the channel of port 1 carrying the same
// signal) or, when its channel must be silent, a near-silent noise that
// keeps the filters downstream clear of denormal numbers.
//
// "enable" (allocation 0) switches to the bypass input, or to noise when
// port 1 has no such channel; "group-solo" (allocation 1, every group)
// silences the channels of groups that are not soloed while any group is.
//
// Threads: [audio thread], called by its terminal; init takes the seed
// counter's short lock.

#include "Audio/CAntiDenormalNoise.h"
#include "Audio/Processes/CAudioModule.h"

namespace zel {

class CModBypassModule : public CAudioModule {
public:
  // Seeds the noise from the process-wide seed counter, so that every
  // module makes its own noise.
  void init() override;
  void updateParams() override;
  void process() override;
  bool drawsNoise() const override { return !source(); }
  void registerParams() override;

  const CAudioParamStorage* m_enable = nullptr;
  uint8_t m_enableChanged = 0;
  const CAudioParamStorage* m_groupSolo = nullptr;
  uint8_t m_groupSoloChanged = 0;
  bool m_passMain = false;
  bool m_noise = false;
  CAntiDenormalNoise m_noiseState;
  // A slot of the owner's port 1, or null.
  CAudioChannelEntry** m_bypassInput = nullptr;

  // The buffer passed on; null: noise.
  double* source() const;
};

} // namespace zel
