#include "Audio/Processes/CAudioProcessDefBase.h"

namespace zel {

uint8_t CAudioProcessDefBase::comboModeOf(const CString& text) {
  if (text.equals("avg")) return kComboAvg;
  if (text.equals("max")) return kComboMax;
  return kComboSum;
}

CError* CAudioProcessDefBase::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  m_multibandFreqParam = getAttrString("multiband-freq-param");
  m_multibandCountParam = getAttrString("multiband-count-param");
  m_stackParam = getAttrString("stack-param");
  m_stacked = getAttrBool("is-stacked") ? 1 : 0;
  m_smoothUpdate = getAttrBool("is-smooth-update") ? 1 : 0;
  m_stackIndexShift = getAttrInt("stack-index-shift");
  m_multiband = getAttrBool("is-multiband") ? 1 : 0;
  m_channelStack = getAttrBool("is-channel-stack") ? 1 : 0;
  m_terminalWhole = getAttrBool("is-terminal-whole") ? 1 : 0;
  m_prototype = getAttrBool("is-prototype") ? 1 : 0;
  m_outOfOrder = getAttrBool("is-outoforder") ? 1 : 0;
  m_bypassStateId = getAttrInt("bypass-state-id");
  m_compInput = getAttrBool("is-comp-input") ? 1 : 0;
  m_inputComboMode = comboModeOf(getAttrString("input-combo-mode"));
  if (m_stackIndexShift < 0)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CAudioProcessDefBase_init_InvalidStackIndexShift Invalid stack index shift value '%1' specified.",
                     CString::fromInt(m_stackIndexShift));
  return nullptr;
}

} // namespace zel
