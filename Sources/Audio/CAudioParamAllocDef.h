#pragma once
// "audio:param-alloc": binds a parameter of a process ("param-name",
// relative to the process) to a parameter slot ("index") of the DSP module
// the process hosts. "use-all-groups" and "use-all-elements" widen the link
// from the process's own group and element to every one; "is-smooth-update"
// asks the hosting terminal to apply changes of the slot smoothly.
//
// Built once with the shared data, then read from [any thread].

#include <cstdint>

#include "Core/CObject.h"

namespace zel {

class CAudioParamAllocDef : public CObject {
public:
  // The name must not be empty and the slot not negative (absent: 0).
  [[nodiscard]] CError* init() override;

  const CString& getParamName() const { return paramName; }
  int32_t getIndex() const { return index; }
  bool usesAllGroups() const { return allGroups != 0; }
  bool usesAllElements() const { return allElements != 0; }
  bool isSmoothUpdate() const { return smoothUpdate != 0; }

protected:
  ~CAudioParamAllocDef() override = default;

private:
  CString paramName;
  int32_t index = 0;
  uint8_t allGroups = 0;
  uint8_t allElements = 0;
  uint8_t smoothUpdate = 0;
};

} // namespace zel
