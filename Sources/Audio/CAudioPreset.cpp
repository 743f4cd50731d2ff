#include "Audio/CAudioPreset.h"

#include <utility>

#include "Audio/StreamFields.h"
#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceReader.h"
#include "Core/CSystem.h"
#include "Core/TempFileName.h"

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
  // Entries are added as they arrive; nothing is sized from the count.
  CString key;
  for (uint32_t i = 0; i < n && !e; ++i) {
    e = in.readString(key);
    if (!e) e = in.readBlock(fresh.findOrAddEntry(key));
  }
  if (e) return ZEL_PASS_ERROR(e, g_emptyString);
  name = fresh.name;
  std::swap(entries.root, fresh.entries.root);
  std::swap(entries.count, fresh.entries.count);
  return nullptr;
}

CError* readPresetFileBlock(const CString& fileName, uint32_t tag, CByteBuffer& content) {
  CResourceReader reader;
  CError* e = reader.open(fileName);
  if (!e) e = reader.readCompressedData(content, tag);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

CError* writePresetFileBlock(const CString& fileName, uint32_t tag, const CByteBuffer& content) {
  const CString temp = tempPathFor(fileName);
  CFileWriter file;
  CError* e = file.open(temp, false);
  if (!e) e = file.writeCompressedData(content, tag);
  if (!e) e = file.flush();
  if (CError* closed = file.close()) {
    if (e)
      delete closed;
    else
      e = closed;
  }
  if (!e && !CSystem::renameFile(temp, fileName))
    e = ZEL_ERROR(nullptr, g_emptyString, "@zelstr_writePresetFileBlock_RenameError Unable to replace the file '%1'.",
                  fileName);
  if (e) {
    CSystem::deleteFile(temp);
    return ZEL_PASS_ERROR(e, g_emptyString);
  }
  return nullptr;
}

CError* CAudioPreset::loadFile(const CString& fileName) {
  CByteBuffer content;
  CError* e = readPresetFileBlock(fileName, kFileTag, content);
  CMemoryReader in(content.getData(), int32_t(content.getSize()));
  if (!e) e = load(in);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

} // namespace zel
