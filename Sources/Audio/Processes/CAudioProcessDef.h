#pragma once
// "audio:process-def": the definition of a container process. Besides the
// parameter side it collects its direct children that are process
// definitions, link definitions (grouped by state id, each group in child
// order), link states and bypass states; children inside "core:object"
// groups are not part of the graph. "is-auto-links" chains the children in
// the order they were written.
//
// Built once with the shared data, then read from [any thread].

#include <cstdint>

#include "Audio/Processes/CAudioProcessDefBase.h"

namespace zel {

class CAudioProcessBypassStateDef;
class CAudioProcessLinkDef;
class CAudioProcessLinkStateDef;

class CAudioProcessDef : public CAudioProcessDefBase {
public:
  [[nodiscard]] CError* initChilds() override;
  // A new container whose sequence is dirty.
  CAudioProcessBase* newProcess() override;

  bool isAutoLinks() const { return m_autoLinks != 0; }
  const CArray<CAudioProcessDefBase*>& getSubDefs() const { return m_subDefs; }
  const CTreeMap<int32_t, CArray<CAudioProcessLinkDef*>>& getLinks() const { return m_links; }
  const CArray<CAudioProcessLinkStateDef*>& getLinkStateDefs() const { return m_linkStateDefs; }
  const CArray<CAudioProcessBypassStateDef*>& getBypassStateDefs() const { return m_bypassStateDefs; }

protected:
  ~CAudioProcessDef() override = default;

private:
  uint8_t m_autoLinks = 0;
  CArray<CAudioProcessDefBase*> m_subDefs;
  CTreeMap<int32_t, CArray<CAudioProcessLinkDef*>> m_links;
  CArray<CAudioProcessLinkStateDef*> m_linkStateDefs;
  CArray<CAudioProcessBypassStateDef*> m_bypassStateDefs;
};

} // namespace zel
