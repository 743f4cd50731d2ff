#include "Audio/Processes/CAudioProcessDefBase.h"

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CAudioProcessEnv.h"
#include "Audio/Processes/CAudioProcessMB.h"
#include "Audio/Processes/CAudioProcessStack.h"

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
  // Read here, while the shared data loads, so that the splits that
  // instances build later only read the definition.
  m_multibandPre = getAttrString("multiband-pre");
  m_multibandLp = getAttrString("multiband-lp");
  m_multibandHp = getAttrString("multiband-hp");
  m_multibandPtPorts = getAttrString("multiband-pt-ports");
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

CError* CAudioProcessDefBase::createProcess(CAudioProcessBase** slot, const CString& fullName, CAudioProcessEnv* env,
                                            uint32_t group, int32_t element, CTALVOBufferPool* pool, bool instance,
                                            bool band) {
  // The multiband test comes first: a definition that is both becomes a
  // split, whose bands (both flags set) are the definition's own class.
  CAudioProcessBase* process = nullptr;
  if (isMultiband() && !band)
    process = new CAudioProcessMB();
  else if (isStacked() && !instance)
    process = new CAudioProcessStack();
  else
    process = newProcess();
  process->setup(&fullName, this, env, group, instance || band, element + getStackIndexShift(), pool);

  if (!instance && !band) {
    CAudioParamCollector* collector = env->collector;
    for (const CAudioParamRemapDef* remap : getRemaps())
      for (int32_t i = 0; i < remap->getCount(); ++i) {
        const CString oldName = resolveRelativeName(remap->getOldName(i), fullName);
        const CString newName = resolveRelativeName(remap->getNewName(i), fullName);
        if (CError* e = collector->addParamRemap(oldName, newName)) {
          delete process;
          return ZEL_PASS_ERROR(e, getFullName());
        }
        process->addRemapName(oldName);
      }
    registerParams(fullName, collector);
    for (const CFilterRecord* r : getFilterDefs())
      if (CError* e = process->createParamFilter(r->object, r->relativeName, this)) {
        delete process;
        return ZEL_PASS_ERROR(e, getFullName());
      }
  }

  process->postCreate();
  delete *slot;
  *slot = process;
  if (CError* e = process->init()) {
    // Nothing half-built stays in the slot.
    process->disconnectAll();
    delete process;
    *slot = nullptr;
    return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

} // namespace zel
