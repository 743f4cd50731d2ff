#pragma once
// The process made from a container definition: the inner node of the audio
// process graph. It keeps one child entry per sub-definition and counts the
// connections that the links in force ask for: automatic serial links
// ("is-auto-links"), the link definitions of the active link states (-1 and
// the current state of every link state), minus whatever a bypass state
// that is on cuts out. A child gets its process when the first counted
// connection uses it and loses it with the last; connections whose count
// stays at least 1 are neither broken nor made again. The child processes
// run after their sources, in an order fixed at every rebuild.
//
// Threads: init runs on the instance-building thread; update, the rebuild,
// process and reset run on the [audio thread]. A rebuild creates and
// destroys processes, which takes the collector's and the parameters'
// locks; it takes them all by try-lock first and, when one is busy, leaves
// the graph as it was and tries again in the next block.

#include <cstdint>

#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CAudioProcessChild.h"
#include "Core/CTreeMap.h"

namespace zel {

class CAudioProcessBypassStateDef;
class CAudioProcessLinkDef;
class CAudioProcessLinkStateDef;
struct CAudioProcessBypassState;
struct CAudioProcessLinkState;

class CAudioProcess : public CAudioProcessBase {
public:
  CAudioProcess();
  // Frees the entries and every child process, without disconnecting.
  ~CAudioProcess() override;

  // Builds the child entries, link states and bypass states of the
  // definition, which must be a CAudioProcessDef.
  [[nodiscard]] CError* init() override;
  // [audio thread] Restarts the own input delays, then the sequence's.
  void reset() override;
  // [audio thread] Reads the link states and bypass changes; rebuilds when
  // something changed.
  void update() override;
  // [audio thread] Gathers, releases, then runs the sequence; a child
  // process without any input link skips its block.
  void process() override;
  // Disconnects every child process in use, then the container itself.
  void disconnectAll() override;

  // A child entry for the definition; a short name may be used once.
  [[nodiscard]] CError* addProcess(CAudioProcessDefBase* definition, const CString& shortName);
  void addLinkState(CAudioProcessLinkStateDef* definition);
  void addBypassState(CAudioProcessBypassStateDef* definition);
  // Marks the child inactive; the next rebuild drops it. An unknown name is
  // ignored.
  void removeProcess(const CString& shortName);

  bool isDirty() const { return m_dirty != 0; }
  // The child of that short name, or null.
  CAudioProcessChild* findChild(const CString& shortName) const;
  const CArray<CAudioProcessChild*>& getChildEntries() const { return m_childList; }
  const CArray<CAudioProcessInputEntry>& getOutputInputs() const { return m_outputInputs; }
  const CArray<CAudioProcessBase*>& getSequence() const { return m_sequence; }
  // Whether the child (none: the container's output) is in use.
  bool isInUse(const CAudioProcessChild* child) const;

protected:
  // The rebuild's steps.
  void rebuildSequence();
  void beginLinkCount();
  void countLinks();
  void forwardNodeInputs(CAudioProcessChild* node, CAudioProcessChild* dest, uint32_t destPort, int32_t depth);
  void pruneUnfed();
  bool reachesInput(CAudioProcessChild* child) const;
  void applyLinks(CAudioProcessChild* dest);
  void acquireChild(CAudioProcessChild* child);
  void releaseChild(CAudioProcessChild* child);
  bool isDefBypassed(const CAudioProcessDefBase* definition) const;
  bool isLinkBypassed(const CAudioProcessLinkDef* link) const;
  void sortSequence();

private:
  struct CUse {
    CAudioProcessChild* child; // none: the container's output
    uint32_t count;
  };
  static constexpr int32_t kOutputKey = -1;

  // Counts one connection into dest (none: the output).
  void countInput(CAudioProcessChild* dest, CAudioProcessChild* source, uint32_t sourcePort, uint32_t destPort);
  CArray<CAudioProcessInputEntry>& inputsOf(CAudioProcessChild* dest) { return dest ? dest->inputs : m_outputInputs; }
  bool isBypassStateOn(int32_t id) const;
  // The child a link end names: "*" gives the container (found = true,
  // null); an inactive or bypassed child counts as not found.
  CAudioProcessChild* linkEnd(const CString& name, bool& found) const;

  CArray<CAudioProcessInputEntry> m_outputInputs;
  CTreeMap<CString, CAudioProcessChild*> m_childrenByName; // owns the entries
  CArray<CAudioProcessChild*> m_childList;
  int32_t m_nextSerial = 0;
  CArray<CAudioProcessLinkState*> m_linkStates;
  CArray<CAudioProcessBypassState*> m_bypassStates;
  CTreeMap<int32_t, CAudioProcessBypassState*> m_bypassById;
  int32_t m_removedCount = 0;
  uint8_t m_dirty = 1;
  CTreeMap<int32_t, CUse> m_uses; // by child serial, kOutputKey for the output
  CArray<CAudioProcessBase*> m_sequence;
};

} // namespace zel
