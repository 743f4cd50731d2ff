#pragma once
// The base of the DSP modules that terminal processes run. A module knows
// its channels, its bound parameter storages and its block, and computes its
// outputs with the block kernels through its owner's kernel context.
//
// The owning terminal fills every field below; the module reads its inputs
// by following its input slots during a block and stores one referenced
// buffer in each output entry's buffer field in process().
//
// Threads: created, bound and initialised when the owning terminal builds
// its instances (the thread that builds the graph, later graph rebuilds
// inside a block); everything else runs on the [audio thread]. Nothing here
// locks.

#include <cstdint>

#include "Audio/CTALVOBufferPool.h"
#include "Audio/Processes/CAudioChannelEntry.h"
#include "Core/CCheckedObject.h"

namespace zel {

class CAudioParamStorage;
class CAudioProcessTerminalBase;
class CTALVOBufferPool;
class CTALVOContext;

class CAudioModule : public CCheckedObject {
public:
  static constexpr int32_t kMaxInputs = 16;
  static constexpr int32_t kMaxOutputs = 32;
  static constexpr uint32_t kInlineFlags = 8;

  CAudioModule() = default;
  // Frees the change-flag table.
  virtual ~CAudioModule();
  CAudioModule(const CAudioModule&) = delete;
  CAudioModule& operator=(const CAudioModule&) = delete;

  // These five take only the module.
  virtual void init() {}
  virtual void reset() {}
  // Reads the parameters whose change flag is raised (all of them when
  // m_firstUpdate is set).
  virtual void updateParams() {}
  virtual void process() = 0;
  // Whether process() would draw noise, which follows the length of the
  // blocks it is given.
  virtual bool drawsNoise() const { return false; }
  // For how many samples from now a change of allocation `index` would
  // only wait behind a running fade, not be read (0: it would do more at
  // once); and the samples until the module reads the values it holds
  // waiting (INT32_MAX: none). Let a block skip the cut at such a change.
  virtual int32_t queuesChangeFor(uint32_t /*index*/) const { return 0; }
  virtual int32_t waitingFor() const { return INT32_MAX; }
  // Runs the block of `count` modules of this module's terminal (this one
  // among them, all of its class), in any order: process() of each, unless
  // the class runs several at once.
  virtual void processModules(CAudioModule* const* modules, int32_t count);
  // Binds the storages (owner's regModuleParam) and enters the change flags
  // (setChangeFlag) of the allocation indices the module uses.
  virtual void registerParams() {}

  // --- change-flag table, indexed by allocation index
  // Gives the table n empty entries (inline up to kInlineFlags, from the
  // pools beyond); an existing table is dropped.
  void allocChangeFlags(uint32_t n);
  uint32_t getChangeFlagCapacity() const { return m_flagCapacity; }
  // Enters the module's own flag for an allocation index; ignored outside
  // the table.
  void setChangeFlag(uint32_t index, uint8_t* flag);
  // The flag entered for an index, or null.
  uint8_t* getChangeFlag(uint32_t index) const { return index < m_flagCapacity ? m_changeFlags[index] : nullptr; }
  // Sets or clears the flag behind an index; nothing when none was entered.
  void raiseChangeFlag(uint32_t index) {
    if (uint8_t* f = getChangeFlag(index)) *f = 1;
  }
  void clearChangeFlag(uint32_t index) {
    if (uint8_t* f = getChangeFlag(index)) *f = 0;
  }

  // --- reading bound parameters
  // Component 0 of group g, element e of a storage by the read rules: false
  // (value untouched) when the storage is null or not formatted, so the
  // module takes its own fallback. A single-group or single-element storage
  // reads group or element 0; a missing group or element reads the default
  // of that element, else the first default.
  static bool readParam(const CAudioParamStorage* storage, int32_t group, int32_t element, double* value);
  // A mode or index: rounded half away from zero. False (out untouched)
  // for NaN and infinities, so they take the fallback too; finite values
  // beyond the int32 range are clamped.
  static bool roundIndex(double value, int32_t* out);
  // readParam followed by roundIndex.
  static bool readIndex(const CAudioParamStorage* storage, int32_t group, int32_t element, int32_t* out);
  // A switch is on from 0.5 up.
  static bool isSwitchOn(double value) { return value >= 0.5; }

  // The entry behind input c during a block.
  CAudioChannelEntry* inputEntry(int32_t c) const { return *m_inputs[c]; }
  // [audio thread] A new buffer of the block length (at least one sample)
  // from the module's pool, with one reference for the caller.
  double* newBlockBuffer() const {
    const uint32_t samples = m_blockLength > 0 ? m_blockLength : 1;
    return allocAudioBuffer(m_pool, int32_t(samples * sizeof(double)));
  }

  CAudioProcessTerminalBase* m_owner = nullptr;
  CTALVOContext* m_context = nullptr;
  CTALVOBufferPool* m_pool = nullptr;
  int32_t m_group = 0;
  int32_t m_channel = -1; // -1 for the module of a whole terminal
  int32_t m_element = 0;
  uint8_t m_firstUpdate = 0;
  uint8_t m_paramsChanged = 0;
  // Slots of the owner's input port 0 (pointers into CAudioProcessPort::slots).
  CAudioChannelEntry** m_inputs[kMaxInputs] = {};
  int32_t m_inputCount = 0;
  CAudioChannelEntry m_outputs[kMaxOutputs] = {};
  int32_t m_outputCount = 0;
  double m_sampleRate = 44100.0;
  uint32_t m_inputLatency = 0;
  uint32_t m_blockLength = 0;

private:
  void freeChangeFlags();

  uint32_t m_flagCapacity = 0;
  uint8_t** m_changeFlags = m_inlineFlags;
  uint8_t* m_inlineFlags[kInlineFlags] = {};
};

} // namespace zel
