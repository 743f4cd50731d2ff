#pragma once
// A named set of parameter states: the stored name (the registry id, ':' and
// the display name) and one entry per parameter, keyed by the parameter's
// name relative to its registry's hierarchy and holding the parameter's
// state blob. Entries are ordered and streamed by the string compare of their
// keys. A preset belongs to whoever created it and has no lock: every member
// runs on [any thread] for a preset that thread owns.
//
// Preset stream: name (stream string), u32 entry count, then per entry the
// key (stream string) and the blob (u32 byte count, bytes). Preset files and
// resources hold one zlib-form block tagged "aprs".

#include <cstdint>

#include "Core/CByteBuffer.h"
#include "Core/CCheckedObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zel {

class CError;
class CInputStream;
struct CBlockHeadCheck;
class COutputStream;

class CAudioPreset : public CCheckedObject {
public:
  using CEntryMap = CTreeMap<CString, CByteBuffer>;

  static constexpr uint32_t kFileTag = 0x73727061; // "aprs"
  // Raw size a preset file or item may have: a product's preset is about a
  // kilobyte, so this leaves a few hundred times the room.
  static constexpr uint32_t kMaxRawSize = 256u << 10;
  // Characters a stored preset or bank name may have; a stream naming more is
  // refused. Lists show names cut far shorter; the stored name stays whole.
  static constexpr int32_t kMaxNameChars = 1024;

  CAudioPreset() = default;
  CAudioPreset(const CAudioPreset&) = delete;
  CAudioPreset& operator=(const CAudioPreset&) = delete;

  // A new preset with this name and copies of every entry.
  CAudioPreset* clone() const;
  // Deletes every entry; the name stays.
  void clear();
  // The entry of that key, added empty when absent.
  CByteBuffer& findOrAddEntry(const CString& key);
  int32_t getEntryCount() const { return int32_t(entries.count); }

  [[nodiscard]] CError* save(COutputStream& out) const;
  // Replaces the name and every entry by the stream's; of two entries with
  // one key the later wins. A failed load leaves the preset as it was. With
  // heldLeft, the memory the preset comes to hold is taken from that budget
  // as it is read, and a preset it cannot pay for is refused.
  [[nodiscard]] CError* load(CInputStream& in, int64_t* heldLeft = nullptr);
  // The memory a preset of that name holds before its entries, and what one
  // entry of that key and blob adds: the budget's charges.
  static int64_t heldBytes(const CString& name);
  static int64_t heldEntryBytes(const CString& key, const CByteBuffer& blob);
  // Loads the one "aprs" block of the embedded resource of that name, or of
  // the file when there is no such resource.
  [[nodiscard]] CError* loadFile(const CString& fileName);

  CString name;
  CEntryMap entries;
};

// The content of the one compressed block tagged tag in the embedded resource
// of that name, or in the file when there is no such resource: the framing of
// preset and bank files. A raw size above rawLimit is refused before it
// takes memory.
[[nodiscard]] CError* readPresetFileBlock(const CString& fileName, uint32_t tag, uint32_t rawLimit, CByteBuffer& content,
                                         const CBlockHeadCheck* headCheck = nullptr);
// Refuses a stored name beyond kMaxNameChars.
[[nodiscard]] CError* checkStoredName(const CString& name);
// Takes bytes from a load's budget (none: nothing); refuses what it cannot pay.
[[nodiscard]] CError* chargeHeld(int64_t* heldLeft, int64_t bytes);

} // namespace zel
