#include "Audio/Processes/CAudioProcessDef.h"

#include "Audio/Processes/CAudioProcess.h"
#include "Audio/Processes/CAudioProcessBypassStateDef.h"
#include "Audio/Processes/CAudioProcessLinkDef.h"
#include "Audio/Processes/CAudioProcessLinkStateDef.h"

namespace zel {

CError* CAudioProcessDef::initChilds() {
  if (CError* e = CAudioProcessDefBaseInit::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  m_autoLinks = getAttrBool("is-auto-links") ? 1 : 0;
  for (CObject* child : getChildren()) {
    if (auto* sub = dynamic_cast<CAudioProcessDefBase*>(child))
      m_subDefs.add(sub);
    else if (auto* link = dynamic_cast<CAudioProcessLinkDef*>(child))
      m_links.findOrInsert(link->getStateId())->value.add(link);
    else if (auto* linkState = dynamic_cast<CAudioProcessLinkStateDef*>(child))
      m_linkStateDefs.add(linkState);
    else if (auto* bypassState = dynamic_cast<CAudioProcessBypassStateDef*>(child))
      m_bypassStateDefs.add(bypassState);
  }
  return nullptr;
}

CAudioProcessBase* CAudioProcessDef::newProcess() { return new CAudioProcess(); }

} // namespace zel
