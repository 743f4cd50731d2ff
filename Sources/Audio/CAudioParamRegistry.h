#pragma once
// "audio:param-registry": the unit in which the parameters of one plug-in
// instance are stored and recalled as presets. It claims every parameter
// whose full name starts with its hierarchy prefix, finds their definitions
// through its name remaps and names its presets with its id, ':' and the
// display name. The master registry also holds the instance's programs: the
// factory bank, the session bank (preset i is program i), the current
// program with per-program undo histories, and the shadow preset. An
// enumerated registry applies presets of a user bank chosen by a selector
// parameter.
//
// Notifications: after every change of the program list the registry sends
// an update of key 0 whose sender is the caller's originator (the registry
// for changes of its own), with the preset mutex held.
//
// Locks, in order: the preset mutex, the parameter-map mutex, the undo
// history's mutex, parameter locks. The pending-bindings mutex stands alone,
// so parameters may be offered from any thread while another walks the map.
// Operations that lock parameters run in a registry batch entered before
// the first mutex, so deferred notifications (a registry's rename among
// them, which takes its preset mutex) go out after the last one is released. Every operation runs on [any thread] that is not the audio
// thread.

#include <cstdint>
#include <mutex>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeContext.h"
#include "Audio/CAudioParamRegistryNameListener.h"
#include "Audio/CAudioPreset.h"
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Core/CUpdateNotifier.h"

namespace zel {

class CAudioParamCollector;
class CAudioParamUndo;
class CAudioParamUndoData;
class CAudioParamValueBlock;
class CAudioPresetBank;
class CInputStream;
class COutputStream;
class CAudioRoutingInfoProvider;
class CStringArray;
struct CAudioParamUndoHistory;

class CAudioParamRegistry : public CObject, public CUpdateNotifier {
public:
  using CParamMap = CTreeMap<CString, CAudioParam*>;

  CAudioParamRegistry();

  // --- set-up
  // Vocabulary, collector, undo object, the preset-name and group-names
  // parameters, the user bank (enumerated), the factory and session banks
  // and the stored default preset (master).
  [[nodiscard]] CError* init() override;
  // Attaches the name listener and registers with the collector.
  [[nodiscard]] CError* initChilds() override;
  // Called by the collector for every parameter once it is bound: takes a
  // parameter whose full name continues the hierarchy prefix.
  bool offerParam(const CString& fullName, CAudioParam* param);
  // Moves the accepted parameters into the map; with the map mutex held.
  void bindPending();
  // Installed by the plug-in wrapper on the master registry.
  void setRoutingProvider(CAudioRoutingInfoProvider* provider) { m_routingProvider = provider; }

  // --- programs (master; others answer with the neutral value)
  int32_t getProgramCount();
  int32_t getCurrentProgram();
  CString getCurrentProgramName();
  CString getProgramName(int32_t index);
  // Non-master: names cleared, current -1. factory: the factory names and -1;
  // otherwise the session names and the current program.
  void getPresetNames(bool factory, CStringArray& names, int32_t& current);
  // Captures the current program, swaps the undo histories, applies the new
  // program and shows its name. Out-of-range and current indexes do nothing.
  void setCurrentProgram(int32_t index, const void* originator);
  // Gives program index the display name; the current program through
  // setProgramName with an undo entry.
  void renamePreset(int32_t index, const CString& displayName, const void* originator);
  // The current program takes the stored name (updateSession) and the
  // preset-name parameter its display name (updateParameter), recorded into
  // undo, or into a new "Program name change" entry when withUndo and no
  // entry is given. With the preset mutex held.
  void setProgramName(const CString& storedName, bool withUndo, bool updateSession, bool updateParameter,
                      const void* originator, CAudioParamUndoData* undo, int32_t group);

  // --- presets
  // Applies the entries to current values (or, toReset, to reset values) of
  // the parameters that take part; without toReset the registry's other
  // parameters take their defaults. Every blob is checked before the first
  // write, so a damaged one changes nothing.
  [[nodiscard]] CError* applyPreset(const CAudioPreset::CEntryMap& entries, bool toReset, bool includePersistent,
                      const CAudioParamChangeContext& context, int32_t group, int32_t element, uint8_t mode);
  // Captures the parameters that take part into preset (its entries
  // replaced), every group (-1) or one.
  void storePreset(CAudioPreset& preset, int32_t group);
  // A write of a parameter bound to this registry: applies the user bank's
  // preset its value selects, or the defaults.
  void applySelection(const CAudioParamValueBlock& block, const CAudioParamChangeContext& context);
  // The storable parameters back to their definitions' defaults.
  void resetParams(const CAudioParamChangeContext& context, int32_t group, int32_t element, uint8_t mode);
  // Once when the collector binds: program 0 becomes the current and the
  // reset values.
  void applyInitialPreset();

  // --- activation and capture
  // Captures the current session preset, and writes every persistent
  // parameter's state into every other session preset.
  void storeProgramForBank(CAudioPreset& current);
  // Applies the preset to current values, recorded into undo, then gives
  // the current program its stored name and the preset-name parameter its
  // display name. A damaged preset changes nothing and is returned.
  [[nodiscard]] CError* activatePresetAndName(const CAudioPreset& preset, CAudioParamUndoData* undo, bool includePersistent,
                                int32_t group);
  // Master: factory preset index becomes the current values, undone as "ROM
  // preset activate". Out-of-range indexes do nothing.
  void activateFactoryPreset(int32_t index);
  // Reads a preset from the stream and activates it as one undo entry. A
  // stream, compatibility or state error is returned and changes nothing.
  [[nodiscard]] CError* activatePreset(CInputStream& in, bool includePersistent, int32_t group);
  // Master: reads a bank whose first presets replace the session presets,
  // applying the current program when the bank reaches it. Errors are
  // returned and change nothing.
  [[nodiscard]] CError* activateBank(CInputStream& in, bool includePersistent);
  // Writes a preset stream: a factory or session preset of the master
  // (index -1: the current program, captured first), the captured
  // parameters of another registry (group -1: all).
  [[nodiscard]] CError* acquirePreset(bool factory, int32_t index, int32_t group, COutputStream& out);
  // Master: writes the factory bank, or the session bank after capturing the
  // current program.
  [[nodiscard]] CError* acquireBank(bool factory, COutputStream& out);
  // Master: the preset read from the stream becomes the reset values of the
  // storable parameters it names; a stream error is dropped silently.
  void setDefaultPreset(CInputStream& in);
  // Master: the storable parameters and the preset name back to their reset
  // values, undone as "Master reset".
  void activateDefaultPreset();
  // The shadow preset captures the parameters and a copy of the history.
  void updateShadowPreset();
  // Exchanges the parameters, the program name and the history with the
  // shadow preset.
  void exchangeShadowPreset();
  // Whether a routing preset needs only what is available: mid-side pairs
  // ("ms-pairs") and side-chain routing ("sidechain", "sidechain-mute").
  static bool isPresetRoutingCompatible(const CAudioPreset::CEntryMap& entries, bool midSideAvailable,
                                        bool sideChainAvailable);

  // --- names
  // Splits a stored name at its first ':'; without one the id is empty.
  static void splitPresetName(const CString& storedName, CString& id, CString& displayName);
  // Whether the stored name's id is this registry's id.
  bool isPresetCompatible(const CString& storedName) const;

  // --- reads
  CAudioParamCollector* getCollector() const { return m_collector; }
  CAudioParamUndo* getUndo() const { return m_undo; }
  // The hierarchy text followed by '.'.
  const CString& getHierarchy() const { return m_hierarchy; }
  const CString& getId() const { return m_id; }
  bool isMaster() const { return m_master; }
  bool isEnumerated() const { return m_enumerated; }
  bool isElementEnum() const { return m_elementEnum; }
  bool isGlobalParamStorable() const { return m_globalStorable; }
  bool hasDefaultPreset() const { return m_hasDefaultPreset; }
  CAudioParam* getPresetNameParam() const { return m_presetNameParam; }
  CAudioParam* getGroupNamesParam() const { return m_groupNamesParam; }
  const CArray<CAudioParamNamePair*>& getNameRemaps() const { return m_remaps; }
  // Bound parameter by key (full name without the prefix); null when none.
  CAudioParam* findParam(const CString& key);
  // The user bank of an enumerated registry; null when none.
  const CAudioPresetBank* getUserBank() const { return m_userBank; }
  // Session and factory banks of the master; guarded by getPresetMutex().
  const CAudioPresetBank* getSessionBank() const { return m_sessionBank; }
  const CAudioPresetBank* getFactoryBank() const { return m_factoryBank; }
  std::recursive_mutex& getPresetMutex() { return m_presetMutex; }

protected:
  ~CAudioParamRegistry() override;
  // Releases the holding-registry entries, the name listener and the
  // collector's registration.
  void unlinkAll() override;

private:
  friend class CAudioParamRegistryNameListener;

  // The frame of a walk that writes parameters: a registry batch, the map
  // mutex, the pending bindings folded before and after, and a local change
  // list (handed to the collector at the end) when the caller's context has
  // neither a list nor the immediate flag.
  struct CWriteWalk;

  struct CPendingBinding : CCheckedObject {
    CAudioParam* param;
    CString fullName;
  };

  // Sends the key-0 update.
  void notifyPrograms(const void* originator);
  // The deferred rename: the preset-name parameter's text becomes the
  // current program's display name.
  void followPresetName();
  // Reads the blob of every entry that a parameter would take, changing
  // nothing: no parameter is made or bound yet. With the map mutex held.
  [[nodiscard]] CError* checkEntries(const CAudioPreset::CEntryMap& entries, bool toReset, bool includePersistent, int32_t group);
  // The parameter of every entry in key order (made when absent; null when
  // there is none) and whether it takes the entry, its definition bound.
  // With the map mutex held.
  void bindEntries(const CAudioPreset::CEntryMap& entries, bool includePersistent,
                   const CAudioParamChangeContext& context, CArray<CAudioParam*>& found, CArray<uint8_t>& takes);
  // The definition of every key (relative to the hierarchy) through the
  // name remaps: an index of the shared root's definitions made at the first
  // call, so that a key no parameter has costs a look-up. With the map mutex
  // held.
  const CTreeMap<CString, const CAudioParamInfo*>& definitions();
  // Whether a described parameter takes part in applying or capturing.
  bool appliesTo(const CAudioParamInfo& info, bool includePersistent) const;
  bool capturesFrom(const CAudioParamInfo& info) const;
  // The user bank from the "store-name" item.
  [[nodiscard]] CError* readUserBank();
  // Banks, programs and the stored default preset of a master registry.
  void readBanks();
  // Writes the text to the preset-name parameter; errors printed.
  void writePresetName(int32_t group, const CString& text, const CAudioParamChangeContext& context);

  CString m_hierarchy;
  CArray<CAudioParamNamePair*> m_remaps; // owned
  bool m_enumerated = false;
  bool m_elementEnum = false;
  bool m_master = false;
  bool m_globalStorable = false;
  bool m_hasDefaultPreset = false;
  CString m_id;
  CAudioParamCollector* m_collector = nullptr;
  CString m_presetNaming;
  CAudioParamUndo* m_undo = nullptr;
  CAudioPresetBank* m_factoryBank = nullptr; // owned
  std::recursive_mutex m_presetMutex;
  CAudioPresetBank* m_sessionBank = nullptr;          // owned; guarded by m_presetMutex
  CAudioPreset* m_shadowPreset = nullptr;             // owned; guarded by m_presetMutex
  CAudioParamUndoHistory* m_shadowHistory = nullptr;  // owned; guarded by m_presetMutex
  int32_t m_currentProgram = 0;                       // guarded by m_presetMutex
  CAudioParam* m_presetNameParam = nullptr;
  CAudioParam* m_groupNamesParam = nullptr;
  CAudioParamRegistryNameListener m_nameListener;
  std::recursive_mutex m_mapMutex;
  CParamMap m_params; // guarded by m_mapMutex
  CTreeMap<CString, const CAudioParamInfo*> m_definitions; // guarded by m_mapMutex
  const CObject* m_definitionsRoot = nullptr;               // the shared root m_definitions was made from
  CArray<CAudioParamUndoHistory*> m_histories; // owned; guarded by m_presetMutex
  std::recursive_mutex m_pendingMutex;
  CArray<CPendingBinding*>* m_pending = nullptr; // owned; guarded by m_pendingMutex
  CAudioPresetBank* m_userBank = nullptr;        // owned
  CAudioRoutingInfoProvider* m_routingProvider = nullptr;
};

} // namespace zel
