#pragma once
// The bass-management module: one instance sees every channel twice, the low
// band of channel c at input c (port 0) and its high band at port 1. By each
// channel's mode it keeps the low band, the high band or both, sums the low
// bands that channels give up into the LFE channel and applies the mix, LFE
// and LF gains.
//
// Modes: 0 Move (high band; low to the LFE), 1 Mix (LF gain x low + high;
// low to the LFE), 2 Mute (high band), 3 Bypass (low + high), 4 Mon, -1
// follows the default mode. The LFE channel outputs K x (its own low band,
// plus its own high band unless the highs are muted) + G x K x (the low bands
// it receives). While any channel is in Mon, every channel is silent except
// the LFE channel, which carries G x K x the low bands of the Mon channels.
//
// Allocation indexes: 0 "mix-gain" (G), 1 "lfe-gain" (K), 2 "lf-gain", 3
// "chn-mode" (one element per channel), 4 "def-chn-mode", 5 "lfe-chn-index",
// 6 "lfe-highs-mute". Unformatted storages read as 1.0, 1.0, 1.0, -1, 0, 5
// and off.
//
// The module keeps no signal between blocks. Every slot is called by its
// terminal on the [audio thread] (creation and registerParams also on the
// thread that builds the graph); nothing locks.

#include <cstdint>

#include "Audio/Processes/CAudioModule.h"
#include "Core/CArray.h"

namespace zel {

class CModQXRModule : public CAudioModule {
public:
  enum : int32_t { kMixGain, kLfeGain, kLfGain, kChnMode, kDefChnMode, kLfeChnIndex, kLfeHighsMute, kBindingCount };
  enum : int32_t { kModeDefault = -1, kModeMove = 0, kModeMix = 1, kModeMute = 2, kModeBypass = 3, kModeMon = 4 };

  struct CBinding {
    const CAudioParamStorage* storage;
    uint8_t changed;
  };

  CModQXRModule() = default;

  void registerParams() override;
  // Reads the parameters whose flags are raised; on the first update also
  // finds the high-band channels. Recomputes the routing when a mode, the
  // LFE channel, the highs mute or the layout changed.
  void updateParams() override;
  // Stores one referenced buffer in every output entry; nothing without
  // inputs.
  void process() override;

  // A gain differs from 1 beyond the rounding of one operation.
  static bool isGainActive(double g);

  // Inspection.
  const CBinding& binding(int32_t index) const { return m_bindings[index]; }
  CAudioChannelEntry** highInput(int32_t c) const { return m_highInputs[c]; }
  double mixGain() const { return m_mixGain; }
  double lfeGain() const { return m_lfeGain; }
  double lfGain() const { return m_lfGain; }
  bool isMixGainActive() const { return m_mixGainActive; }
  bool isLfeGainActive() const { return m_lfeGainActive; }
  bool isLfGainActive() const { return m_lfGainActive; }
  int32_t lfeChannel() const { return m_lfeChannel; }
  bool highsMuted() const { return m_highsMute; }
  const CArray<uint8_t>& keepLow() const { return m_keepLow; }
  const CArray<uint8_t>& keepHigh() const { return m_keepHigh; }
  const CArray<uint8_t>& lowToLfe() const { return m_lowToLfe; }
  const CArray<int32_t>& modes() const { return m_modes; }

private:
  void computeRouting();
  // A gain binding into its value (1.0 when unformatted) and active flag.
  void readGain(int32_t index, double* gain, bool* active) const;

  CBinding m_bindings[kBindingCount] = {};
  CAudioChannelEntry** m_highInputs[kMaxInputs] = {};
  double m_mixGain = 1.0;
  bool m_mixGainActive = false;
  double m_lfeGain = 1.0;
  bool m_lfeGainActive = false;
  double m_lfGain = 1.0;
  bool m_lfGainActive = false;
  int32_t m_lfeChannel = 5;
  bool m_highsMute = false;
  // One entry per input channel; never beyond the inline storage, since a
  // module has at most 16 inputs.
  CArray<uint8_t> m_keepLow;
  CArray<uint8_t> m_keepHigh;
  CArray<uint8_t> m_lowToLfe;
  CArray<int32_t> m_modes;
};

} // namespace zel
