#pragma once
// The base of every node of the audio process graph. Audio flows from a
// producer's output into a numbered input port of a consumer through a link
// that the port owns. A leaf (terminal, node, output) writes its own output
// links; a container (graph, multiband split, stack) has children, passes
// its ports on to them through forwards and lets them feed its consumers.
//
// Every block, process() starts with gatherInputs (re-examine the arriving
// formats when they changed, run the update step, align the input delays,
// combine channels fed by several links, pass ports on) and ends with
// releaseInputs, which drops the block's references.
//
// Threads: a process is built, connected and bound on the thread that builds
// its instance, later only by graph rebuilds inside a block [audio thread].
// Gathering, delays and releasing run on the [audio thread] and take no
// lock; bindings take only the collector's own locks.
//
// Ownership: the ports own their links and the links their input delays;
// producers must therefore be disconnected before a consumer is deleted (the
// graph calls disconnectAll first). Children belong to whoever made them.

#include <cstdint>

#include "Audio/Processes/CAudioChannelEntry.h"
#include "Audio/Processes/CAudioProcessPort.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CError.h"
#include "Core/CStringArray.h"

namespace zel {

class CAudioInputDelay;
class CAudioParamAllocDef;
class CAudioParamFilter;
class CAudioParamFilterDef;
class CAudioParamStorage;
class CAudioProcessDefBase;
class CTALVOBufferPool;
class CTALVOContext;
struct CAudioParamLink;
struct CAudioProcessEnv;
struct CAudioProcessLink;

// A flag that a leaf sets after a time: the update step counts it down and
// sets the flag to 1 when it runs out.
struct CAudioTimedFlag {
  double secondsLeft;
  uint8_t* flag;
  CAudioTimedFlag* next;
};

class CAudioProcessBase : public CCheckedObject {
public:
  static constexpr uint32_t kMaxOutputLinks = 16;
  static constexpr uint32_t kMaxFormatChannels = 32;
  static constexpr int32_t kTimedFlagPage = 32;

  CAudioProcessBase();
  // Detaches the parameter links, gives back the renames, deletes the
  // filters and finally the ports with their links.
  virtual ~CAudioProcessBase();
  CAudioProcessBase(const CAudioProcessBase&) = delete;
  CAudioProcessBase& operator=(const CAudioProcessBase&) = delete;

  // Builds what the definition asks for; null on success.
  [[nodiscard]] virtual CError* init() { return nullptr; }
  // [audio thread] Restarts every input delay line.
  virtual void reset();
  // [audio thread] Called only from the update step of gatherInputs.
  virtual void update() {}
  // [audio thread] One block.
  virtual void process() {}
  // Drops every output connection, the children list and every forward.
  virtual void disconnectAll();
  // The factory's hook between the filters and init.
  virtual void postCreate() {}

  // The fields the process factory sets. fullName stays the caller's and
  // must outlive the process.
  void setup(const CString* fullName, CAudioProcessDefBase* definition, CAudioProcessEnv* env, uint32_t group,
             bool instance, int32_t element, CTALVOBufferPool* pool);
  // Appends a rename that this process registered; given back when it ends.
  void addRemapName(const CString& oldName) { m_remapNames.add(oldName); }

  // --- ports and connections
  // The port of that index, appended when absent.
  CAudioProcessPort* getPort(uint32_t index);
  // The port of that index or null.
  CAudioProcessPort* findPort(uint32_t index) const;
  // On the producer: one output to a port of the consumer. A leaf keeps at
  // most kMaxOutputLinks connections and refuses a further one with a log
  // line.
  void connectOutput(CAudioProcessBase* consumer, uint32_t port, uint32_t outputIndex);
  // Undoes one connectOutput; nothing when it is not connected.
  void disconnectOutput(CAudioProcessBase* consumer, uint32_t port, uint32_t outputIndex);
  // On the consumer: a new link in the port. Raises no counter.
  CAudioProcessLink* createInputLink(uint32_t port, uint32_t outputIndex);
  // On the consumer: frees a link of one of its ports (made by
  // createInputLink), raising the change counter.
  void freeInputLink(CAudioProcessLink* link, uint32_t port);
  // On a container: passes its port on to the target's port.
  void forwardPort(uint32_t port, CAudioProcessBase* target, uint32_t targetPort);
  // Undoes one forwardPort; nothing when there is no such forward.
  void unforwardPort(uint32_t port, CAudioProcessBase* target, uint32_t targetPort);
  // On a container: a child that provides its outputs.
  void addChild(CAudioProcessBase* child);
  void removeChild(CAudioProcessBase* child);

  // --- parameters
  // A leaf's module parameter: bound when the collector renames its full
  // name or the definition declares it (registering); otherwise its mask
  // word counts as unbound and out gets constant values.
  void bindModuleParam(const CAudioParamAllocDef* alloc, const CAudioParamStorage** out, uint32_t* maskWord);
  // A parameter by full name, following renames.
  void bindParamByName(const CString& fullName, const CAudioParamStorage** out, uint32_t* maskWord, bool allGroups,
                       bool allElements);
  // Creates, initialises, runs once and keeps a filter of the definition;
  // its names are resolved against the full name followed by suffix.
  [[nodiscard]] CError* createParamFilter(CAudioParamFilterDef* filterDef, const CString& suffix,
                            const CAudioProcessDefBase* processDef);
  // [audio thread] Sets *flag to 1 at the update step after `seconds`.
  void addTimedFlag(double seconds, uint8_t* flag);
  // [audio thread] Drops every queued timed flag and clears the
  // update-pending flag.
  void clearTimedFlags();

  // --- input gathering [audio thread]
  void gatherInputs();
  void releaseInputs();

  // --- state
  bool isLeaf() const { return m_leaf != 0; }
  const CString& getFullName() const;
  CAudioProcessDefBase* getDefinition() const { return m_definition; }
  CAudioProcessEnv* getEnv() const { return m_env; }
  CTALVOContext* getContext() const { return m_context; }
  CTALVOBufferPool* getPool() const { return m_pool; }
  uint32_t getGroup() const { return m_group; }
  bool isInstance() const { return m_instance != 0; }
  int32_t getElement() const { return m_element; }
  uint32_t getChangeCounter() const { return m_changeCounter; }
  double getInputRate() const { return m_inputRate; }
  uint32_t getInputLatency() const { return m_inputLatency; }
  uint32_t getBlockLength() const { return m_blockLength; }
  bool isFormatChanged() const { return m_formatChanged != 0; }
  const CArray<CAudioProcessPort*>& getPorts() const { return m_ports; }
  const CArray<CAudioProcessBase*>& getChildren() const { return m_children; }
  const CArray<CAudioProcessConnection>& getConnections() const { return m_connections; }
  CAudioProcessLink* getOutputLink(uint32_t i) const { return m_outputLinks[i]; }
  const CArray<CAudioProcessLink*>& getInputLinks() const { return m_inputLinks; }
  const CArray<CAudioInputDelay*>& getInputDelays() const { return m_inputDelays; }
  const CArray<CAudioParamFilter*>& getFilters() const { return m_filters; }
  const CStringArray& getRemapNames() const { return m_remapNames; }

protected:
  // The output format: what the leaf classes' update writes.
  struct COutputFormat {
    double rate = 44100.0;
    CAudioChannelEntry entries[kMaxFormatChannels] = {};
    uint32_t channelCount = 0;
  };

  // Gathering steps: gatherInputs is the block length of the first input
  // link, then runDueUpdate, then gatherBuffers.
  void runDueUpdate();
  void gatherBuffers();
  // The update step at a piece boundary where no change arrives, if all it
  // would do is count the timed flags down by `length` samples: does that
  // and returns true. False, changing nothing, when it would do more (a
  // flag falls due, a change or a retry waits).
  bool countDownOnly(uint32_t length);
  // The timed flags counted down by `length` samples as an update step
  // counts them, if none falls due: false, changing nothing, when one does.
  bool countDownTimedFlags(uint32_t length);
  bool examineInputs();
  void runUpdateStep();
  // The update step after its timed flags were counted down: update, then
  // the dirty masks and the format change cleared.
  void finishUpdateStep();
  void alignInputDelays(bool force);
  void runInputDelay(CAudioInputDelay* delay);
  // A new block-length buffer combining n sources by the definition's mode.
  double* combineSources(CAudioChannelEntry* const* sources, uint32_t n);

  // Derived lists.
  void rebuildInputLinks();
  void rebuildForwards();
  // Copies a port's own format into a forward link.
  void copyPortFormat(const CAudioProcessPort* port, CAudioProcessLink* link) const;
  // A leaf's port-format update: copies the output format into every output
  // link.
  void updateOutputLinks();
  // [audio thread] Hands a block's buffer on to a link entry of a child,
  // with a reference of the child's own.
  static void passBuffer(double* buffer, CAudioChannelEntry* target);
  // [audio thread] Runs the block of every process of a container's run
  // order; one without any input link has nothing to read and skips it.
  static void processFed(const CArray<CAudioProcessBase*>& list);
  // [audio thread] Making and destroying processes from update takes the
  // collector's and the parameters' locks, which other threads hold for
  // whole operations: takes them all by try-lock. When one is busy it
  // returns false and has the update step run again in the next block; the
  // caller keeps its change pending until then.
  bool beginGraphChange();
  // Marks the parameter links bound so far as followed piece by piece.
  void markLinksFollowPieces();
  // [audio thread] Gives back what a successful beginGraphChange took.
  void endGraphChange();

  uint8_t m_leaf = 1;
  CTALVOContext* m_context = nullptr;
  CTALVOBufferPool* m_pool = nullptr;
  const CString* m_fullName = nullptr;
  CAudioProcessDefBase* m_definition = nullptr;
  CAudioProcessEnv* m_env = nullptr;
  uint32_t m_group = 0;
  uint8_t m_instance = 0;
  int32_t m_element = 0;

  CArray<CAudioProcessPort*> m_ports;
  CAudioProcessPort* m_port0 = nullptr;

  double m_inputRate = 1.0;
  uint32_t m_inputLatency = 0;
  uint8_t m_formatChanged = 0;
  uint32_t m_blockLength = 0;

  CArray<CAudioProcessBase*> m_children;

  CAudioProcessLink* m_outputLinks[kMaxOutputLinks] = {};
  CArray<CAudioProcessConnection> m_connections;
  uint32_t m_connectionCount = 0;
  uint32_t m_lastConnection = 0; // count - 1, for the leaves' delivery

  COutputFormat m_output;

  uint32_t m_changeCounter = 1;

  // Derived lists.
  struct CForwardRef {
    CAudioProcessLink* link;
    CAudioProcessPort* port;
  };
  CArray<CAudioProcessLink*> m_inputLinks;
  CAudioChannelEntry* m_multiSources = nullptr; // chained through next, in slot order
  CArray<CAudioChannelEntry*> m_sources;        // the link entries of those, group after group
  CArray<CForwardRef> m_forwardList;
  CArray<CAudioInputDelay*> m_inputDelays;

  // Parameter bindings.
  CAudioParamLink* m_paramLinks = nullptr; // chained through processNext
  CStringArray m_remapNames;
  CArray<CAudioParamFilter*> m_filters;
  uint8_t m_resetPending = 0;
  uint8_t m_updatePending = 0;
  // Set by an update that could not finish its work; keeps the update step
  // running in the following blocks until it is cleared.
  uint8_t m_retryUpdate = 0;
  CArray<CAudioTimedFlag*> m_timedFlagPages;
  CAudioTimedFlag* m_freeTimedFlags = nullptr;
  CAudioTimedFlag* m_timedFlagHead = nullptr;
  CAudioTimedFlag* m_timedFlagTail = nullptr;
  CArray<uint32_t*> m_unboundMasks;

private:
  void pushParamLink(CAudioParamLink* link);
  void rebuildConnectionCounts();
};

} // namespace zel
