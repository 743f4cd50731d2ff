#include "Audio/Processes/CModQXRModule.h"

#include <cmath>

#include "Audio/CTALVOContext.h"
#include "Audio/TALVOKernels.h"
#include "Audio/Processes/CAudioProcessTerminalBase.h"

namespace zel {

namespace {

constexpr double kEpsilon = 2.2204461e-16;
constexpr int32_t kDefaultLfeChannel = 5;

// Gives an array n entries; the module's arrays never leave their inline
// storage (at most 16 channels).
template <class T>
void sizeTo(CArray<T>& a, int32_t n) {
  if (a.capacity < uint32_t(n)) a.setCapacity(uint32_t(n));
  a.count = n;
}

} // namespace

bool CModQXRModule::isGainActive(double g) { return std::fabs(g - 1.0) > std::fabs(g) * kEpsilon + kEpsilon; }

void CModQXRModule::registerParams() {
  for (int32_t i = 0; i < kBindingCount; ++i) {
    setChangeFlag(uint32_t(i), &m_bindings[i].changed);
    m_owner->regModuleParam(i, &m_bindings[i].storage);
  }
}

void CModQXRModule::readGain(int32_t index, double* gain, bool* active) const {
  double g = 1.0;
  readParam(m_bindings[index].storage, m_group, m_element, &g);
  *gain = g;
  *active = isGainActive(g);
}

void CModQXRModule::updateParams() {
  bool reroute = m_bindings[kChnMode].changed || m_bindings[kDefChnMode].changed;
  if (m_firstUpdate) {
    m_owner->findPortChannels(m_highInputs, m_inputs, m_inputCount, 1);
    reroute = true;
  }
  if (m_bindings[kMixGain].changed) readGain(kMixGain, &m_mixGain, &m_mixGainActive);
  if (m_bindings[kLfeGain].changed) readGain(kLfeGain, &m_lfeGain, &m_lfeGainActive);
  if (m_bindings[kLfGain].changed) readGain(kLfGain, &m_lfGain, &m_lfGainActive);
  if (m_bindings[kLfeChnIndex].changed) {
    int32_t l = kDefaultLfeChannel;
    readIndex(m_bindings[kLfeChnIndex].storage, m_group, m_element, &l);
    m_lfeChannel = l; // brought into the channel range by computeRouting
    reroute = true;
  }
  if (m_bindings[kLfeHighsMute].changed) {
    double v = 0.0;
    m_highsMute = readParam(m_bindings[kLfeHighsMute].storage, m_group, m_element, &v) && isSwitchOn(v);
    reroute = true;
  }
  if (reroute) computeRouting();
}

void CModQXRModule::computeRouting() {
  const int32_t n = m_inputCount > 0 ? m_inputCount : 0;
  // An index at or past the channel count selects the last channel; none
  // goes below the first.
  if (m_lfeChannel >= n) m_lfeChannel = n - 1;
  if (m_lfeChannel < 0) m_lfeChannel = 0;
  int32_t defaultMode = kModeMove;
  readIndex(m_bindings[kDefChnMode].storage, m_group, m_element, &defaultMode);
  sizeTo(m_keepLow, n);
  sizeTo(m_keepHigh, n);
  sizeTo(m_lowToLfe, n);
  sizeTo(m_modes, n);

  int32_t monitored = 0;
  for (int32_t c = 0; c < n; ++c) {
    if (c == m_lfeChannel) {
      m_modes[c] = kModeMove;
      continue;
    }
    int32_t m = kModeDefault;
    readIndex(m_bindings[kChnMode].storage, m_group, m_element + c, &m);
    m_modes[c] = m == kModeDefault ? defaultMode : m;
    if (m_modes[c] == kModeMon) ++monitored;
  }

  for (int32_t c = 0; c < n; ++c) {
    const int32_t mode = m_modes[c];
    if (monitored > 0) {
      m_keepLow[c] = 0;
      m_keepHigh[c] = 0;
      m_lowToLfe[c] = mode == kModeMon;
    } else if (c == m_lfeChannel) {
      m_keepLow[c] = 1;
      m_keepHigh[c] = !m_highsMute;
      m_lowToLfe[c] = 0;
    } else if (mode == kModeMix) {
      m_keepLow[c] = 1;
      m_keepHigh[c] = 1;
      m_lowToLfe[c] = 1;
    } else {
      m_keepLow[c] = mode == kModeBypass;
      m_keepHigh[c] = 1;
      m_lowToLfe[c] = mode == kModeMove;
    }
  }
}

void CModQXRModule::process() {
  const int32_t n = m_inputCount;
  if (n <= 0) return;
  if (m_keepLow.count != n) computeRouting(); // a layout the module was not updated for
  const int32_t length = int32_t(m_blockLength);
  const int32_t lfe = m_lfeChannel;
  CTALVOContext* k = m_context;
  const double inverseMix = 1.0 / m_mixGain;
  bool pending = m_mixGainActive;

  // The LFE channel's own band into a new buffer, divided by the mix gain
  // that step 5 multiplies back in.
  auto lfeOwn = [&](double*& out, double* band) {
    out = newBlockBuffer();
    if (pending) {
      k->callKernel2P(g_TALVO_mulc, length, &out, &band, inverseMix);
      pending = false;
    } else {
      k->callKernel2(g_TALVO_copy, length, &out, &band);
    }
  };

  for (int32_t c = 0; c < n; ++c) {
    double* low = inputEntry(c)->buffer;
    CAudioChannelEntry* highEntry = m_highInputs[c] ? *m_highInputs[c] : nullptr;
    double* high = highEntry ? highEntry->buffer : nullptr;
    const bool keepHigh = m_keepHigh[c] && high;
    const bool scaleLow = m_lfGainActive && m_modes[c] != kModeBypass;
    double*& out = m_outputs[c].buffer;
    if (!m_keepLow[c] && !keepHigh) {
      out = newBlockBuffer();
      k->callKernel1(g_TALVO_fill0, length, &out);
      if (c == lfe) pending = false;
    } else if (!m_keepLow[c]) {
      if (c == lfe) {
        lfeOwn(out, high);
      } else {
        addPooledRef(high);
        out = high;
      }
    } else if (!keepHigh) {
      if (c == lfe) {
        lfeOwn(out, low);
      } else if (!scaleLow) {
        addPooledRef(low);
        out = low;
      } else {
        out = newBlockBuffer();
        k->callKernel2P(g_TALVO_mulc, length, &out, &low, m_lfGain);
      }
    } else {
      out = newBlockBuffer();
      if (c == lfe || !scaleLow) {
        k->callKernel3(g_TALVO_add2, length, &out, &low, &high);
      } else {
        k->callKernel2P(g_TALVO_mulc, length, &out, &low, m_lfGain);
        k->callKernel2(g_TALVO_add2i, length, &out, &high);
      }
    }
  }

  double*& lfeOut = m_outputs[lfe].buffer;
  if (pending) k->callKernel1P(g_TALVO_mulci, length, &lfeOut, inverseMix);
  for (int32_t c = 0; c < n; ++c) {
    if (!m_lowToLfe[c]) continue;
    double* low = inputEntry(c)->buffer;
    k->callKernel2(g_TALVO_add2i, length, &lfeOut, &low);
  }
  if (m_mixGainActive || m_lfeGainActive) k->callKernel1P(g_TALVO_mulci, length, &lfeOut, m_mixGain * m_lfeGain);
}

} // namespace zel
