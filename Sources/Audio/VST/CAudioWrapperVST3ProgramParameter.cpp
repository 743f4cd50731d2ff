#include "Audio/VST/CAudioWrapperVST3ProgramParameter.h"

#include <cmath>

#include "Audio/CAudioParamRegistry.h"
#include "Audio/VST/VST3Text.h"

namespace zel {

using namespace Steinberg;
using namespace Steinberg::Vst;

CAudioWrapperVST3ProgramParameter::CAudioWrapperVST3ProgramParameter(CAudioParamRegistry* registry,
                                                                     const void* originator)
    : m_programCount(registry->getProgramCount()), m_registry(registry), m_originator(originator) {
  info.id = kId;
  copyToString128(CString("Program"), info.title);
  copyToString128(CString(), info.shortTitle);
  copyToString128(CString(), info.units);
  info.stepCount = m_programCount > 1 ? m_programCount - 1 : 0;
  info.defaultNormalizedValue = 0.0;
  info.unitId = kRootUnitId;
  info.flags = kFlags;
  valueNormalized = toNormalized(registry->getCurrentProgram());
}

ParamValue CAudioWrapperVST3ProgramParameter::toPlain(ParamValue valueNormalized) const {
  return m_programCount > 1 ? valueNormalized * double(m_programCount - 1) : 0.0;
}

ParamValue CAudioWrapperVST3ProgramParameter::toNormalized(ParamValue plainValue) const {
  return m_programCount > 1 ? plainValue / double(m_programCount - 1) : 0.0;
}

int32 CAudioWrapperVST3ProgramParameter::programOf(ParamValue valueNormalized) const {
  const double plain = toPlain(valueNormalized);
  // Outside this range (NaN included) the rounded index names no program.
  if (!(plain > -0.5 && plain < double(m_programCount) - 0.5)) return -1;
  return int32(std::round(plain));
}

CString CAudioWrapperVST3ProgramParameter::programName(int32 index) const {
  CString id, shown;
  CAudioParamRegistry::splitPresetName(m_registry->getProgramName(index), id, shown);
  return shown;
}

void CAudioWrapperVST3ProgramParameter::toString(ParamValue valueNormalized, String128 string) const {
  copyToString128(programName(programOf(valueNormalized)), string);
}

bool CAudioWrapperVST3ProgramParameter::fromString(const TChar*, ParamValue&) const { return false; }

void CAudioWrapperVST3ProgramParameter::changed(int32 message) {
  const int32 index = programOf(current().load(std::memory_order_relaxed));
  if (index >= 0) m_registry->setCurrentProgram(index, m_originator);
  Parameter::changed(message);
}

double CAudioWrapperVST3ProgramParameter::followCurrentProgram(bool* switched) {
  const double v = toNormalized(m_registry->getCurrentProgram());
  const double before = current().exchange(v, std::memory_order_relaxed);
  if (switched) *switched = before != v;
  return v;
}

tresult CAudioWrapperVST3ProgramParameter::getProgramListInfo(const CAudioWrapperVST3ProgramParameter* param,
                                                              int32 listIndex, ProgramListInfo& info) {
  if (!param || listIndex != 0) return kResultFalse;
  info.id = kListId;
  info.programCount = param->m_programCount;
  copyToString128(CString("Programs"), info.name);
  return kResultOk;
}

tresult CAudioWrapperVST3ProgramParameter::getProgramName(const CAudioWrapperVST3ProgramParameter* param,
                                                          ProgramListID listId, int32 programIndex, String128 name) {
  if (!param || listId != kListId) return kResultFalse;
  copyToString128(param->programName(programIndex), name);
  return kResultOk;
}

} // namespace zel
