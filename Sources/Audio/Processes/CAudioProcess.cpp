#include "Audio/Processes/CAudioProcess.h"

#include <cstring>

#include "Audio/Processes/CAudioProcessBypassState.h"
#include "Audio/Processes/CAudioProcessBypassStateDef.h"
#include "Audio/Processes/CAudioProcessDef.h"
#include "Audio/Processes/CAudioProcessEnv.h"
#include "Audio/Processes/CAudioProcessLinkDef.h"
#include "Audio/Processes/CAudioProcessLinkState.h"
#include "Core/CConsole.h"

namespace zel {

CAudioProcess::CAudioProcess() { m_leaf = 0; }

CAudioProcess::~CAudioProcess() {
  for (CAudioProcessBypassState* s : m_bypassStates) delete s;
  for (CAudioProcessLinkState* s : m_linkStates) delete s;
  for (CAudioProcessChild* child : m_childList) {
    delete child->process;
    delete child;
  }
  // Entries dropped from the list but not yet from the map cannot exist:
  // both change together in the rebuild.
}

// --- building ----------------------------------------------------------------------

CError* CAudioProcess::init() {
  auto* def = dynamic_cast<CAudioProcessDef*>(m_definition);
  if (!def)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CAudioProcess_init_ProcessDefClassInvalid Audio process def of invalid class supplied.");
  for (CAudioProcessDefBase* sub : def->getSubDefs()) {
    if (sub->isPrototype()) continue;
    if (CError* e = addProcess(sub, sub->getShortName())) return ZEL_PASS_ERROR(e, getFullName());
  }
  for (CAudioProcessLinkStateDef* s : def->getLinkStateDefs()) addLinkState(s);
  for (CAudioProcessBypassStateDef* s : def->getBypassStateDefs()) addBypassState(s);
  return nullptr;
}

CError* CAudioProcess::addProcess(CAudioProcessDefBase* definition, const CString& shortName) {
  if (m_childrenByName.find(shortName))
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CAudioProcess_addProcess_DupeName Duplicate audio process name '%1'.",
                     shortName);
  auto* child = new CAudioProcessChild();
  child->fullName = getFullName() + "." + shortName;
  child->node = definition->getTag().equals("audio:modNode") ? 1 : 0;
  child->definition = definition;
  child->serial = m_nextSerial++;
  m_childrenByName.findOrInsert(shortName)->value = child;
  m_childList.add(child);
  m_dirty = 1;
  return nullptr;
}

void CAudioProcess::addLinkState(CAudioProcessLinkStateDef* definition) {
  auto* s = new CAudioProcessLinkState();
  s->group = int32_t(m_group);
  s->definition = definition;
  bindParamByName(definition->getParamName(), &s->values, &s->changed, false, false);
  m_linkStates.add(s);
  m_dirty = 1;
}

void CAudioProcess::addBypassState(CAudioProcessBypassStateDef* definition) {
  auto* s = new CAudioProcessBypassState();
  s->group = m_group;
  s->definition = definition;
  bindParamByName(resolveRelativeName(definition->getParamName(), getFullName()), &s->values, &s->changed, false, false);
  if (!definition->getAndParamName().isEmpty())
    bindParamByName(resolveRelativeName(definition->getAndParamName(), getFullName()), &s->andValues, &s->andChanged,
                    false, false);
  m_bypassById.findOrInsert(definition->getId())->value = s;
  m_bypassStates.add(s);
  m_dirty = 1;
}

void CAudioProcess::removeProcess(const CString& shortName) {
  CAudioProcessChild* child = findChild(shortName);
  if (!child || !child->active) return;
  child->active = 0;
  ++m_removedCount;
  m_dirty = 1;
}

CAudioProcessChild* CAudioProcess::findChild(const CString& shortName) const {
  auto* node = m_childrenByName.find(shortName);
  return node ? node->value : nullptr;
}

bool CAudioProcess::isInUse(const CAudioProcessChild* child) const {
  return m_uses.find(child ? child->serial : kOutputKey) != nullptr;
}

// --- blocks ------------------------------------------------------------------------

void CAudioProcess::update() {
  for (CAudioProcessLinkState* s : m_linkStates) {
    const int32_t state = s->values ? CAudioProcessLinkStateDef::stateOf(*s->values, s->group)
                                    : CAudioProcessLinkStateDef::kNoState;
    if (state != s->state) {
      s->state = state;
      m_dirty = 1;
    }
  }
  for (const CAudioProcessBypassState* s : m_bypassStates)
    if (s->changed || s->andChanged) m_dirty = 1;
  if (!m_dirty || !beginGraphChange()) return;
  m_dirty = 0;
  rebuildSequence();
  endGraphChange();
}

void CAudioProcess::process() {
  gatherInputs();
  releaseInputs();
  processFed(m_sequence);
}

void CAudioProcess::reset() {
  CAudioProcessBase::reset();
  for (CAudioProcessBase* p : m_sequence) p->reset();
}

void CAudioProcess::disconnectAll() {
  for (auto* n = m_uses.first(); n; n = m_uses.next(n))
    if (n->value.child && n->value.child->process) n->value.child->process->disconnectAll();
  CAudioProcessBase::disconnectAll();
}

// --- the rebuild -------------------------------------------------------------------

void CAudioProcess::rebuildSequence() {
  beginLinkCount();
  countLinks();
  pruneUnfed();
  for (auto* n = m_childrenByName.first(); n; n = m_childrenByName.next(n))
    if (!n->value->node) applyLinks(n->value);
  applyLinks(nullptr);
  // A node is never connected: its inputs only count. Dropping the ones that
  // no longer count keeps no pointer to a child that the next step deletes.
  for (CAudioProcessChild* child : m_childList) {
    if (!child->node) continue;
    int32_t kept = 0;
    for (const CAudioProcessInputEntry& e : child->inputs)
      if (e.count >= 1) child->inputs[kept++] = e;
    child->inputs.count = kept;
  }
  if (m_removedCount > 0) {
    int32_t kept = 0;
    for (CAudioProcessChild* child : m_childList) {
      if (child->active) {
        m_childList[kept++] = child;
        continue;
      }
      for (auto* n = m_childrenByName.first(); n; n = m_childrenByName.next(n))
        if (n->value == child) {
          m_childrenByName.erase(n);
          break;
        }
      // An inactive child takes part in no link, so its last use ended above.
      if (auto* n = m_uses.find(child->serial)) m_uses.erase(n);
      if (child->process) {
        child->process->disconnectAll();
        delete child->process;
      }
      delete child;
    }
    m_childList.count = kept;
    m_removedCount = 0;
  }
  sortSequence();
}

void CAudioProcess::beginLinkCount() {
  auto begin = [](CArray<CAudioProcessInputEntry>& inputs) {
    for (CAudioProcessInputEntry& e : inputs) {
      e.previousCount = e.count;
      e.count = 0;
    }
  };
  for (CAudioProcessChild* child : m_childList) begin(child->inputs);
  begin(m_outputInputs);
}

void CAudioProcess::countInput(CAudioProcessChild* dest, CAudioProcessChild* source, uint32_t sourcePort,
                               uint32_t destPort) {
  CArray<CAudioProcessInputEntry>& inputs = inputsOf(dest);
  for (CAudioProcessInputEntry& e : inputs)
    if (e.source == source && e.sourcePort == sourcePort && e.destPort == destPort) {
      ++e.count;
      return;
    }
  inputs.add({source, sourcePort, destPort, 1, 0});
}

bool CAudioProcess::isBypassStateOn(int32_t id) const {
  auto* n = m_bypassById.find(id);
  return n && testBypassState(*n->value, m_element);
}

bool CAudioProcess::isDefBypassed(const CAudioProcessDefBase* definition) const {
  return isBypassStateOn(definition->getBypassStateId());
}

bool CAudioProcess::isLinkBypassed(const CAudioProcessLinkDef* link) const {
  for (int32_t id : link->getBypassStateIds())
    if (isBypassStateOn(id)) return true;
  return false;
}

CAudioProcessChild* CAudioProcess::linkEnd(const CString& name, bool& found) const {
  found = true;
  if (name.equals("*")) return nullptr;
  CAudioProcessChild* child = findChild(name);
  found = child && child->active && !isDefBypassed(child->definition);
  return found ? child : nullptr;
}

void CAudioProcess::countLinks() {
  auto* def = static_cast<CAudioProcessDef*>(m_definition);
  if (def->isAutoLinks()) {
    CAudioProcessChild* previous = nullptr;
    for (CAudioProcessChild* child : m_childList) {
      if (!child->active || child->definition->isOutOfOrder() || isDefBypassed(child->definition)) continue;
      if (child->node)
        countInput(child, previous, 0, 0);
      else if (!previous || !previous->node)
        countInput(child, previous, 0, 0);
      else
        forwardNodeInputs(previous, child, 0, 0);
      previous = child;
    }
    if (previous) {
      if (!previous->node)
        countInput(nullptr, previous, 0, 0);
      else
        forwardNodeInputs(previous, nullptr, 0, 0);
    }
  }

  for (auto* n = def->getLinks().first(); n; n = def->getLinks().next(n)) {
    bool active = n->key == -1;
    for (const CAudioProcessLinkState* s : m_linkStates) active = active || s->state == n->key;
    if (!active) continue;
    for (int pass = 1; pass <= 2; ++pass)
      for (const CAudioProcessLinkDef* link : n->value) {
        if (isLinkBypassed(link)) continue;
        bool srcFound = false, dstFound = false;
        CAudioProcessChild* src = linkEnd(link->getSrcName(), srcFound);
        CAudioProcessChild* dst = linkEnd(link->getDstName(), dstFound);
        if (!srcFound || !dstFound || (!src && !dst)) continue;
        const uint32_t srcPort = uint32_t(link->getSrcPort()), dstPort = uint32_t(link->getDstPort());
        const bool toNode = dst && dst->node;
        if (pass == 1) {
          if (toNode) countInput(dst, src, srcPort, dstPort);
        } else if (!toNode) {
          if (src && src->node)
            forwardNodeInputs(src, dst, dstPort, 0);
          else
            countInput(dst, src, srcPort, dstPort);
        }
      }
  }
}

void CAudioProcess::forwardNodeInputs(CAudioProcessChild* node, CAudioProcessChild* dest, uint32_t destPort,
                                      int32_t depth) {
  // Nodes that feed each other would forward without end.
  if (depth > m_childList.count) return;
  for (int32_t i = 0; i < node->inputs.count; ++i) {
    const CAudioProcessInputEntry e = node->inputs[i];
    if (e.count == 0) continue;
    if (e.source && e.source->node)
      forwardNodeInputs(e.source, dest, destPort, depth + 1);
    else if (e.source || dest)
      countInput(dest, e.source, 0, destPort);
  }
}

bool CAudioProcess::reachesInput(CAudioProcessChild* child) const {
  // A chain longer than the children goes round a cycle: unfed.
  for (int32_t steps = 0; steps <= m_childList.count; ++steps) {
    const CAudioProcessInputEntry* main = nullptr;
    for (const CAudioProcessInputEntry& e : child->inputs)
      if (e.destPort == 0 && e.count >= 1) {
        main = &e;
        break;
      }
    if (!main) return false;
    if (!main->source) return true;
    child = main->source;
  }
  return false;
}

void CAudioProcess::pruneUnfed() {
  for (CAudioProcessChild* child : m_childList) {
    if (!child->active || reachesInput(child)) continue;
    for (CAudioProcessInputEntry& e : child->inputs) e.count = 0;
  }
}

void CAudioProcess::applyLinks(CAudioProcessChild* dest) {
  CArray<CAudioProcessInputEntry>& inputs = inputsOf(dest);
  CAudioProcessBase* destProcess = dest ? dest->process : nullptr;
  int32_t kept = 0;
  for (int32_t i = 0; i < inputs.count; ++i) {
    const CAudioProcessInputEntry e = inputs[i];
    if (e.count >= 1) {
      inputs[kept++] = e;
      continue;
    }
    if (e.previousCount < 1) continue;
    // A connection that ends. A child without a process was never connected.
    CAudioProcessBase* srcProcess = e.source ? e.source->process : nullptr;
    if (!e.source) {
      if (destProcess) unforwardPort(e.sourcePort, destProcess, e.destPort);
    } else if (dest) {
      if (srcProcess && destProcess) srcProcess->disconnectOutput(destProcess, e.destPort, e.sourcePort);
    } else if (srcProcess) {
      removeChild(srcProcess);
    }
    if (e.source) releaseChild(e.source);
    releaseChild(dest);
  }
  inputs.count = kept;

  for (int32_t i = 0; i < inputs.count; ++i) {
    const CAudioProcessInputEntry e = inputs[i];
    if (e.previousCount >= 1) continue;
    // A connection that begins.
    acquireChild(dest);
    destProcess = dest ? dest->process : nullptr;
    if (e.source) {
      acquireChild(e.source);
      CAudioProcessBase* srcProcess = e.source->process;
      if (!srcProcess) continue;
      if (dest) {
        if (destProcess) srcProcess->connectOutput(destProcess, e.destPort, e.sourcePort);
      } else {
        addChild(srcProcess);
      }
    } else if (destProcess) {
      forwardPort(e.sourcePort, destProcess, e.destPort);
    }
  }
}

void CAudioProcess::acquireChild(CAudioProcessChild* child) {
  const int32_t key = child ? child->serial : kOutputKey;
  if (auto* n = m_uses.find(key)) {
    ++n->value.count;
    return;
  }
  m_uses.findOrInsert(key)->value = {child, 1};
  if (!child) return;
  if (CError* e = child->definition->createProcess(&child->process, child->fullName, m_env, m_group, m_element, m_pool,
                                                   false, false)) {
    printError(e);
    delete e;
  }
}

void CAudioProcess::releaseChild(CAudioProcessChild* child) {
  auto* n = m_uses.find(child ? child->serial : kOutputKey);
  if (!n) return;
  if (n->value.count > 1) {
    --n->value.count;
    return;
  }
  m_uses.erase(n);
  if (child && child->process) {
    child->process->disconnectAll();
    delete child->process;
    child->process = nullptr;
  }
}

void CAudioProcess::sortSequence() {
  m_sequence.count = 0;
  CArray<CUse*> list;
  for (auto* n = m_uses.first(); n; n = m_uses.next(n)) list.add(&n->value);
  CArray<uint8_t> done;
  for (int32_t i = 0; i < list.count; ++i) {
    done.add(0);
    if (list[i]->child) list[i]->child->index = i;
  }
  int32_t marked = 0;
  for (bool progress = true; progress;) {
    progress = false;
    for (int32_t i = 0; i < list.count; ++i) {
      if (done[i]) continue;
      bool ready = true;
      for (const CAudioProcessInputEntry& e : inputsOf(list[i]->child))
        if (e.source && !(isInUse(e.source) && done[e.source->index])) ready = false;
      if (!ready) continue;
      done[i] = 1;
      ++marked;
      progress = true;
      CAudioProcessChild* child = list[i]->child;
      if (child && child->process) m_sequence.add(child->process);
    }
  }
  if (marked < list.count) consoleWriteFormat(getFullName(), "process seq err");
}

} // namespace zel
