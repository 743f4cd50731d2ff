#pragma once
// The requests a client sends to the audio-side base, one record each: the
// message name and the fields in message order. A sender fills a record and
// writes it (writeParamMessage); the base's handler of that name reads the
// whole record (readParamFields) before it changes anything.
//
// Each record lists its fields once, in fields(record, visitor), for both
// directions: the visitor is a CParamMessageWriter or a CParamMessageReader.
// Ids are those of CParamInterfaceMessage: a listener or undo id carries the
// client id in its upper 16 bits, a client id travels as it is; all-ones
// (-1) marks "all" or "none". Records are plain data owned by whoever made
// them; a record read from a message may point into its own storage
// members, so it is not copied.

#include <cstdint>

#include "Audio/CAudioParamValueBlock.h"
#include "Audio/CAudioPreset.h"
#include "Core/CString.h"

namespace zel {

// Requests of one u32 field: an id, an index or a position.
template <const char* Name>
struct CParamRequestWord {
  static constexpr const char* kName = Name;
  int32_t id = 0;

  template <class Self, class Fields>
  static void fields(Self& r, Fields& f) {
    f.i32(r.id);
  }
};

// Requests of a registry listener id and one index.
template <const char* Name>
struct CParamRequestIndex {
  static constexpr const char* kName = Name;
  int32_t listenerId = 0;
  int32_t index = 0;

  template <class Self, class Fields>
  static void fields(Self& r, Fields& f) {
    f.i32(r.listenerId);
    f.i32(r.index);
  }
};

// "listen-param" and "listen-registry": the full name of the parameter or
// registry, and the listener id the client gives it.
template <const char* Name>
struct CParamRequestListen {
  static constexpr const char* kName = Name;
  CString fullName;
  int32_t listenerId = 0;

  template <class Self, class Fields>
  static void fields(Self& r, Fields& f) {
    f.string(r.fullName);
    f.i32(r.listenerId);
  }
};

inline constexpr char kRemoveUndoData[] = "remove-undo-data";
inline constexpr char kRequestUndoHistory[] = "request-undo-history";
inline constexpr char kSetUndoHistoryPos[] = "set-undo-history-pos";
inline constexpr char kListenParam[] = "listen-param";
inline constexpr char kUnlistenParam[] = "unlisten-param";
inline constexpr char kListenRegistry[] = "listen-registry";
inline constexpr char kUnlistenRegistry[] = "unlisten-registry";
inline constexpr char kSetCurrentProgram[] = "set-current-program";
inline constexpr char kActivateFactoryPreset[] = "activate-factory-preset";
inline constexpr char kActivateDefaultPreset[] = "activate-default-preset";
inline constexpr char kExchangeShadowPreset[] = "exchange-shadow-preset";
inline constexpr char kUpdateShadowPreset[] = "update-shadow-preset";

// Opens a pending undo record under the undo id, replacing one of that id.
// mergeId all-ones: none.
struct CParamRequestCreateUndoData {
  static constexpr const char* kName = "create-undo-data";
  int32_t undoId = 0;
  CString text;
  bool merge = false;
  int32_t mergeId = -1;

  template <class Self, class Fields>
  static void fields(Self& r, Fields& f) {
    f.i32(r.undoId);
    f.string(r.text);
    f.flag(r.merge);
    f.i32(r.mergeId);
  }
};

// Abandons the pending record of the undo id (id).
using CParamRequestRemoveUndoData = CParamRequestWord<kRemoveUndoData>;

// Turns the pending record into a history entry; an empty text keeps the
// text given at creation.
struct CParamRequestSubmitUndoData {
  static constexpr const char* kName = "submit-undo-data";
  int32_t undoId = 0;
  CString text;

  template <class Self, class Fields>
  static void fields(Self& r, Fields& f) {
    f.i32(r.undoId);
    f.string(r.text);
  }
};

// Asks for "update-undo-history" to the client id (id).
using CParamRequestUndoHistory = CParamRequestWord<kRequestUndoHistory>;
// Undoes or redoes to the history position (id; 0 is the start).
using CParamRequestSetUndoHistoryPos = CParamRequestWord<kSetUndoHistoryPos>;
// Starts a listener on the parameter of that full name.
using CParamRequestListenParam = CParamRequestListen<kListenParam>;
// Ends the parameter listener (id).
using CParamRequestUnlistenParam = CParamRequestWord<kUnlistenParam>;

// Sets values of the listener's parameter, recorded in the pending undo
// record of undoId when there is one.
struct CParamRequestChangeParam {
  static constexpr const char* kName = "change-param";
  int32_t listenerId = 0;
  int32_t undoId = 0;
  CAudioParamValueBlock block;
  CAudioParamValueBlock::CBuffer blockData; // what a read block points into

  template <class Self, class Fields>
  static void fields(Self& r, Fields& f) {
    f.i32(r.listenerId);
    f.i32(r.undoId);
    f.valueBlock(r.block, r.blockData);
  }
};

// Resets the listener's parameter to its defaults: group and element
// all-ones for every one; firstDefault makes a single element take the
// default of group 0, element 0.
struct CParamRequestResetParam {
  static constexpr const char* kName = "reset-param";
  int32_t listenerId = 0;
  int32_t group = -1;
  int32_t element = -1;
  int32_t undoId = 0;
  bool firstDefault = false;

  template <class Self, class Fields>
  static void fields(Self& r, Fields& f) {
    f.i32(r.listenerId);
    f.i32(r.group);
    f.i32(r.element);
    f.i32(r.undoId);
    f.flag(r.firstDefault);
  }
};

// Starts a listener on the registry of that full name.
using CParamRequestListenRegistry = CParamRequestListen<kListenRegistry>;
// Ends the registry listener (id).
using CParamRequestUnlistenRegistry = CParamRequestWord<kUnlistenRegistry>;
// Makes the program (index) the registry's current one.
using CParamRequestSetCurrentProgram = CParamRequestIndex<kSetCurrentProgram>;

// Renames a Session Bank preset.
struct CParamRequestRenamePreset {
  static constexpr const char* kName = "rename-preset";
  int32_t listenerId = 0;
  int32_t index = 0;
  CString name;

  template <class Self, class Fields>
  static void fields(Self& r, Fields& f) {
    f.i32(r.listenerId);
    f.i32(r.index);
    f.string(r.name);
  }
};

// Applies the Factory ROM preset (index).
using CParamRequestActivateFactoryPreset = CParamRequestIndex<kActivateFactoryPreset>;

// Applies the preset carried by the message, whole (group all-ones) or to one
// group. A sender points preset at its own; a read one lives in presetData.
struct CParamRequestActivatePreset {
  static constexpr const char* kName = "activate-preset";
  int32_t listenerId = 0;
  int32_t group = -1;
  const CAudioPreset* preset = nullptr;
  CAudioPreset presetData;

  template <class Self, class Fields>
  static void fields(Self& r, Fields& f) {
    f.i32(r.listenerId);
    f.i32(r.group);
    f.preset(r.preset, r.presetData);
  }
};

// Asks for "registry-data" of kind 1 with a preset: tag comes back as it was
// sent; index all-ones is the current program; group selects what a
// registry that is not the master captures (all-ones: every group).
struct CParamRequestRequestPreset {
  static constexpr const char* kName = "request-preset";
  int32_t listenerId = 0;
  int32_t tag = 0;
  bool fromFactory = false;
  int32_t index = -1;
  int32_t group = -1;

  template <class Self, class Fields>
  static void fields(Self& r, Fields& f) {
    f.i32(r.listenerId);
    f.i32(r.tag);
    f.flag(r.fromFactory);
    f.i32(r.index);
    f.i32(r.group);
  }
};

// Asks for "registry-data" of kind 0 with a bank.
struct CParamRequestRequestBank {
  static constexpr const char* kName = "request-bank";
  int32_t listenerId = 0;
  int32_t tag = 0;
  bool fromFactory = false;

  template <class Self, class Fields>
  static void fields(Self& r, Fields& f) {
    f.i32(r.listenerId);
    f.i32(r.tag);
    f.flag(r.fromFactory);
  }
};

// Applies the preset partially: parameters it lacks keep their values.
struct CParamRequestSetDefaultPreset {
  static constexpr const char* kName = "set-default-preset";
  int32_t listenerId = 0;
  const CAudioPreset* preset = nullptr;
  CAudioPreset presetData;

  template <class Self, class Fields>
  static void fields(Self& r, Fields& f) {
    f.i32(r.listenerId);
    f.preset(r.preset, r.presetData);
  }
};

// Registry requests of the registry listener id (id) alone.
using CParamRequestActivateDefaultPreset = CParamRequestWord<kActivateDefaultPreset>;
using CParamRequestExchangeShadowPreset = CParamRequestWord<kExchangeShadowPreset>;
using CParamRequestUpdateShadowPreset = CParamRequestWord<kUpdateShadowPreset>;

} // namespace zel
