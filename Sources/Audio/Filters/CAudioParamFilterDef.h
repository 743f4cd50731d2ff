#pragma once
// A parameter filter as declared in the shared data: the source ("src") and
// destination ("dst") parameter names, each a ','-separated list. Each kind
// of filter has a definition class of its own that creates its filters; the
// process holding the definition creates, initialises and owns the filter.

#include "Core/CObject.h"
#include "Core/CStringArray.h"

namespace zel {

class CAudioParamFilter;

class CAudioParamFilterDef : public CObject {
public:
  CAudioParamFilterDef() = default;

  // Base init, then the source and destination names (empty parts skipped);
  // a list without a name is an error.
  [[nodiscard]] CError* init() override;
  // A new filter of the definition's kind, with empty arrays, not attached.
  virtual CAudioParamFilter* createFilter() = 0;

  // Names as written; the process resolves them against its own full name.
  const CStringArray& getSrcNames() const { return m_srcNames; }
  const CStringArray& getDstNames() const { return m_dstNames; }

protected:
  ~CAudioParamFilterDef() override = default;

private:
  CStringArray m_srcNames;
  CStringArray m_dstNames;
};

} // namespace zel
