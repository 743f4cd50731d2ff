#pragma once
// A leaf of the process graph that does its work through DSP modules. It
// owns one module instance for all channels of input port 0 ("is-terminal-
// whole") or one per channel of port 0, keeps every instance's module in
// step with its channels and its bound parameters, runs the modules every
// block and hands their output buffers to its consumers.
//
// A change of a parameter marked for smooth update does not touch the
// running module: a new module reads the new values and the terminal
// cross-fades from the old one to it with a raised cosine over the
// definition's "xfade-length". Changes arriving during a fade are kept and
// start the next fade when this one is done. Modules are never freed while
// the terminal lives: one that leaves an instance waits in the spare list
// for reuse.
//
// Threads: init runs on the thread that builds the graph; everything else
// on the [audio thread] (update, process, reset and the owner operations the
// modules call). Nothing here locks; parameter changes arrive as mask words
// written at the start of a block on the same thread.

#include <cstdint>

#include "Audio/Processes/CAudioModule.h"
#include "Audio/Processes/CAudioProcessBase.h"
#include "Core/CArray.h"

namespace zel {

class CAudioParamStorage;
struct CAudioBlockSchedule;
struct CAudioParamChangeList;

// One bound module parameter, addressed by its allocation index.
struct CTerminalParamSlot {
  int32_t index;
  // Group bits written by the parameter side; cleared after every update.
  uint32_t maskWord;
  uint8_t smooth;
  uint8_t allGroups;
  const CAudioParamStorage* storage;
};

// The raised-cosine oscillator of one channel's state fade: y runs along
// 0.5 * cos(pi * j / L), one multiply and one subtract per sample.
struct CStateFadeChannel {
  double y;
  double yPrevious;
  double k;

  // Starts a fade of `length` samples (at least 1).
  void start(int32_t length);
  // The current weight of the old state (0.5 + y), then one step on.
  double next() {
    const double weight = y;
    const double y2 = k * y - yPrevious;
    yPrevious = y;
    y = y2;
    return weight;
  }
};

// The fade weights of one part of a block, made for the first channel that
// needs them and taken by every channel (of any instance) whose oscillator
// stands where that one's stood, for the same part: the same recursion from
// the same bits gives the same weights.
struct CStateFadeWeights {
  CStateFadeChannel start{}, end{};
  uint32_t from = 0, count = 0;
  bool made = false;
  double* weights = nullptr; // from the pool, one block long; released after the block
};

// One module instance of a terminal.
struct CTerminalInstance : CCheckedObject {
  CAudioModule* module = nullptr;   // owned
  CAudioModule* previous = nullptr; // owned; the module being faded out
  uint8_t fading = 0;
  uint8_t fadeDone = 0;      // set by a timed flag when the fade's time has passed
  uint8_t updatePending = 0; // a parameter changed during the fade
  int32_t wait = 0;          // samples of the previous output still to pass
  int32_t fadeLeft = 0;
  CArray<CStateFadeChannel> fadeStates; // one per output channel
};

class CAudioProcessTerminalBase : public CAudioProcessBase {
public:
  static constexpr int32_t kMaxInstances = int32_t(CAudioProcessPort::kMaxChannels);
  static constexpr int32_t kMaxOutputEntries = int32_t(kMaxFormatChannels);
  static constexpr double kMinFadeSeconds = 0.0001;
  // Mask words a cut's changes may reach here and still run unsplit.
  static constexpr int32_t kMaxReachedWords = 16;

  CAudioProcessTerminalBase() = default;
  // The slots, the spare modules, the instances with both their modules,
  // then the base.
  ~CAudioProcessTerminalBase() override;

  // Takes the definition's allocations as parameter slots and binds them;
  // reads "xfade-length". Never fails.
  [[nodiscard]] CError* init() override;
  // [audio thread] Restarts the input delays, resets every current module
  // and ends every running fade at once.
  void reset() override;
  // [audio thread] Parameter changes, format changes and finished fades.
  void update() override;
  // [audio thread] Runs the modules, mixes the running fades and delivers.
  void process() override;

  // A new, zero-initialised module of the terminal's class.
  virtual CAudioModule* createModule() = 0;

  // --- owner operations for the modules [audio thread]
  // The storage of the slot with that allocation index into *out; without
  // such a slot *out stays as it is and a console line says so.
  void regModuleParam(int32_t index, const CAudioParamStorage** out);
  // For each of the module's `count` input slots, the slot of port `port`
  // that carries the same channel and tag, else null. For a single input a
  // channel of the same tag serves when none matches both (the last one).
  // Nothing without the port or its channels but nulls.
  void findPortChannels(CAudioChannelEntry** out[], CAudioChannelEntry** const inputs[], int32_t count, int32_t port);

  // --- inspection
  const CArray<CTerminalInstance*>& getInstances() const { return m_instances; }
  const CArray<CAudioModule*>& getSpareModules() const { return m_spareModules; }
  const CArray<CTerminalInstance*>& getFadingInstances() const { return m_fadingInstances; }
  // The modules that run in a block, null-terminated.
  CAudioModule* const* getActiveModules() const { return m_activeModules; }
  int32_t getActiveModuleCount() const { return m_activeModuleCount; }
  // Changes whenever the active module list is rebuilt.
  uint32_t getModuleListVersion() const { return m_moduleListVersion; }
  const CArray<CTerminalParamSlot>& getParamSlots() const { return m_slots; }
  int32_t getFadeLength() const { return m_fadeLength; }
  double getCrossFadeSeconds() const { return m_fadeSeconds; }
  uint32_t getOutputEntryCount() const { return m_outputEntryCount; }
  CAudioChannelEntry* getOutputEntry(uint32_t i) const { return m_outputEntries[i]; }

protected:
  // The update steps and their helpers.
  void markChangedParams();
  void rebuildInstances();
  void rebuildPerChannel(CAudioModule** fresh, int32_t& freshCount);
  void rebuildWhole(CAudioModule** fresh, int32_t& freshCount);
  // Fills *field with a spare module or a new, bound one.
  void acquireModule(CAudioModule** field);
  void removeInstance(int32_t index);
  // A new module for the instance that reads every parameter as it now
  // stands; whether a fade from the old one runs.
  bool startStateFade(CTerminalInstance* instance);
  void endFade(CTerminalInstance* instance);
  void endAllFades();
  void mixStateFade(CTerminalInstance* instance, CStateFadeWeights& shared);
  void deliverOutputs();
  void publishOutputFormat();
  // The output entry list from the current modules, capped at the format's
  // 32 entries; with `format` also the output format itself.
  void rebuildOutputEntries(bool format);
  void rebuildModuleList();
  // Calls updateParams as after a rebuild: every flag raised, first update.
  void updateEverything(CAudioModule* module);
  // Clears the flags of every slot in the module's table.
  void clearSlotFlags(CAudioModule* module);
  // Drops the buffers of outputs that did not fit into the entry list.
  void releaseOverflowOutputs();
  // The modules' part of a block: run, fades mixed, delivered, overflow
  // dropped; the first two steps alone.
  void runModules();
  void runModulesAndFades();
  // In a block the graph runs once: whether this terminal must run the
  // block's pieces one by one (a change reaches it, a timed flag counts
  // down by piece lengths, a module draws noise by the piece); marks the
  // links of the changed parameters as taken and selects those parameters.
  bool followsPieces(const CAudioBlockSchedule& schedule);
  // A block the graph runs once holds block-long buffers the pieces would
  // not (the block outputs of a terminal that runs pieces, a fade mixed
  // over the whole block), and which terminals run pieces changes from
  // block to block: the first such block adds this terminal's share of them
  // to the pool's idle buffers (and room in its input lists), so that no
  // later block takes the pool to the system; again only when its ports or
  // outputs have grown.
  void reserveBlockBuffers();
  // Runs pieces 1 on (piece 0's update step has run), each after its changes
  // and update step (one for a run of changes that only queue), into
  // block-long outputs; later runs on copies of their part of the input.
  // Gives the parameters their block-start values back (the last terminal
  // following one leaves its block-end values).
  void processPieces(CAudioBlockSchedule& schedule);
  // For how many samples from the run's start changes that reach these
  // mask words at a cut only queue here (behind running state fades, or in
  // modules behind their coefficient fades), so that a run shorter than
  // that need not split there; 0 when they would do more.
  // `queued`: the marks of earlier queued changes wait for their update.
  int32_t queueSpan(const uint32_t* const* words, int32_t wordCount, bool queued) const;
  // The fewest samples until a module reads values waiting behind a fade.
  int32_t firstWaitingRead() const;
  void toSpare(CAudioModule* module);

  CAudioChannelEntry* m_outputEntries[kMaxOutputEntries] = {};
  uint32_t m_outputEntryCount = 0;
  // Outputs of the current modules beyond the entry list.
  uint8_t m_outputOverflow = 0;
  uint8_t m_outputFormatChanged = 0;
  uint8_t m_moduleSetChanged = 0;
  uint8_t m_moduleListChanged = 0;
  CArray<CTerminalInstance*> m_instances;
  CAudioModule* m_activeModules[2 * kMaxInstances + 1] = {};
  int32_t m_activeModuleCount = 0;
  uint32_t m_moduleListVersion = 0;
  CArray<CAudioModule*> m_spareModules;
  CArray<CTerminalInstance*> m_fadingInstances;
  int32_t m_fadeLength = 0;
  // processPieces' input entries and their block buffers.
  CArray<CAudioChannelEntry*> m_pieceInputs;
  CArray<double*> m_blockInputs;
  // The schedule's parameters this terminal follows, a bit each.
  uint32_t m_scheduleSelection = 0;
  // The buffers reserveBlockBuffers has added to the pool.
  int32_t m_reservedBuffers = 0;
  double m_fadeSeconds = kMinFadeSeconds;
  int32_t m_highestSlot = -1;
  CArray<CTerminalParamSlot> m_slots;
};

} // namespace zel
