#pragma once
// The updates the audio-side base sends to its clients, one record each,
// written and read as the requests are (ParamInterfaceRequests.h). A client
// handler reads the whole record into a temporary before it changes
// anything, so a malformed update leaves the client as it was.

#include <cstdint>

#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/COwned.h"
#include "Core/CStringArray.h"

namespace zel {

// The undo history: the number of entries in effect (0 for the state before
// the first) and "Undo history start" followed by every entry's name,
// oldest first.
struct CParamUpdateUndoHistory {
  static constexpr const char* kName = "update-undo-history";
  int32_t position = 0;
  CStringArray names;

  template <class Self, class Fields>
  static void fields(Self& r, Fields& f) {
    f.i32(r.position);
    f.strings(r.names);
  }
};

// A parameter's description (null for none) and its storage format with fill
// values (a block of group 9999, when present).
struct CParamUpdateParamInfo {
  static constexpr const char* kName = "update-param-info";
  int32_t listenerId = 0;
  const CAudioParamInfo* info = nullptr;
  COwned<CAudioParamInfo> infoData; // a read description
  bool hasFormat = false;
  CAudioParamValueBlock format;
  CAudioParamValueBlock::CBuffer formatData;

  template <class Self, class Fields>
  static void fields(Self& r, Fields& f) {
    f.i32(r.listenerId);
    f.description(r.info, r.infoData);
    f.formatBlock(r.hasFormat, r.format, r.formatData);
  }
};

// Values of one group's changed range (or a whole group after "listen-param").
struct CParamUpdateParam {
  static constexpr const char* kName = "update-param";
  int32_t listenerId = 0;
  CAudioParamValueBlock block;
  CAudioParamValueBlock::CBuffer blockData;

  template <class Self, class Fields>
  static void fields(Self& r, Fields& f) {
    f.i32(r.listenerId);
    f.valueBlock(r.block, r.blockData);
  }
};

// The stored preset names of a registry's bank: kind 0 the Session Bank with
// the current program, kind 1 the Factory ROM with current all-ones.
struct CParamUpdateRegistry {
  static constexpr const char* kName = "update-registry";
  int32_t listenerId = 0;
  int32_t kind = 0;
  CString registryId;
  int32_t current = -1;
  CStringArray names;

  template <class Self, class Fields>
  static void fields(Self& r, Fields& f) {
    f.i32(r.listenerId);
    f.i32(r.kind);
    f.string(r.registryId);
    f.i32(r.current);
    f.strings(r.names);
  }
};

// The answer to "request-preset" (kind 1, a preset) or "request-bank" (kind
// 0, a bank), with the request's tag. A request the base could not answer
// (a bad preset index) comes back without a body: both pointers null.
struct CParamUpdateRegistryData {
  static constexpr const char* kName = "registry-data";
  int32_t listenerId = 0;
  int32_t tag = 0;
  int32_t kind = 1;
  const CAudioPreset* preset = nullptr;
  CAudioPreset presetData;
  const CAudioPresetBank* bank = nullptr;
  CAudioPresetBank bankData;

  template <class Self, class Fields>
  static void fields(Self& r, Fields& f) {
    f.i32(r.listenerId);
    f.i32(r.tag);
    f.i32(r.kind);
    f.registryData(r.kind, r.preset, r.presetData, r.bank, r.bankData);
  }
};

} // namespace zel
