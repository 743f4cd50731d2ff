#pragma once
// What the default-values grammar needs of a parameter's description: the
// text-to-value conversion of one component (the component's converter).

#include <cstdint>

namespace zel {

class CString;

class CAudioParamValueParser {
public:
  // [any thread] The plain value of text for component k; false when the
  // text is rejected.
  virtual bool parseDefValue(int32_t component, const CString& text, double& value) const = 0;

protected:
  ~CAudioParamValueParser() = default;
};

} // namespace zel
