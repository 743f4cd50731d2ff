#include "Core/CProfilerList.h"

#include <sys/stat.h>
#include <unistd.h>

#include "Core/CFileReader.h"
#include "Core/CSystem.h"
#include "Core/CTextReader.h"
#include "Core/CTextWriter.h"
#include "Core/TempFileName.h"

namespace zel {

namespace {

// Set on the main thread before lists are opened.
constinit CString s_folder;

// The list file, which can tell whether its name still leads to it: a save
// by another process replaces the file under the name while this one waits
// for the old file's lock.
class CListFile : public CFileReader {
public:
  bool isStillAtPath() {
    struct stat opened, named;
    const CByteBuffer name = CSystem::toPathUTF8(path);
    if (fstat(descriptor, &opened) != 0 || stat(reinterpret_cast<const char*>(name.getData()), &named) != 0)
      return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
  }
};

} // namespace

void CProfilerList::setFolder(const CString& folder) {
  s_folder = folder;
  if (!s_folder.isEmpty() && s_folder.charAt(s_folder.getLength() - 1) != '/') s_folder.appendChar('/');
}

CString CProfilerList::getFolder() {
  if (!s_folder.isEmpty()) return s_folder;
  const CString preferences = CSystem::getPreferencesFolder(true);
  if (preferences.isEmpty()) return preferences;
  return preferences + "Dravlin/Audio Plug-Ins/QXR/";
}

CString CProfilerList::getPath() { return getFolder() + kFileName; }

CProfilerList::~CProfilerList() {
  if (CError* e = closeFile()) {
    printError(e);
    delete e;
  }
}

CError* CProfilerList::closeFile() {
  if (!file) return nullptr;
  CError* e = file->close();
  delete file;
  file = nullptr;
  return e;
}

CError* CProfilerList::open(int32_t timeout) {
  byId.clear();
  byName.clear();
  maxId = -1;
  if (CError* e = closeFile()) return ZEL_PASS_ERROR(e, g_emptyString);
  const CString folder = getFolder();
  if (folder.isEmpty())
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CProfilerList_open_NoFolder There is no folder for the profiler list.");
  CSystem::makeFolders(folder);
  const CString path = folder + kFileName;
  for (;;) {
    auto* listFile = new CListFile();
    file = listFile;
    if (CError* e = file->open(path, true)) {
      delete closeFile();
      return ZEL_PASS_ERROR(e, g_emptyString);
    }
    bool locked = false;
    if (CError* e = file->lock(locked, timeout, 10)) {
      delete closeFile();
      return ZEL_PASS_ERROR(e, g_emptyString);
    }
    if (!locked) {
      if (CError* e = closeFile()) return ZEL_PASS_ERROR(e, g_emptyString);
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CProfilerList_open File was not locked.");
    }
    if (listFile->isStillAtPath()) break;
    // Replaced while this process waited: the new file is the list.
    if (CError* e = closeFile()) return ZEL_PASS_ERROR(e, g_emptyString);
  }
  if (CError* e = readPoints()) return ZEL_PASS_ERROR(e, g_emptyString);
  if (timeout < 0) {
    if (CError* e = closeFile()) return ZEL_PASS_ERROR(e, g_emptyString);
  }
  return nullptr;
}

CError* CProfilerList::readPoints() {
  CTextReader reader;
  if (CError* e = reader.open(*file, true, CTextReader::kUTF8)) return ZEL_PASS_ERROR(e, g_emptyString);
  reader.swallowNextLineFeed = reader.lineFeedsAreBlank = false;
  CString field;
  CString name;
  int32_t number = 0;
  int32_t fieldCount = 0;
  for (;;) {
    const uint32_t c = reader.fetchChar();
    if (c != ';' && c != '\n' && c != 0) {
      field.appendCodePoint(c);
      continue;
    }
    const bool lineEnds = c != ';';
    if (!(lineEnds && fieldCount == 0 && field.isEmpty())) {
      if (fieldCount == 0)
        number = field.toInt(0);
      else if (fieldCount == 1)
        name = field;
      ++fieldCount;
    }
    field = g_emptyString;
    if (lineEnds && fieldCount > 0) {
      auto* named = byName.findOrInsert(fieldCount > 1 ? name : g_emptyString);
      named->value = number;
      byId.findOrInsert(number)->value.name = &named->key;
      if (number > maxId) maxId = number;
    }
    if (lineEnds) {
      fieldCount = 0;
      name = g_emptyString;
    }
    if (c == 0) return nullptr;
  }
}

CError* CProfilerList::save() {
  const CString path = getPath();
  if (CError* e = checkReplaceable(path)) {
    delete closeFile();
    return ZEL_PASS_ERROR(e, g_emptyString);
  }
  CString temporary = path;
  temporary.append(".tmp");
  temporary.append(CString::fromInt(int32_t(getpid())));
  CError* e = nullptr;
  {
    CTextWriter writer;
    e = writer.open(temporary);
    for (auto* point = byId.first(); point && !e; point = byId.next(point)) {
      CString line = CString::fromInt(point->key);
      line.appendChar(';');
      line.append(*point->value.name);
      e = writer.writeText(line, true);
    }
    // The text reaches the disk before the name does.
    if (!e) e = writer.sync();
    if (CError* closed = writer.close(false)) {
      if (e)
        delete closed;
      else
        e = closed;
    }
  }
  if (!e && !CSystem::renameFile(temporary, path))
    e = ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CProfilerList_save_Rename Cannot replace the file '%1'.", path);
  if (e) CSystem::deleteFile(temporary);
  // Only now may a waiting process take the lock and find the new file.
  CError* closed = closeFile();
  if (e) {
    delete closed;
    return ZEL_PASS_ERROR(e, g_emptyString);
  }
  if (closed) return ZEL_PASS_ERROR(closed, g_emptyString);
  return nullptr;
}

} // namespace zel
