#include "Core/TempFileName.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Core/CSystem.h"

namespace zel {

namespace {

constexpr char kMarker[] = ".tmp-";
constexpr size_t kMarkerLength = sizeof kMarker - 1;
// The marker, 8 hex digits, '-', 8 hex digits.
constexpr size_t kSuffixLength = kMarkerLength + 17;
static_assert(kTempNameExtraBytes == int32_t(1 + kSuffixLength));

std::atomic<uint32_t> g_tempCounter{0};

bool parseHex8(const char* text, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 8; ++i) {
    const char c = text[i];
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = uint32_t(c - 'a' + 10);
    else
      return false;
    value = value << 4 | digit;
  }
  return true;
}

// The writing process of a temporary file's name; false for any other name.
bool writerOf(const char* name, pid_t& pid) {
  const size_t length = strlen(name);
  if (length < 2 + kSuffixLength || name[0] != '.') return false;
  const char* suffix = name + length - kSuffixLength;
  uint32_t id, counter;
  if (memcmp(suffix, kMarker, kMarkerLength) != 0 || suffix[kMarkerLength + 8] != '-' ||
      !parseHex8(suffix + kMarkerLength, id) || !parseHex8(suffix + kMarkerLength + 9, counter) || id == 0)
    return false;
  pid = pid_t(id);
  return true;
}

} // namespace

CString tempPathFor(const CString& path) {
  int32_t slash = path.getLength() - 1;
  while (slash >= 0 && path.charAt(slash) != '/') --slash;
  char suffix[kSuffixLength + 1];
  snprintf(suffix, sizeof suffix, "%s%08x-%08x", kMarker, uint32_t(getpid()),
           g_tempCounter.fetch_add(1, std::memory_order_relaxed));
  CString temp = path.mid(0, slash + 1);
  temp += ".";
  temp += path.mid(slash + 1);
  temp += suffix;
  return temp;
}

int32_t removeStaleTempFiles(const CString& folder) {
  CString base = folder;
  if (base.isEmpty() || base.charAt(base.getLength() - 1) != '/') base += "/";
  const CByteBuffer path = CSystem::toPathUTF8(base);
  DIR* dir = opendir(reinterpret_cast<const char*>(path.getData()));
  if (!dir) return 0;
  int32_t removed = 0;
  while (dirent* entry = readdir(dir)) {
    pid_t pid;
    if (!writerOf(entry->d_name, pid)) continue;
    // A process that exists, ours included, may still be writing.
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    CString name;
    name.fromUTF8(entry->d_name);
    if (CSystem::deleteFile(base + name)) ++removed;
  }
  closedir(dir);
  return removed;
}

CError* checkReplaceable(const CString& path) {
  const CByteBuffer utf8 = CSystem::toPathUTF8(path);
  struct stat info;
  // Nothing there (or a dangling link): the rename makes the file. Any
  // other failure to look is left to the write, which reports its own.
  if (::stat(reinterpret_cast<const char*>(utf8.getData()), &info) != 0 || S_ISREG(info.st_mode)) return nullptr;
  const char* kind = S_ISDIR(info.st_mode)    ? "a folder"
                     : S_ISFIFO(info.st_mode) ? "a named pipe"
                     : S_ISSOCK(info.st_mode) ? "a socket"
                     : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device"
                                                                       : "not a file";
  return ZEL_ERROR(nullptr, g_emptyString,
                   "@zelstr_checkReplaceable_NotAFile '%1' is %2, not a file: it was not replaced.", path,
                   CString(kind));
}

CError* replaceWithCompressedBlock(const CString& path, const CByteBuffer& content, uint32_t tag) {
  if (CError* e = checkReplaceable(path)) return ZEL_PASS_ERROR(e, g_emptyString);
  const CString temp = tempPathFor(path);
  CFileWriter file;
  CError* e = file.open(temp, false);
  if (!e) e = file.writeCompressedData(content, tag);
  // The data reaches the disk before the name does, so a crash leaves the old
  // file or the new one, never a part.
  if (!e) e = file.flush();
  if (CError* closed = file.close()) {
    if (e)
      delete closed;
    else
      e = closed;
  }
  if (!e && !CSystem::renameFile(temp, path))
    e = ZEL_ERROR(nullptr, g_emptyString, "@zelstr_replaceWithCompressedBlock_Rename Unable to replace the file '%1'.",
                  path);
  if (e) {
    CSystem::deleteFile(temp);
    return ZEL_PASS_ERROR(e, g_emptyString);
  }
  return nullptr;
}

} // namespace zel
