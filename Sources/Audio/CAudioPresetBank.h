#pragma once
// A named, ordered list of presets that it owns; the index is the program
// number. Deleting the bank deletes its presets from the last to the first.
// A bank belongs to whoever created it and has no lock: every member runs on
// [any thread] for a bank that thread owns.
//
// Bank stream: name (stream string), u32 preset count, then the preset
// streams in bank order. Bank files and the factory bank resource hold one
// zlib-form block tagged "abnk"; a bank list (application data items tagged
// "alst") is a u32 bank count followed by that many bank streams.

#include <cstdint>

#include "Audio/CAudioPreset.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CInputStream.h"
#include "Core/CString.h"

namespace zel {

class CError;
class COutputStream;

class CAudioPresetBank : public CCheckedObject {
public:
  static constexpr uint32_t kFileTag = 0x6B6E6261; // "abnk"
  static constexpr uint32_t kListTag = 0x74736C61; // "alst"
  // Presets a bank may hold; a stream giving more is refused.
  static constexpr uint32_t kMaxPresets = 512;
  // Memory the presets of one loaded bank, or of one bank list, may hold (see
  // CAudioPreset::heldBytes): a full bank of the product's presets holds
  // about 1.5 MB.
  static constexpr int64_t kMaxHeldBytes = 6 << 20;
  // Raw size a bank file, a host's bank chunk or a settings item holding a
  // list of banks may have: what they hold is charged at least its raw
  // bytes, so more could only be inflated to be refused. A bank of the
  // product's presets is about half a megabyte.
  static constexpr uint32_t kMaxRawSize = uint32_t(kMaxHeldBytes);
  // Banks a bank list (the shared banks, the colour schemes) may hold.
  static constexpr uint32_t kMaxListBanks = 64;
  // Content bytes a bank file's head check sees: its name and preset count.
  static constexpr uint32_t kHeadBytes = 4 + CInputStream::kMaxStringBytes + 4;

  CAudioPresetBank() = default;
  CAudioPresetBank(const CAudioPresetBank&) = delete;
  CAudioPresetBank& operator=(const CAudioPresetBank&) = delete;
  ~CAudioPresetBank();

  // New slots get new empty presets; presets beyond n are deleted, last
  // first.
  void setPresetCount(int32_t n);
  int32_t getPresetCount() const { return presets.count; }
  // Appends a copy of preset and returns it.
  CAudioPreset* appendCopy(const CAudioPreset& preset);
  // target takes this bank's name and copies of its presets ordered by their
  // lowered stored names (registry id included); target's own presets are
  // deleted. Presets whose lowered names are equal end in no fixed order.
  void copySorted(CAudioPresetBank& target) const;

  [[nodiscard]] CError* save(COutputStream& out) const;
  // Replaces the name and every preset by the stream's. A failed load leaves
  // the bank as it was. The presets are paid from heldLeft, or without it
  // from a budget of kMaxHeldBytes of the bank's own.
  [[nodiscard]] CError* load(CInputStream& in, int64_t* heldLeft = nullptr);
  // Loads the one "abnk" block of the embedded resource of that name, or of
  // the file when there is no such resource. The preset count is checked
  // before more than the block's head is inflated; bytes after the bank
  // refuse the file.
  [[nodiscard]] CError* loadFile(const CString& fileName);

  // Reads a bank list: the u32 bank count, then up to maxBanks of the banks,
  // appended to banks (which the caller owns). The banks after the first
  // maxBanks are not read. On failure nothing is appended, or with keepRead
  // the banks read whole before the failure. The banks share one budget of
  // kMaxHeldBytes.
  [[nodiscard]] static CError* loadList(CInputStream& in, CArray<CAudioPresetBank*>& banks, uint32_t maxBanks,
                          bool keepRead = false);
  // Writes a bank list: the bank count, then every bank.
  [[nodiscard]] static CError* saveList(COutputStream& out, const CArray<CAudioPresetBank*>& banks);

  CString name;
  CArray<CAudioPreset*> presets;
};

// Deletes target's presets and appends copies of source's, in order.
void copyPresetArray(CArray<CAudioPreset*>& target, const CArray<CAudioPreset*>& source);
// Appends a new preset without name or entries and returns it.
CAudioPreset* appendNewPreset(CArray<CAudioPreset*>& presets);

} // namespace zel
