#include "Audio/CAudioPreset.h"

#include <utility>

#include "Audio/StreamFields.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceReader.h"

namespace zel {

CAudioPreset* CAudioPreset::clone() const {
  auto* copy = new CAudioPreset();
  copy->name = name;
  for (CEntryMap::CNode* n = entries.first(); n; n = CEntryMap::next(n)) copy->entries.findOrInsert(n->key)->value.assign(n->value);
  return copy;
}

void CAudioPreset::clear() { entries.clear(); }

CByteBuffer& CAudioPreset::findOrAddEntry(const CString& key) { return entries.findOrInsert(key)->value; }

CError* CAudioPreset::save(COutputStream& out) const {
  CError* e = out.writeString(name);
  if (!e) e = writeU32(out, entries.count);
  for (CEntryMap::CNode* n = entries.first(); n && !e; n = CEntryMap::next(n)) {
    e = out.writeString(n->key);
    if (!e) e = out.writeBlock(n->value);
  }
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

namespace {

// What the heap adds to each block it hands out, as the budget counts it.
constexpr int64_t kBlockOverhead = 16;

int64_t stringHeapBytes(const CString& s) {
  return int64_t(s.getLength() + 1) * (s.isWide() ? 4 : 1) + kBlockOverhead;
}

} // namespace

int64_t CAudioPreset::heldBytes(const CString& name) {
  return int64_t(sizeof(CAudioPreset)) + kBlockOverhead + stringHeapBytes(name);
}

int64_t CAudioPreset::heldEntryBytes(const CString& key, const CByteBuffer& blob) {
  const int64_t outside = blob.getSize() > CByteBuffer::kInlineSize ? int64_t(blob.getSize()) + kBlockOverhead : 0;
  return int64_t(sizeof(CEntryMap::CNode)) + kBlockOverhead + stringHeapBytes(key) + outside;
}

CError* checkStoredName(const CString& name) {
  if (name.getLength() <= CAudioPreset::kMaxNameChars) return nullptr;
  return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioPreset_checkStoredName_TooLong Name of %1 characters too long (at most %2).",
                   CString::fromInt64(name.getLength()), CString::fromInt64(CAudioPreset::kMaxNameChars));
}

CError* chargeHeld(int64_t* heldLeft, int64_t bytes) {
  if (!heldLeft) return nullptr;
  if (bytes > *heldLeft)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioPreset_chargeHeld_TooLarge Presets would hold more memory than a bank may.");
  *heldLeft -= bytes;
  return nullptr;
}

CError* CAudioPreset::load(CInputStream& in, int64_t* heldLeft) {
  CAudioPreset fresh;
  uint32_t n = 0;
  CError* e = in.readString(fresh.name);
  if (!e) e = checkStoredName(fresh.name);
  if (!e) e = chargeHeld(heldLeft, heldBytes(fresh.name));
  if (!e) e = readU32(in, n);
  // Entries are added as they arrive; nothing is sized from the count. An
  // entry takes at least its two u32 counts.
  if (!e && n > 0) e = in.checkStoredCount(n > UINT32_MAX / 8 ? UINT32_MAX : n * 8,
                                          "@zelstr_CAudioPreset_load_BadCount Entry data of %1 bytes exceeds the stream.");
  CString key;
  for (uint32_t i = 0; i < n && !e; ++i) {
    e = in.readString(key);
    if (e) break;
    // Streams hold their keys in order: each is appended.
    CByteBuffer& blob = fresh.entries.findOrInsertAtEnd(key)->value;
    e = in.readBlock(blob);
    // A repeated key is charged again: the budget only ever errs high.
    if (!e) e = chargeHeld(heldLeft, heldEntryBytes(key, blob));
  }
  if (e) return ZEL_PASS_ERROR(e, g_emptyString);
  name = fresh.name;
  std::swap(entries.root, fresh.entries.root);
  std::swap(entries.count, fresh.entries.count);
  return nullptr;
}

CError* readPresetFileBlock(const CString& fileName, uint32_t tag, uint32_t rawLimit, CByteBuffer& content,
                            const CBlockHeadCheck* headCheck) {
  CResourceReader reader;
  CError* e = reader.open(fileName);
  if (!e) e = reader.readCompressedData(content, tag, rawLimit, headCheck);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

CError* CAudioPreset::loadFile(const CString& fileName) {
  CByteBuffer content;
  CError* e = readPresetFileBlock(fileName, kFileTag, kMaxRawSize, content);
  CMemoryReader in(content.getData(), int32_t(content.getSize()));
  if (!e) e = load(in);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

} // namespace zel
