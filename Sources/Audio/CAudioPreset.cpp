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

CError* CAudioPreset::load(CInputStream& in) {
  CAudioPreset fresh;
  uint32_t n = 0;
  CError* e = in.readString(fresh.name);
  if (!e) e = readU32(in, n);
  // Entries are added as they arrive; nothing is sized from the count. An
  // entry takes at least its two u32 counts.
  if (!e && n > 0) e = in.checkStoredCount(n > UINT32_MAX / 8 ? UINT32_MAX : n * 8,
                                          "@zelstr_CAudioPreset_load_BadCount Entry data of %1 bytes exceeds the stream.");
  CString key;
  for (uint32_t i = 0; i < n && !e; ++i) {
    e = in.readString(key);
    // Streams hold their keys in order: each is appended.
    if (!e) e = in.readBlock(fresh.entries.findOrInsertAtEnd(key)->value);
  }
  if (e) return ZEL_PASS_ERROR(e, g_emptyString);
  name = fresh.name;
  std::swap(entries.root, fresh.entries.root);
  std::swap(entries.count, fresh.entries.count);
  return nullptr;
}

CError* readPresetFileBlock(const CString& fileName, uint32_t tag, uint32_t rawLimit, CByteBuffer& content) {
  CResourceReader reader;
  CError* e = reader.open(fileName);
  if (!e) e = reader.readCompressedData(content, tag, rawLimit);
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
