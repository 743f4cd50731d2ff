/*
 * Connects framework strings to POSIX file calls, the environment, UTF-16 data and the notice
 * sink. A path going out becomes a temporary CPathText, which converts it through toPathUTF8; text
 * coming back is decoded from UTF-8 into a CString. Plain file operations report failure through
 * their result, while collectFiles builds an error object that its recursion passes upwards. The
 * functions at the end finish off such errors: they print them or turn them into text, and leave
 * the caller's pointer null.
 */
#include "Core/CSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Platform/CFolders.h"
#include "Platform/CNotices.h"

namespace zel {

// Matches the extern template declaration in the header, which keeps other sources from
// instantiating the map themselves.
template class CTreeMap<CString, CFileInfo>;

// constinit makes the compiler reject any run-time initialisation, so both strings are usable
// before dynamic initialisers run.
constinit CString g_bundlePath;
constinit CString g_bundleFolder;

namespace {

// The system's path text for a framework path.
struct CPathText {
  explicit CPathText(const CString& path) : utf8(CSystem::toPathUTF8(path)) {}
  // The pointer belongs to utf8. A temporary CPathText in a call's argument lives until the full
  // expression ends, long enough for the system call but not for keeping the pointer.
  operator const char*() const { return reinterpret_cast<const char*>(utf8.getData()); }
  CByteBuffer utf8;
};

CString fromSystemText(const char* text) {
  CString s;
  s.fromUTF8(text);
  return s;
}

bool isSeparator(uint32_t c) { return c == '/' || c == '\\'; }

// Hands framework text to the notice sink as UTF-8.
void writeNotice(const CString& text) {
  const CByteBuffer utf8 = text.toUTF8();
  // The size counts the final 0 byte, which must not reach the sink, hence the - 1.
  CNotices::write(std::string_view(reinterpret_cast<const char*>(utf8.getData()), utf8.getSize() - 1));
}

// The type of a directory entry, asking the file system when the listing
// does not say.
unsigned char entryType(DIR* dir, const dirent* entry) {
  if (entry->d_type != DT_UNKNOWN) return entry->d_type;
  struct stat st;
  // Without following links, a symbolic link is neither regular file nor folder here and ends as
  // DT_UNKNOWN, so collectFiles passes over it just as it does over DT_LNK.
  if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
  if (S_ISREG(st.st_mode)) return DT_REG;
  if (S_ISDIR(st.st_mode)) return DT_DIR;
  return DT_UNKNOWN;
}

// Calls fn with each code point of native-order UTF-16 units until a 0 unit;
// unpaired surrogates give nothing.
template <class Fn>
void forEachUTF16CodePoint(const uint8_t* bytes, uint32_t byteCount, Fn&& fn) {
  const uint32_t units = byteCount / 2;
  auto unitAt = [bytes](uint32_t i) {
    uint16_t u;
    // memcpy, because the byte pointer need not be aligned for 16-bit reads.
    std::memcpy(&u, bytes + 2 * i, 2);
    return uint32_t(u);
  };
  for (uint32_t i = 0; i < units; ++i) {
    const uint32_t u = unitAt(i);
    if (u == 0) return;
    if (u < 0xD800 || u > 0xDFFF) {
      fn(u);
    } else if (u < 0xDC00 && i + 1 < units) {
      const uint32_t low = unitAt(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
        // extra ++i then steps over the low half.
        fn(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
      }
    }
  }
}

} // namespace

void CSystem::initBundlePaths() {
  g_bundlePath = fromSystemText(CFolders::bundlePath().c_str());
  if (!g_bundleFolder.isEmpty()) return;
  const int32_t slash = g_bundlePath.findLast("/");
  if (slash < 0) return;
  // The slash itself is kept: "/a/b.vst3" gives "/a/".
  g_bundleFolder = g_bundlePath.mid(0, slash + 1);
}

CString CSystem::getPreferencesFolder(bool userDomain) {
  if (userDomain) return fromSystemText(CFolders::userPreferencesFolder().c_str());
  // The first entry of XDG_CONFIG_DIRS when it is absolute.
  CString first;
  if (const char* dirs = std::getenv("XDG_CONFIG_DIRS"))
    first.fromUTF8(reinterpret_cast<const uint8_t*>(dirs), uint32_t(std::strcspn(dirs, ":")));
  // XDG base folders must be absolute, so a relative first entry is replaced by the default and
  // later entries are not tried.
  if (first.charAt(0) != '/') return CString("/etc/xdg/");
  if (first.charAt(first.getLength() - 1) != '/') first.appendChar('/');
  return first;
}

CString CSystem::getCurrentFolder() {
  char buffer[PATH_MAX + 1];
  if (!getcwd(buffer, sizeof buffer)) return CString();
  CString folder = fromSystemText(buffer);
  // Only the root already ends in '/', and it must not get a second one.
  if (folder.charAt(folder.getLength() - 1) != '/') folder.appendChar('/');
  return folder;
}

bool CSystem::folderExists(const CString& path) {
  if (path.isEmpty()) return true;
  DIR* dir = opendir(CPathText(path));
  if (!dir) return false;
  closedir(dir);
  return true;
}

bool CSystem::fileExists(const CString& path) {
  // access follows links, so a link whose target is gone counts as missing.
  return path.isEmpty() || access(CPathText(path), F_OK) == 0;
}

bool CSystem::getModificationTime(const CString& path, uint64_t& seconds) {
  struct stat st;
  if (stat(CPathText(path), &st) != 0) return false;
  seconds = uint64_t(st.st_mtime);
  return true;
}

bool CSystem::isFileOlder(const CString& a, const CString& b) {
  uint64_t ta = 0, tb = 0;
  if (!getModificationTime(a, ta) || !getModificationTime(b, tb)) return true;
  return ta < tb;
}

// Grows the path in built one component at a time and makes each level before going deeper: "/a/b"
// tests or makes "/a", then "/a/b". Leading and doubled separators are copied without a test of
// their own.
bool CSystem::makeFolders(const CString& path) {
  if (path.isEmpty()) return false;
  const int32_t n = path.getLength();
  CString built;
  for (int32_t i = 0; i < n;) {
    if (isSeparator(path.charAt(i))) {
      built.appendChar('/');
      ++i;
      continue;
    }
    int32_t end = i;
    while (end < n && !isSeparator(path.charAt(end))) ++end;
    built.append(path.mid(i, end - i));
    i = end < n ? end + 1 : end; // the separator after the component
    // A component ending in ':' gets its '/' before the test, so that "C:/" is examined rather
    // than "C:". The others get it afterwards, ready for the next component.
    const bool drive = built.charAt(built.getLength() - 1) == ':';
    if (drive) built.appendChar('/');
    // A folder made by another thread between the test and mkdir is as good.
    if (!folderExists(built) && mkdir(CPathText(built), 0755) != 0 && !folderExists(built)) return false;
    if (!drive) built.appendChar('/');
  }
  return true;
}

// std::remove unlinks a file and calls rmdir for a folder, so one call serves both functions and a
// folder with content is refused.
bool CSystem::deleteFile(const CString& path) { return std::remove(CPathText(path)) == 0; }

bool CSystem::deleteFolder(const CString& path) { return std::remove(CPathText(path)) == 0; }

bool CSystem::renameFile(const CString& oldPath, const CString& newPath) {
  // An existing file at newPath is replaced, and a move to another file system fails.
  return std::rename(CPathText(oldPath), CPathText(newPath)) == 0;
}

// Both flags count as set only when exactly 1, and includeFolders has no effect without recursive.
// Every level adds to the same map, so after an error the entries found so far are still in it.
CError* CSystem::collectFiles(const CString& folder, uint32_t recursive, uint32_t includeFolders,
                              CFileMap& files, const CStringArray& include, const CStringArray& exclude) {
  CString base = folder.isEmpty() ? CString("./") : folder;
  if (!isSeparator(base.charAt(base.getLength() - 1))) base.appendChar('/');
  DIR* dir = opendir(CPathText(base));
  if (!dir)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CSystem_collectFiles_FolderError Folder '%1' cannot be opened",
                     base);
  CError* error = nullptr;
  while (const dirent* entry = readdir(dir)) {
    // This also drops "." and "..", without which the recursion would re-enter the same folder and
    // its parent.
    if (entry->d_name[0] == '.') continue;
    CString name = fromSystemText(entry->d_name);
    if (name.isEmpty()) continue;
    const unsigned char type = entryType(dir, entry);
    if (type == DT_REG) {
      if (matchesFilePatterns(name, include, exclude)) files.findOrInsert(base + name)->value.name = name;
    } else if (type == DT_DIR && recursive == 1) {
      // Patterns are not applied to folders: each one is recorded and entered whatever its name,
      // and its content is filtered by file name alone.
      if (includeFolders == 1) {
        CFileInfo& info = files.findOrInsert(base + name)->value;
        info.name = name;
        info.isFolder = 1;
      }
      if ((error = collectFiles(base + name + "/", 1, includeFolders, files, include, exclude))) {
        error = ZEL_PASS_ERROR(error, g_emptyString);
        // Leaves the loop instead of returning, so that the directory handle is still closed.
        break;
      }
    }
  }
  closedir(dir);
  return error;
}

// Only the name is lower-cased; patterns are used as given and should be in lower case. Excludes
// are tested first and therefore win over includes. Neither array may hold a null slot, since each
// pattern is dereferenced.
bool CSystem::matchesFilePatterns(const CString& name, const CStringArray& include, const CStringArray& exclude) {
  const CString lower = name.toLower();
  for (const CString* pattern : exclude)
    if (lower.matchWildcard(*pattern)) return false;
  if (include.count == 0) return true;
  for (const CString* pattern : include)
    if (lower.matchWildcard(*pattern)) return true;
  return false;
}

CString CSystem::getFullPath(const CString& path) {
  if (path.isEmpty()) return CString();
  CString full = isSeparator(path.charAt(0)) ? path : getCurrentFolder() + path;
  // Must come before the searches below, which look for '/' only.
  full.replaceAll("\\", "/");
  // In "/a/./b" the match is at 2, and removing 2 characters from 3 leaves "/a/b". Searching again
  // from the start also catches steps that a removal brings together.
  for (int32_t i; (i = full.find("/./")) >= 0;) full.replace(i + 1, 2, g_emptyString);
  // In "/a/b/../c" the match is at 4 and the parent slash at 2, so 5 characters from 3 go and
  // "/a/c" remains. A final "/.." without a closing separator does not match and stays.
  for (int32_t i; (i = full.find("/../")) >= 0;) {
    // The parent of the root is the root.
    const int32_t parent = i > 0 ? full.findLast("/", i - 1) : -1;
    if (parent >= 0)
      full.replace(parent + 1, i + 4 - (parent + 1), g_emptyString);
    else
      full.replace(i + 1, 3, g_emptyString);
  }
  return full;
}

// Builds the result in out and assigns it last, so path stays readable throughout. As a folder,
// "ab c\d" loses its blank and becomes "/abc/d/"; "C:a" becomes "C:/a".
void CSystem::normalizePath(CString& path, bool asFolder) {
  CString out;
  bool separatorSeen = false, lastWasSeparator = false;
  int32_t colon = -1;
  for (int32_t i = 0; i < path.getLength(); ++i) {
    const uint32_t c = path.charAt(i);
    if (isSeparator(c)) {
      separatorSeen = true;
      if (!lastWasSeparator) out.appendChar('/');
      lastWasSeparator = true;
      continue;
    }
    lastWasSeparator = false;
    if (c == ' ' && !separatorSeen) continue;
    // The position is taken in out, not in path, because dropped blanks and merged separators make
    // the two differ.
    if (c == ':') colon = out.getLength();
    out.append(path.mid(i, 1));
  }
  if (out.isEmpty()) out = "/";
  if (colon >= 0) {
    if (colon == out.getLength() - 1)
      out.appendChar('/');
    else if (out.charAt(colon + 1) != '/')
      out.replace(colon + 1, 0, "/");
  } else if (out.charAt(0) != '/') {
    out.replace(0, 0, "/");
  }
  if (asFolder && out.charAt(out.getLength() - 1) != '/') out.appendChar('/');
  path = out;
}

CString CSystem::getFileExtLower(const CString& fileName) {
  // The whole text is searched, so "a.b/c" would give "b/c"; pass a bare file name.
  const int32_t dot = fileName.findLast(".");
  return dot < 0 ? CString() : fileName.mid(dot + 1).toLower();
}

CByteBuffer CSystem::toPathUTF8(const CString& text) {
  CByteBuffer utf8 = text.toUTF8();
  // '\' never occurs inside a multi-byte sequence.
  uint8_t* bytes = utf8.getData();
  for (uint32_t i = 0; i < utf8.getSize(); ++i)
    if (bytes[i] == '\\') bytes[i] = '/';
  return utf8;
}

// The first pass sizes the buffer and the second fills it. Both must sort characters by the same
// limits, or put would write past the end.
CByteBuffer CSystem::stringToUTF16(const CString& text) {
  uint32_t units = 0;
  for (int32_t i = 0; i < text.getLength(); ++i) {
    const uint32_t c = text.charAt(i);
    units += c <= 0xFFFF ? 1 : c <= 0x10FFFF ? 2 : 0;
  }
  CByteBuffer out;
  out.allocate(units * 2);
  uint8_t* p = out.getData();
  auto put = [&p](uint32_t unit) {
    const uint16_t u = uint16_t(unit);
    std::memcpy(p, &u, 2);
    p += 2;
  };
  for (int32_t i = 0; i < text.getLength(); ++i) {
    const uint32_t c = text.charAt(i);
    if (c <= 0xFFFF) {
      put(c);
    } else if (c <= 0x10FFFF) {
      // For 0x1F600 the remainder is 0xF600: its upper bits 0x3D give D83D, its lower ten bits
      // 0x200 give DE00.
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

// Decodes twice with the same helper: first to learn the length and whether a character exceeds
// 0xFF, then to store. Both passes therefore see the same characters, and the second fills exactly
// count places.
CString CSystem::stringFromUTF16(const uint8_t* bytes, uint32_t byteCount) {
  int32_t count = 0;
  bool wide = false;
  forEachUTF16CodePoint(bytes, byteCount, [&](uint32_t c) {
    ++count;
    wide |= c > 0xFF;
  });
  CString text;
  if (wide) text.widen(0);
  void* chars = text.setLength(count, false);
  int32_t i = 0;
  forEachUTF16CodePoint(bytes, byteCount, [&](uint32_t c) {
    if (wide)
      static_cast<uint32_t*>(chars)[i++] = c;
    else
      static_cast<uint8_t*>(chars)[i++] = uint8_t(c);
  });
  return text;
}

void CSystem::showNotice(const CString& title, const CString& message, uint32_t /*level*/) {
  writeNotice(title + "\n" + message);
}

bool CSystem::askUser(const CString& title, const CString& message, const CString& /*defaultText*/,
                      const CString& /*alternateText*/) {
  showNotice(title, message, 0);
  return false;
}

bool parseGuidText(const CString& text, uint8_t bytes[16]) {
  // The digits are merged with |=, so the bytes must start at 0.
  std::memset(bytes, 0, 16);
  if (text.getLength() < 36) return false;
  int32_t digit = 0;
  for (int32_t i = 0; i < 36; ++i) {
    // Skipped positions do not advance digit, so the 32 remaining characters fill exactly 16
    // bytes.
    if (i == 8 || i == 13 || i == 18 || i == 23) continue;
    const uint32_t c = text.charAt(i);
    uint8_t value;
    if (c >= '0' && c <= '9')
      value = uint8_t(c - '0');
    else if (c >= 'A' && c <= 'F')
      value = uint8_t(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      value = uint8_t(c - 'a' + 10);
    else {
      std::memset(bytes, 0, 16);
      return false;
    }
    // The even digit is the high half: "4A" stores 0x40, then adds 0x0A to make 0x4A.
    bytes[digit / 2] |= digit % 2 ? value : uint8_t(value << 4);
    ++digit;
  }
  return true;
}

void showAppErrorMessage(CError** error) {
  if (!*error) return;
  printError(*error);
  delete *error;
  *error = nullptr;
}

void printAndDeleteError(CError** error) {
  CError* e = *error;
  // An error without lines prints nothing; the count test also guards the access to lines[0].
  if (e && e->lines.count > 0 && !e->lines[0]->isEmpty()) printErrorToStdout(e);
  delete e;
  *error = nullptr;
}

CString& takeErrorString(CString& out, CError** error) {
  takeErrorText(*error, out, true);
  *error = nullptr;
  return out;
}

} // namespace zel
