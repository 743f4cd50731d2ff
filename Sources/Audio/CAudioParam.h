#pragma once
// One parameter of a plug-in instance: a named matrix of values (groups x
// elements x components) with its description, its reset values, an
// audio-side copy that the processes read, the processes linked to it and
// the filters fed by it. Parameters are created and owned by the collector,
// which names them by full name; a parameter's address never changes.
//
// Every change goes through setValues, which under the parameter lock
// writes the current values (recording undo data around the write), hands
// the change to the audio side, notifies the listeners and runs the filters,
// in that order.
//
// Every operation takes an outer guard (or none) and runs under a guard of
// its own nested in it: without an outer guard it locks the parameter, with
// one it locks nothing. All operations run on [any thread] but the audio
// thread, which only reads the audio-side copy.

#include <cstdint>
#include <mutex>

#include "Audio/CAudioParamChangeContext.h"
#include "Audio/CAudioParamFormat.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CArray.h"
#include "Core/CByteBuffer.h"
#include "Core/CCheckedObject.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zel {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamFilter;
class CAudioParamInfo;
class CAudioParamLockGuard;
class CAudioParamRegistry;
class CAudioParamUndoData;
class CAudioParamValueBlock;
struct CAudioParamLink;

// One pair of a registry's definition-name remaps: a full name that starts
// with `from` finds its definition under `to` followed by the rest.
struct CAudioParamNamePair : CCheckedObject {
  CString from;
  CString to;
};

// The range that deferred writes of one parameter leave for its listeners
// (CAudioParamCollector::deferUpdate): their union in one group (group -1:
// every group), one originator (null when they differ), mode 1 when one of
// them wrote to the group's end.
struct CAudioParamDeferral {
  CAudioParam* param = nullptr;
  const void* originator = nullptr;
  int32_t group = 0;
  int32_t first = 0;
  int32_t end = 0;
  uint8_t mode = 0;
};

class CAudioParam {
public:
  // Longest text setString accepts: a stream string holds at most this many
  // UTF-8 bytes, so a saved state always reads back.
  static constexpr int32_t kMaxStringBytes = 61440;

  CAudioParam() = default;
  ~CAudioParam();
  CAudioParam(const CAudioParam&) = delete;
  CAudioParam& operator=(const CAudioParam&) = delete;

  CAudioParamCollector* getCollector() const { return m_collector; }
  // The collector's key of this parameter.
  const CString& getFullName() const { return m_fullName ? *m_fullName : g_emptyString; }
  // The parameter lock; taken through CAudioParamLockGuard.
  std::recursive_mutex& getMutex() { return m_mutex; }
  // Null until setInfo. Read under the parameter lock.
  const CAudioParamInfo* getInfo() const { return m_info; }
  // Current and reset values; read and written under the parameter lock.
  const CAudioParamStorage& getValues() const { return m_values; }
  const CAudioParamStorage& getResetValues() const { return m_resetValues; }
  // [audio thread] The audio-side copy (or while the graph is built with
  // processing stopped).
  const CAudioParamStorage& getAudioValues() const { return m_audioValues; }

  // --- writes
  // The core write. A block of a group other than 9999 that the current
  // values would ignore (another format, or no format yet) is dropped before
  // anyone hears of it. A block starting beyond the group's end is widened
  // to start at the end, the gap carrying the current defaults.
  void setValues(const CAudioParamValueBlock& block, CAudioParamLockGuard* outer, const CAudioParamChangeContext& context);
  // A float parameter's group becomes exactly the one value (mode 1);
  // originator null stands for the parameter itself.
  void setValue(int32_t group, const void* originator, CAudioParamLockGuard* outer, double value,
                const CAudioParamChangeContext& context = CAudioParamChangeContext{});
  // One element of a string parameter; nothing for another data type. A text
  // of more than kMaxStringBytes UTF-8 bytes is refused.
  [[nodiscard]] CError* setString(int32_t group, int32_t element, const CString& text, const void* originator,
                    CAudioParamLockGuard* outer, const CAudioParamChangeContext& context);
  // One element of a raw parameter, taking over the bytes (left empty);
  // nothing for another data type.
  void setRaw(int32_t group, int32_t element, CByteBuffer& bytes, const void* originator, CAudioParamLockGuard* outer,
              const CAudioParamChangeContext& context);

  // --- reads (read rule: a value a group or element does not hold reads as
  // the per-element default)
  // The text of a string parameter's element; empty for other types.
  CString getString(int32_t group, int32_t element);
  // Component 0 of the element; 0.0 without a description.
  double getValue(int32_t group, int32_t element);

  // --- resets
  // Back to the reset values: group < 0 every group, element < 0 one group,
  // else one element (fromFirst: the reset value of group 0, element 0).
  void reset(int32_t group, int32_t element, CAudioParamLockGuard* outer, const CAudioParamChangeContext& context,
             bool fromFirst);
  // Back to the description's defaults; group 9999 with an element index
  // re-formats or grows the defaults by one element.
  void resetToDefaults(int32_t group, int32_t element, uint8_t mode, CAudioParamLockGuard* outer,
                       const CAudioParamChangeContext& context);

  // --- state blobs
  // The description's name as a stream string, then the storage stream of
  // the current values: every group (-1) or one group.
  CByteBuffer saveState(CAudioParamLockGuard* outer, int32_t group);
  // Reads a blob made by saveState. toReset loads the reset values only;
  // group < 0 replaces every group (recording undo data whatever the
  // description's flags); otherwise the blob's first group (or element)
  // goes to the group (or element). Stream failures carry the full name and
  // change nothing. With group < 0, a group the blob leaves as it was is
  // not handed to the audio side (its listeners still hear of it).
  [[nodiscard]] CError* loadState(const CByteBuffer& blob, CAudioParamLockGuard* outer, bool toReset,
                    const CAudioParamChangeContext& context, int32_t group, int32_t element, uint8_t mode);
  // Reads the blob as loadState would and changes nothing: loadState's
  // stream failure, or null. Under the caller's guard.
  [[nodiscard]] CError* checkState(const CByteBuffer& blob, bool toReset, int32_t group) const;
  // [any thread] Reads a blob as a parameter whose values have the format
  // takes it; the failure carries fullName.
  [[nodiscard]] static CError* checkStateAs(const CByteBuffer& blob, const CAudioParamFormat& format, const CString& fullName);

  // --- description
  // Takes the description and rewrites current and reset values with its
  // defaults, unless the current one is equal in name and format.
  void setInfo(const CAudioParamInfo* info, CAudioParamLockGuard* outer, const CAudioParamChangeContext& context);
  // The registry whose programs this parameter selects (the description's
  // "param-registry"); null when none. Read under the parameter lock.
  CAudioParamRegistry* getBoundRegistry() const { return m_boundRegistry; }
  // The description of the definition that the name pairs find for the
  // full name (from the global shared root); null when none.
  static const CAudioParamInfo* findDefinition(const CArray<CAudioParamNamePair*>& pairs, const CString& fullName);
  // What findDefinition answers for every full name prefix + key that has a
  // definition, keyed by key: one walk of the shared root, so that a name
  // with none costs a look-up instead of a built path.
  static void collectDefinitions(const CArray<CAudioParamNamePair*>& pairs, const CString& prefix,
                                 CTreeMap<CString, const CAudioParamInfo*>& out);
  // Finds the definition through the name pairs (from the global shared
  // root) and takes its description; true when the parameter has one.
  bool bindDefinition(const CArray<CAudioParamNamePair*>& pairs, CAudioParamLockGuard* outer,
                      const CAudioParamChangeContext& context);

  // --- registries holding the parameter in their presets
  // [any thread] Adds the registry once; removes it. Under the second mutex.
  void addHoldingRegistry(CAudioParamRegistry* registry);
  void removeHoldingRegistry(CAudioParamRegistry* registry);
  // Before an editor's change of this parameter is written: the preset-name
  // parameter of every holding registry for which the parameter is storable
  // reads "User" in the group afterwards, the rename recorded into undo. The
  // guard is the edited parameter's.
  void markRegistriesUser(CAudioParamLockGuard* guard, int32_t group, CAudioParamUndoData* undo);

  // --- filters and processes
  // Appends the filter and, with a description, runs it once on the current
  // defaults and once per current group (immediate, no undo, no list).
  void addFilter(CAudioParamFilter* filter, CAudioParamLockGuard* guard);
  // Removes the first occurrence of the filter; under the guard.
  void removeFilter(CAudioParamFilter* filter, CAudioParamLockGuard* guard);
  // [any thread, while the graph is built] Links a process; its mask word
  // starts with the groups the audio-side copy holds. audioValues receives
  // the audio-side copy.
  CAudioParamLink* attachProcess(uint8_t* changed, uint32_t* dirtyMask, int32_t group, int32_t element,
                                 const CAudioParamStorage** audioValues);
  // [any thread, while the graph is built or torn down] Unlinks and frees
  // the record.
  void detachProcess(CAudioParamLink* link);

private:
  friend class CAudioParamCollector;

  // The listeners' update that deferred writes leave pending, in the
  // collector's list of them. Guarded by the collector's deferral lock.
  struct CDeferredUpdate {
    CAudioParam* next = nullptr;
    CAudioParamDeferral range;
    uint8_t queued = 0;
  };

  // Steps after the write: audio side (toAudio), bound registry
  // (toRegistry), listeners, filters.
  void publish(const CAudioParamValueBlock& block, CAudioParamLockGuard* guard, const CAudioParamChangeContext& context,
               bool toRegistry = true, bool toAudio = true);
  // Reads a blob's storage stream into loaded, in the format loadState
  // gives it; storageStart receives the stream's offset in the blob.
  [[nodiscard]] CError* readState(const CByteBuffer& blob, bool toReset, int32_t group, CAudioParamStorage& loaded,
                    int64_t& storageStart) const;
  [[nodiscard]] static CError* readStateAs(const CByteBuffer& blob, const CAudioParamFormat& format, const CString& fullName,
                             CAudioParamStorage& loaded, int64_t& storageStart);
  // The format a description gives.
  CAudioParamFormat infoFormat() const;
  // One element or string/raw write of a single id through setValues.
  void writeItemElement(int32_t group, int32_t element, CAudioParamData& data, int32_t id, const void* originator,
                        CAudioParamLockGuard* guard, const CAudioParamChangeContext& context);
  // Group 9999 growth by one element (the current defaults, then source's
  // element); prints `unexpectedFormat` and writes nothing unless element
  // equals the current number of default elements.
  void growDefaults(int32_t element, const double* source, const CAudioParamData* sourceData,
                    const char* unexpectedFormat, CAudioParamLockGuard* guard, const CAudioParamChangeContext& context);

  std::recursive_mutex m_mutex;
  CAudioParamCollector* m_collector = nullptr;
  const CAudioParamInfo* m_info = nullptr; // borrowed from the definition
  const CString* m_fullName = nullptr;     // the collector's map key
  CAudioParamStorage m_values;
  CAudioParamStorage m_resetValues;
  CArray<CAudioParamFilter*> m_filters;
  CAudioParamLink* m_linkHead = nullptr; // guarded by the collector's link-pool lock
  CAudioParamLink* m_linkTail = nullptr;
  CAudioParamStorage m_audioValues; // written on the audio thread only
  CDeferredUpdate m_deferred;
  CAudioParamRegistry* m_boundRegistry = nullptr;
  std::recursive_mutex m_registryMutex;      // guards m_registries only
  CArray<CAudioParamRegistry*> m_registries; // guarded by m_registryMutex
};

} // namespace zel
