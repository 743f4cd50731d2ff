#pragma once
// The host's "Program" parameter (id 999): a list parameter that selects
// among the instance's programs, and the one program list "Programs" of the
// same id. Normalised value v names program round(v x (count - 1)), half
// away from zero; with a single program that program is 0.0. Program names
// are the stored preset names without their registry prefix (the part
// before the first ':').
//
// The host selects a program by setting the parameter; changed() switches
// the registry's current program with the originator it was given (the
// instance), whose program listener then ignores the switch.

#include <atomic>
#include <cstdint>

#include "Core/CString.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "public.sdk/source/vst/vstparameters.h"

namespace zel {

class CAudioParamRegistry;

class CAudioWrapperVST3ProgramParameter : public Steinberg::Vst::Parameter {
public:
  // The parameter's id and the program list's id.
  static constexpr Steinberg::Vst::ParamID kId = 999;
  static constexpr Steinberg::Vst::ProgramListID kListId = 999;
  // Flags: is-list and is-program-change.
  static constexpr Steinberg::int32 kFlags =
      Steinberg::Vst::ParameterInfo::kIsList | Steinberg::Vst::ParameterInfo::kIsProgramChange;

  // [main thread] Takes the registry's program count (kept until the next
  // initialisation) and current program. Neither pointer is owned; the
  // originator is handed to program switches.
  CAudioWrapperVST3ProgramParameter(CAudioParamRegistry* registry, const void* originator);

  // [any thread] v x (count - 1) and index / (count - 1); 0 with one program.
  Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue valueNormalized) const override;
  Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plainValue) const override;
  // [main thread] The name of the program the value names (empty beyond the
  // programs).
  void toString(Steinberg::Vst::ParamValue valueNormalized, Steinberg::Vst::String128 string) const override;
  // Programs are not chosen by text: always false.
  bool fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& valueNormalized) const override;
  // [main thread] Switches the registry to the program the current value
  // names (an invalid or unchanged one does nothing), then tells the SDK's
  // dependents.
  void changed(Steinberg::int32 message = kChanged) override;

  Steinberg::int32 getProgramCount() const { return m_programCount; }
  // The program a normalised value names; -1 when it names none.
  Steinberg::int32 programOf(Steinberg::Vst::ParamValue valueNormalized) const;
  // [any thread] The program's shown name; empty beyond the programs.
  CString programName(Steinberg::int32 index) const;
  // [any thread] After a switch made elsewhere: the current value becomes
  // the registry's current program, without changed(); returns that value.
  // switched, when given, tells whether the value was another before.
  double followCurrentProgram(bool* switched = nullptr);

  // IUnitInfo's program-list queries for a component whose program
  // parameter is param (null before initialisation: no list reaches them).
  // [main thread] List index 0 is "Programs" (id 999): kResultOk; any other
  // index kResultFalse.
  static Steinberg::tresult getProgramListInfo(const CAudioWrapperVST3ProgramParameter* param,
                                               Steinberg::int32 listIndex, Steinberg::Vst::ProgramListInfo& info);
  // [main thread] List 999 only (else kResultFalse): the program's name, or
  // the empty text for any index beyond the programs, with kResultOk.
  static Steinberg::tresult getProgramName(const CAudioWrapperVST3ProgramParameter* param,
                                           Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                           Steinberg::Vst::String128 name);

  OBJ_METHODS(CAudioWrapperVST3ProgramParameter, Parameter)

private:
  std::atomic_ref<double> current() const { return std::atomic_ref<double>(const_cast<double&>(valueNormalized)); }

  Steinberg::int32 m_programCount;
  CAudioParamRegistry* m_registry;
  const void* m_originator;
};

} // namespace zel
