#include "Core/CAppData.h"

#include <limits.h>
#include <zlib.h>

#include "Core/CFileReader.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceReader.h"
#include "Core/CSystem.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/RawBytes.h"
#include "Core/TempFileName.h"

namespace zel {

template class CTreeMap<CString, int64_t>;
template class CTreeMap<int64_t, CAppDataItem>;

CAppData* g_appDataGlobal = nullptr;
CAppData* g_appDataGroup = nullptr;
CAppData* g_appDataLocal = nullptr;

bool findAppDataStore(const CString& storageType, CAppData** store) {
  if (storageType.equals("local"))
    *store = g_appDataLocal;
  else if (storageType.equals("group"))
    *store = g_appDataGroup;
  else if (storageType.equals("global"))
    *store = g_appDataGlobal;
  else
    return false;
  return true;
}

namespace {

// Longest item name in UTF-8 bytes: its temporary file's name must still fit
// the system's limit on one file name.
constexpr int32_t kMaxItemNameBytes = NAME_MAX - kTempNameExtraBytes;

int32_t utf8Length(const CString& text) {
  int32_t bytes = 0;
  for (int32_t i = 0; i < text.getLength(); ++i) {
    const uint32_t c = text.charAt(i);
    bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }
  return bytes;
}

bool isKnownTag(uint32_t tag) {
  return tag == kAppDataString || tag == kAppDataOpaque || tag == kAppDataList || tag == kAppDataPreset;
}

} // namespace

CAppData::CAppData(const CString& subPath, const CString& altSubPath, const CString& resourcePrefix)
    : subPath(subPath), altSubPath(altSubPath), resourcePrefix(resourcePrefix) {}

CAppData::~CAppData() = default;

bool CAppData::isValidItemName(const CString& name) {
  if (name.isEmpty() || name.equals(".") || name.equals("..") || utf8Length(name) > kMaxItemNameBytes) return false;
  for (int32_t i = 0; i < name.getLength(); ++i) {
    const uint32_t c = name.charAt(i);
    if (c == '/' || c == '\\' || c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  }
  return true;
}

bool CAppData::initFolders() {
  if (!g_bundleFolder.isEmpty()) {
    if (!altSubPath.isEmpty()) {
      bundleSideFolder = g_bundleFolder + altSubPath;
      if (!CSystem::folderExists(bundleSideFolder)) bundleSideFolder = CString();
    }
    const int32_t slash = subPath.find(CString("/"));
    if (slash >= 0) {
      primaryFolder = g_bundleFolder + subPath.mid(0, slash) + " Settings";
      if (CSystem::folderExists(primaryFolder))
        primaryFolder += subPath.mid(slash);
      else
        primaryFolder = CString();
    }
  }
  if (!primaryFolder.isEmpty()) {
    secondaryFolder = CSystem::getPreferencesFolder(true);
    if (!secondaryFolder.isEmpty()) secondaryFolder += subPath;
  } else {
    primaryFolder = CSystem::getPreferencesFolder(true);
    if (primaryFolder.isEmpty()) return false;
    primaryFolder += subPath;
  }
  // What writers killed mid-write left behind.
  removeStaleTempFiles(primaryFolder);
  return true;
}

void CAppData::resolveFolders() {
  if (foldersResolved) return;
  foldersResolved = 1;
  if (!initFolders()) {
    folderCreationTried = 1;
    folderUsable = 0;
  }
}

int64_t CAppData::keyOf(const CString& name) {
  auto* node = keys.find(name);
  if (!node) {
    node = keys.findOrInsert(name);
    node->value = ++lastKey;
  }
  return node->value;
}

int64_t CAppData::getKey(const CString& name) {
  std::lock_guard lock(m_mutex);
  return keyOf(name);
}

int64_t CAppData::getKey(int64_t keySource) {
  if (!keySource) return 0;
  return getKey(*reinterpret_cast<const CString*>(intptr_t(keySource)));
}

void CAppData::get(const CString& name, CByteBuffer& out, uint32_t tag, uint8_t reload, uint32_t rawLimit) {
  out.setSize(0);
  if (!isValidItemName(name)) return;
  std::lock_guard lock(m_mutex);
  resolveFolders();
  const int64_t key = keyOf(name);
  auto* cached = cache.find(key);
  if (cached && !reload) {
    if (cached->value.tag == tag) out.assign(cached->value.data);
    return;
  }
  // Read into out, then copied once into the cache: no third copy.
  if (readFromSources(name, tag, rawLimit, out)) {
    cached = cache.findOrInsert(key);
    cached->value.tag = tag;
    cached->value.data.assign(out);
    return;
  }
  out.setSize(0);
  if (cached && cached->value.tag == tag) out.assign(cached->value.data);
}

void CAppData::getDefault(const CString& name, CByteBuffer& out, uint32_t tag, uint32_t rawLimit) {
  out.setSize(0);
  if (!isValidItemName(name)) return;
  if (!readDefault(name, tag, rawLimit, out)) out.setSize(0);
}

bool CAppData::readDefault(const CString& name, uint32_t tag, uint32_t rawLimit, CByteBuffer& out) const {
  CResourceReader resource;
  if (CError* e = resource.open(resourcePrefix + name)) {
    delete e;
    return false;
  }
  bool stop = false;
  return readItem(resource, tag, rawLimit, out, stop);
}

bool CAppData::readFromSources(const CString& name, uint32_t tag, uint32_t rawLimit, CByteBuffer& out) {
  bool stop = false;
  for (const CString* folder : {&primaryFolder, &secondaryFolder, &bundleSideFolder}) {
    if (folder->isEmpty()) continue;
    CFileReader file;
    if (CError* e = file.open(*folder + name, false)) {
      delete e;
      continue;
    }
    if (readItem(file, tag, rawLimit, out, stop)) return true;
    if (stop) return false;
  }
  return readDefault(name, tag, rawLimit, out);
}

bool CAppData::readItem(CPosInputStream& source, uint32_t tag, uint32_t rawLimit, CByteBuffer& out, bool& stop) {
  // The block's head: tag, content size, Adler-32 of the size bytes.
  uint8_t head[12];
  uint32_t got = sizeof head;
  CError* e = source.read(head, got);
  if (!e && got < sizeof head) return false;
  if (!e && loadU32LE(head) != tag) {
    // Only a sound head of another known tag is an item of another kind;
    // anything else is a damaged copy, and a later source may hold a sound one.
    stop = isKnownTag(loadU32LE(head)) && loadU32LE(head + 8) == uint32_t(adler32(1, head + 4, 4));
    return false;
  }
  if (!e) e = source.setPosition(0);
  if (!e) e = source.readCompressedData(out, tag, rawLimit);
  if (!e) return true;
  delete e;
  return false;
}

CError* CAppData::store(const CString& name, const CByteBuffer& content, const void* sender, uint32_t tag) {
  if (!isValidItemName(name))
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAppData_store_BadName '%1' cannot name a settings item.", name);
  int64_t key;
  {
    std::lock_guard lock(m_mutex);
    if (!foldersResolved) {
      foldersResolved = 1;
      folderCreationTried = 1;
      folderUsable = initFolders() && CSystem::makeFolders(primaryFolder);
    } else if (!folderCreationTried) {
      folderCreationTried = 1;
      folderUsable = CSystem::makeFolders(primaryFolder);
    }
    if (!folderUsable)
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAppData_store_NoFolder There is no folder to store the settings item '%1' in.",
                       name);
    key = keyOf(name);
    auto* cached = cache.findOrInsert(key);
    cached->value.tag = tag;
    cached->value.data.assign(content);
    if (CError* e = writeItemFile(name, content, tag)) return ZEL_PASS_ERROR(e, g_emptyString);
  }
  const CUpdate update{sender, key};
  notify(&update);
  return nullptr;
}

CError* CAppData::writeItemFile(const CString& name, const CByteBuffer& content, uint32_t tag) {
  if (CError* e = replaceWithCompressedBlock(primaryFolder + name, content, tag)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CString CAppData::readString(const CString& name, const CString& defaultValue) {
  CByteBuffer content;
  get(name, content, kAppDataString, 0, kAppDataValueLimit);
  if (content.getSize() == 0) return defaultValue;
  CMemoryReaderStatic reader(content.getData(), int32_t(content.getSize()));
  CString value;
  if (CError* e = reader.readString(value)) {
    delete e;
    return CString();
  }
  return value;
}

CError* CAppData::writeString(const CString& name, const CString& value, const void* sender) {
  CWriteSeqBuffer buffer;
  if (CError* e = buffer.writeString(value)) return ZEL_PASS_ERROR(e, g_emptyString);
  CByteBuffer content;
  buffer.takeData(content);
  if (CError* e = store(name, content, sender, kAppDataString)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

} // namespace zel
