#pragma once
// "audio:param": the one declaration of a parameter in the shared data. Its
// init turns the element's attributes into the parameter's description,
// which the definition owns; parameters borrow it and process definitions
// create their parameters from it.
//
// Attributes: "element-size" (components per element, at least 1),
// "data-type" ("string", "raw", else float), the flags "is-single-group",
// "is-single-element", "is-persistent" (forces storable off and global on),
// "is-storable" (forces global on) and "is-global", "visual-name",
// "param-registry", "converter", "converter2" ... one per component,
// "min-values" and "max-values" (one per component, blank-separated),
// "state-names", "switch-values" and "switch-names" (comma-separated) and
// "def-values".
//
// Built once with the shared data; the description is then read from
// [any thread].

#include "Audio/CAudioParamInfo.h"
#include "Core/CObject.h"

namespace zel {

class CAudioParamDef : public CObject {
public:
  // Builds the description; the first failing step ends it.
  [[nodiscard]] CError* init() override;

  const CAudioParamInfo& getInfo() const { return info; }

protected:
  ~CAudioParamDef() override = default;

private:
  // The switch values and names; an unparsable value empties the list.
  void readSwitches();
  // The text of an attribute named at run time; empty when absent.
  const CString& attrText(const CString& attrName);

  CAudioParamInfo info;
};

} // namespace zel
