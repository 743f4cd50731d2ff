#pragma once
// The IIR filter module: filters its first input through a cascade of
// stages that a filter generator makes. The definition's "gen-array" names a
// generator array; allocation index 0 picks the generator, and every other
// allocation except "count", "index" and "points" is a generator parameter
// ("freq", "gain", "bw" in slot order in the product).
//
// A change of a generator parameter updates the running stages, which fade
// into the new coefficients (generated once for all the terminal's modules
// that share generator and values); a change of the index rebuilds every stage from
// a zero state. While every stage is fading, a change only waits behind the
// fade (the last one wins), so its values are read and its coefficients
// made once, in the block in which the first of the running fades ends:
// dense automation costs one read and one generation a fade, not one a
// change. Without a generator, without stages
// or without an array the module passes its input buffer on unchanged. A regeneration always leaves
// exactly the generated cascade running: stages the generator no longer
// makes are dropped with their states.
//
// The terminal runs one module per channel. Modules whose stages are in
// step (the same kinds with the same coefficients and fades, as after the
// same parameter changes) run together, one channel per vector lane, up to
// eight a kernel call (TALVO_laneKernelOf), two steady stages of one kernel
// in one pass (TALVO_lanePairKernelOf); each channel's output and state
// are bit for bit what running it alone gives. The rest run alone. A lane
// call leaves its modules in step, so the groups a module led are run again
// as they stand while the module list and every member's state are as that
// call left them (no update, reset or solo run since).
//
// Every slot is called by its terminal on the [audio thread] (creation and
// registerParams also on the thread that builds the graph); nothing locks.
// States, coefficient buffers and the lanes' scratch come from the module's
// buffer pool.

#include <cstdint>

#include "Audio/Filters/CTALVOFilterParams.h"
#include "Audio/Filters/CTALVOFilterStage.h"
#include "Audio/Processes/CAudioModule.h"
#include "Audio/TALVOKernels.h"
#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zel {

class CAudioFilterGen;
class CAudioFilterGenArray;

class CModFilterIIRModule : public CAudioModule {
public:
  // One running stage: its kernel state (one reference held) and kernels.
  struct CStageEntry {
    double* state;
    const CTALVOKernelRecord* init;
    const CTALVOKernelRecord* update;
    const CTALVOKernelRecord* process;
    uint32_t stateSize;
  };

  CModFilterIIRModule() = default;
  // Frees the generated stages and releases the states.
  ~CModFilterIIRModule() override;

  // Binds allocation index 0 (the generator index).
  void registerParams() override;
  // The first time: resolves "gen-array" and binds the generator
  // parameters. Every time: drops the stages; the next update builds them.
  void init() override;
  // Clears every stage's state to the latest coefficients, ending fades.
  void reset() override;
  void updateParams() override;
  // Generator values (not the index) changed while they wait behind fades
  // are only marked for the read when they are pushed.
  int32_t queuesChangeFor(uint32_t index) const override {
    return index != 0 && !m_firstUpdate && m_valuesWaiting && !m_regenerate && !m_readAll ? m_waitLeft : 0;
  }
  int32_t waitingFor() const override { return m_valuesWaiting ? m_waitLeft : INT32_MAX; }
  void process() override;
  // The modules in step as lanes, the rest one by one.
  void processModules(CAudioModule* const* modules, int32_t count) override;

  // The lane width modules run: TALVO_laneWidth() from start-up; 0 runs
  // every module alone. Set by tests and benchmarks [any thread], before the
  // blocks it should hold for; a width the processor lacks is ignored.
  static void setLaneWidth(int32_t width);
  static int32_t laneWidth();

  // Inspection. The generated stages are those of the values last given to
  // the running stages: behind them while valuesWaiting().
  CAudioFilterGenArray* genArray() const { return m_genArray; }
  CAudioFilterGen* currentGen() const { return m_currentGen; }
  int32_t currentIndex() const { return m_currentIndex; }
  const CArray<CStageEntry>& entries() const { return m_entries; }
  const CArray<CTALVOFilterStage*>& generatedStages() const { return m_stages; }
  const CTreeMap<CString, int32_t>& paramMap() const { return m_paramMap; }
  const CArray<double>& values() const { return m_values; }
  bool valuesWaiting() const { return m_valuesWaiting; }

private:
  // Samples a lane call takes at most: the scratch of eight lanes stays
  // within 16 KB.
  static constexpr int32_t kLaneChunk = 256;
  // Stages a module running as a lane may have (the product's steepest
  // filter has six).
  static constexpr int32_t kMaxLaneStages = 32;
  // Modules a terminal runs at most (two per channel).
  static constexpr int32_t kMaxModules = 64;

  // The groups of the last call this module led: for each module of the
  // list, the index of its group's first module.
  struct CLaneGroups {
    bool valid = false;
    int32_t width = 0;
    int32_t count = 0;
    uint32_t listVersion = 0;
    const CModFilterIIRModule* modules[kMaxModules] = {};
    uint32_t epochs[kMaxModules] = {};
    uint8_t leadOf[kMaxModules] = {};
  };

  // Whether the module can run as a lane at that width, and whether another
  // one can run beside it.
  bool runsInLanes(int32_t width) const;
  bool inStepWith(const CModFilterIIRModule& other) const;
  // Runs 2..8 modules in step as the lanes of one call per stage.
  static void processLanes(CModFilterIIRModule* const* group, int32_t lanes, int32_t width);
  // Whether the groups this module led last still hold for the list: the
  // same modules, none of their states touched since but by a lane call.
  bool laneGroupsHold(CAudioModule* const* modules, int32_t count, int32_t width) const;
  void resolveGenArray();
  void bindGenParams();
  // Frees the generated stages and releases every entry's state.
  void dropStages();
  // Releases the states of the entries from `first` on and removes them.
  void dropEntries(int32_t first);
  void regenerate();
  // Samples until the first of the stages' fades ends; 0 when a stage runs
  // none (new coefficients would not wait).
  int32_t firstFadeEnd() const;
  // Once before every block the stages run: gives the waiting values to
  // the stages when a fade ends within the block.
  void pushWaitingValues();
  // Reads the generator values changed while they waited.
  void readWaitingValues();
  void processStages();
  // Copies of the stages another module of the same terminal generated from
  // the same generator, values, rate and context, into the emptied
  // m_stages: every channel's filter is generated once a change, not once a
  // channel. False when no module has them.
  bool copySiblingStages();
  // A new coefficient buffer of a stage: numerator, then denominator; its
  // coefficient count into *count.
  double* coefficientsOf(const CTALVOFilterStage& stage, int32_t* count) const;
  // Makes the entry's state fit and runs its initialisation kernel.
  void initEntry(CStageEntry& entry, double** coefficients, int32_t count);

  const CAudioParamStorage* m_indexBinding = nullptr;
  uint8_t m_indexChanged = 0;
  bool m_firstInit = true;
  CTreeMap<CString, int32_t> m_paramMap;
  CAudioFilterGenArray* m_genArray = nullptr;
  CArray<const CAudioParamStorage*> m_paramBindings;
  CArray<uint8_t> m_paramChanged; // one flag a binding
  // Read every value, flagged or not: a read that stopped early missed some.
  bool m_readAll = true;
  bool m_regenerate = false;
  // m_values changed since the stages last had them; m_waitLeft samples
  // until the first of the fades they wait behind ends.
  bool m_valuesWaiting = false;
  // A generator value changed while waiting: read before they are pushed.
  bool m_readWhenPushed = false;
  int32_t m_waitLeft = 0;
  int32_t m_currentIndex = 0;
  CAudioFilterGen* m_currentGen = nullptr;
  CArray<double> m_values;
  CArray<CStageEntry> m_entries;
  CArray<CTALVOFilterStage*> m_stages;
  // Changes whenever the stages' states change otherwise than in a lane
  // call: what leaves the module no longer known to be in step.
  uint32_t m_stateEpoch = 0;
  CLaneGroups m_laneGroups;
  // The stages' lane kernels and the lane transposes at m_laneKernelWidth
  // as they were at m_laneKernelEpoch: a group that runs again needs no new
  // look-up.
  CTALVOLaneKernel m_laneKernels[kMaxLaneStages] = {};
  // Stage s with stage s + 1 in one pass where both have the same biquad
  // kernel; null otherwise.
  CTALVOLanePairKernel m_lanePairKernels[kMaxLaneStages] = {};
  CTALVOLaneInterleave m_laneInterleave = nullptr;
  CTALVOLaneDeinterleave m_laneDeinterleave = nullptr;
  uint32_t m_laneKernelEpoch = 0;
  int32_t m_laneKernelWidth = 0; // 0: none kept
};

} // namespace zel
