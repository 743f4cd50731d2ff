#pragma once
// The input of a filter generator: parameter names mapped to value slots,
// and the values. A generator reads a value by name; the name must be mapped
// and its slot within the values.

#include <cstdint>

#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zel {

struct CTALVOFilterParams {
  const CTreeMap<CString, int32_t>* map = nullptr; // not owned
  uint32_t count = 0;
  const double* values = nullptr; // count values, not owned

  // [any thread] False when the name is not mapped or its slot is outside
  // the values; *value is then unchanged.
  bool getValue(const char* name, double* value) const;
};

} // namespace zel
