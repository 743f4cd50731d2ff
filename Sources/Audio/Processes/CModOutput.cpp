#include "Audio/Processes/CModOutput.h"

#include "Audio/CAudioEnv.h"
#include "Audio/Processes/CAudioProcessEnv.h"

namespace zel {

void CModOutput::update() {
  if (m_formatChanged && m_env && m_env->audioEnv) m_env->audioEnv->setLatency(m_inputLatency);
}

} // namespace zel
