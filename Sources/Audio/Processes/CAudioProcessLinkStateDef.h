#pragma once
// A link state of a container definition: the parameter (a full name, used
// as written) whose rounded value selects which group of link definitions
// is in force. No creator tag makes one; containers built in code may hold
// it.
//
// Built once, then read from [any thread].

#include <cstdint>

#include "Core/CObject.h"

namespace zel {

class CAudioParamStorage;

class CAudioProcessLinkStateDef : public CObject {
public:
  // The state an unformatted parameter gives.
  static constexpr int32_t kNoState = -99999;

  [[nodiscard]] CError* init() override;

  const CString& getParamName() const { return m_paramName; }

  // [audio thread] The state that the audio-side values give for a group:
  // element 0 of the group (group 0 when single-group), its default when the
  // group lies past the values or holds no element, rounded half away from
  // zero and clamped to 32 bits; kNoState when the storage has no format or
  // the value is not a number.
  static int32_t stateOf(const CAudioParamStorage& values, int32_t group);

protected:
  ~CAudioProcessLinkStateDef() override = default;

private:
  CString m_paramName;
};

} // namespace zel
