#include "Audio/CAudioPresetBank.h"

#include <algorithm>

#include "Audio/StreamFields.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/CStringArray.h"

namespace zel {

namespace {

void deletePresets(CArray<CAudioPreset*>& presets, int32_t from) {
  while (presets.count > from) delete presets[--presets.count];
}

// Moves the pointers of source's presets to the end of target.
void takePresets(CArray<CAudioPreset*>& target, CArray<CAudioPreset*>& source) {
  for (CAudioPreset* preset : source) target.add(preset);
  source.count = 0;
}

} // namespace

CAudioPresetBank::~CAudioPresetBank() { deletePresets(presets, 0); }

void CAudioPresetBank::setPresetCount(int32_t n) {
  if (n < 0) n = 0;
  deletePresets(presets, n);
  while (presets.count < n) appendNewPreset(presets);
}

CAudioPreset* CAudioPresetBank::appendCopy(const CAudioPreset& preset) {
  CAudioPreset* copy = preset.clone();
  presets.add(copy);
  return copy;
}

void CAudioPresetBank::copySorted(CAudioPresetBank& target) const {
  CStringArray lowered;
  CArray<int32_t> order;
  for (int32_t i = 0; i < presets.count; ++i) {
    lowered.add(presets[i]->name.toLower());
    order.add(i);
  }
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return lowered[a]->compare(*lowered[b]) < 0; });
  // Copies first: target may be this bank.
  CArray<CAudioPreset*> copies;
  for (int32_t i : order) copies.add(presets[i]->clone());
  target.name = name;
  deletePresets(target.presets, 0);
  takePresets(target.presets, copies);
}

CError* CAudioPresetBank::save(COutputStream& out) const {
  CError* e = out.writeString(name);
  if (!e) e = writeU32(out, uint32_t(presets.count));
  for (int32_t i = 0; i < presets.count && !e; ++i) e = presets[i]->save(out);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

namespace {

[[nodiscard]] CError* checkPresetCount(uint32_t n) {
  if (n <= CAudioPresetBank::kMaxPresets) return nullptr;
  return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioPresetBank_load_TooMany Preset count %1 too large (at most %2).",
                   CString::fromInt64(n), CString::fromInt64(CAudioPresetBank::kMaxPresets));
}

// A bank file's head: its name and preset count, and a raw size no larger
// than that many presets can have.
CError* checkBankHead(const uint8_t* head, uint32_t size, uint32_t rawSize) {
  CMemoryReader in(head, int32_t(size));
  CString name;
  uint32_t n = 0;
  CError* e = in.readString(name);
  if (!e) e = checkStoredName(name);
  if (!e) e = readU32(in, n);
  if (!e) e = checkPresetCount(n);
  int64_t position = 0;
  if (!e) e = in.getPosition(position);
  if (!e && int64_t(rawSize) > position + int64_t(n) * CAudioPreset::kMaxRawSize)
    e = ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioPresetBank_loadFile_TooLarge %1 bytes too many for %2 presets.",
                  CString::fromInt64(rawSize), CString::fromInt64(n));
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

} // namespace

CError* CAudioPresetBank::load(CInputStream& in, int64_t* heldLeft) {
  int64_t ownBudget = kMaxHeldBytes;
  if (!heldLeft) heldLeft = &ownBudget;
  CAudioPresetBank fresh;
  uint32_t n = 0;
  CError* e = in.readString(fresh.name);
  if (!e) e = checkStoredName(fresh.name);
  if (!e) e = chargeHeld(heldLeft, CAudioPreset::heldBytes(fresh.name));
  if (!e) e = readU32(in, n);
  if (!e) e = checkPresetCount(n);
  // A preset takes at least its name's and its entry count's u32s.
  if (!e && n > 0) e = in.checkStoredCount(n * 8, "@zelstr_CAudioPresetBank_load_BadCount Preset data of %1 bytes exceeds the stream.");
  // Presets are added as they arrive: a stored count makes no empty presets.
  for (uint32_t i = 0; i < n && !e; ++i) e = appendNewPreset(fresh.presets)->load(in, heldLeft);
  if (e) return ZEL_PASS_ERROR(e, g_emptyString);
  name = fresh.name;
  deletePresets(presets, 0);
  takePresets(presets, fresh.presets);
  return nullptr;
}

CError* CAudioPresetBank::loadFile(const CString& fileName) {
  CByteBuffer content;
  const CBlockHeadCheck head{kHeadBytes, &checkBankHead};
  CError* e = readPresetFileBlock(fileName, kFileTag, kMaxRawSize, content, &head);
  CMemoryReader in(content.getData(), int32_t(content.getSize()));
  // Loaded into a bank of its own: bytes after the bank leave this one as it was.
  CAudioPresetBank fresh;
  if (!e) e = fresh.load(in);
  int64_t left = 0;
  if (!e && in.bytesLeft(left) && left > 0)
    e = ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioPresetBank_loadFile_Trailing %1 bytes after the bank.",
                  CString::fromInt64(left));
  if (e) return ZEL_PASS_ERROR(e, g_emptyString);
  name = fresh.name;
  deletePresets(presets, 0);
  takePresets(presets, fresh.presets);
  return nullptr;
}

CError* CAudioPresetBank::loadList(CInputStream& in, CArray<CAudioPresetBank*>& banks, uint32_t maxBanks,
                                   bool keepRead) {
  uint32_t n = 0;
  if (CError* e = readU32(in, n)) return ZEL_PASS_ERROR(e, g_emptyString);
  const int32_t before = banks.count;
  int64_t heldLeft = kMaxHeldBytes;
  for (uint32_t i = 0; i < std::min(n, maxBanks); ++i) {
    auto* bank = new CAudioPresetBank();
    banks.add(bank);
    if (CError* e = bank->load(in, &heldLeft)) {
      delete banks[--banks.count];
      if (!keepRead)
        while (banks.count > before) delete banks[--banks.count];
      return ZEL_PASS_ERROR(e, g_emptyString);
    }
  }
  return nullptr;
}

CError* CAudioPresetBank::saveList(COutputStream& out, const CArray<CAudioPresetBank*>& banks) {
  CError* e = writeU32(out, uint32_t(banks.count));
  for (int32_t i = 0; i < banks.count && !e; ++i) e = banks[i]->save(out);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

void copyPresetArray(CArray<CAudioPreset*>& target, const CArray<CAudioPreset*>& source) {
  if (&target == &source) return;
  deletePresets(target, 0);
  for (const CAudioPreset* preset : source) target.add(preset->clone());
}

CAudioPreset* appendNewPreset(CArray<CAudioPreset*>& presets) {
  auto* preset = new CAudioPreset();
  presets.add(preset);
  return preset;
}

} // namespace zel
