#include "Audio/Processes/CModBypassModule.h"

#include "Audio/CAudioParamStorage.h"
#include "Audio/CTALVOBufferPool.h"
#include "Audio/Processes/CAudioProcessTerminalBase.h"
#include "Core/CSeedCounter.h"

namespace zel {

void CModBypassModule::registerParams() {
  setChangeFlag(0, &m_enableChanged);
  m_owner->regModuleParam(0, &m_enable);
  setChangeFlag(1, &m_groupSoloChanged);
  m_owner->regModuleParam(1, &m_groupSolo);
}

void CModBypassModule::init() { m_noiseState.seed(g_seedCounter.draw() + 1); }

void CModBypassModule::updateParams() {
  if (m_firstUpdate) {
    CAudioChannelEntry** found[1] = {};
    m_owner->findPortChannels(found, m_inputs, 1, 1);
    m_bypassInput = found[0];
  }
  m_noise = false;
  double v = 0.0;
  if (!readParam(m_enable, m_group, m_element, &v)) {
    m_passMain = true;
  } else {
    // A value that is no number counts as off, like every switch.
    const bool on = isSwitchOn(v);
    m_passMain = !on;
    if (on && !m_bypassInput) {
      m_noise = true;
      return;
    }
  }
  bool anySolo = false, ownSolo = false;
  if (const CAudioParamStorage* s = m_groupSolo; s && s->formatted)
    for (int32_t g = 0; g < s->getGroupCount(); ++g) {
      if (s->getElementCount(g) < 1 || !isSwitchOn(s->getValue(g, 0, 0))) continue;
      anySolo = true;
      if (g == m_group) ownSolo = true;
    }
  m_noise = anySolo && !ownSolo;
  if (m_noise) m_passMain = false;
}

double* CModBypassModule::source() const {
  if (m_passMain) return m_inputCount > 0 ? inputEntry(0)->buffer : nullptr;
  if (!m_noise && m_bypassInput) return (*m_bypassInput)->buffer;
  return nullptr;
}

void CModBypassModule::process() {
  double* source = this->source();
  if (source) {
    addPooledRef(source);
  } else {
    // Noise, also for an input whose producer delivered nothing.
    source = newBlockBuffer();
    fillAntiDenormalNoise(m_noiseState, source, int32_t(m_blockLength));
  }
  m_outputs[0].buffer = source;
}

} // namespace zel
