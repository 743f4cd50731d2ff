#pragma once
// What the framework takes from the operating system: where the plug-in
// bundle lies, the preferences folder, folders and files, path texts, text
// conversions for the system, notices, and the last-resort reporter of errors
// that no caller can take. All static; the only state is the two bundle paths.
//
// Paths are framework strings; they reach the system as UTF-8 (toPathUTF8)
// and come back from it decoded from UTF-8. The file-system, path and
// conversion operations are reentrant: [any thread].

#include <cstdint>

#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"

namespace zel {

// The path of the plug-in bundle (the ".vst3" folder) and the folder that
// holds it, ending in '/'; both empty when the library does not lie in a
// bundle. Written once by CSystem::initBundlePaths during start-up, before
// any other framework thread exists; read only afterwards.
extern CString g_bundlePath;
extern CString g_bundleFolder;

// One entry found by CSystem::collectFiles.
struct CFileInfo {
  CString name; // the entry's own name
  uint8_t isFolder = 0;
};

using CFileMap = CTreeMap<CString, CFileInfo>;
extern template class CTreeMap<CString, CFileInfo>;

class CSystem {
public:
  // [main thread] Start-up: g_bundlePath from the loaded library, then
  // g_bundleFolder from it unless g_bundleFolder is already set.
  static void initBundlePaths();
  // [any thread] The user's preferences folder (the XDG config home) with
  // userDomain, else the system-wide one (the first XDG config folder, by
  // default "/etc/xdg/"); ends in '/', empty when there is none.
  static CString getPreferencesFolder(bool userDomain);
  // [any thread] The working folder, ending in '/'; empty when the system
  // cannot tell.
  static CString getCurrentFolder();

  // [any thread] The folder can be opened; the empty path counts as existing.
  static bool folderExists(const CString& path);
  // [any thread] Something exists at the path; the empty path counts as existing.
  static bool fileExists(const CString& path);
  // [any thread] The modification time in whole seconds; false when the path
  // cannot be examined.
  static bool getModificationTime(const CString& path, uint64_t& seconds);
  // [any thread] a was modified in an earlier second than b; also true when
  // either cannot be examined.
  static bool isFileOlder(const CString& a, const CString& b);
  // [any thread] Creates every missing folder of the path ('/' or '\'
  // separated; a folder another thread creates meanwhile counts as made).
  // False for the empty path or when one cannot be made; the folders made
  // before it stay.
  static bool makeFolders(const CString& path);
  // [any thread] Removes a file, or an empty folder.
  static bool deleteFile(const CString& path);
  static bool deleteFolder(const CString& path);
  // [any thread]
  static bool renameFile(const CString& oldPath, const CString& newPath);
  // [any thread] Adds the regular files of folder whose names pass the
  // patterns, keyed by folder + name; with recursive, descends into
  // sub-folders (entered too with includeFolders). Names beginning with '.'
  // are skipped, and so are links. A folder that cannot be opened ends the
  // walk with an error.
  [[nodiscard]] static CError* collectFiles(const CString& folder, uint32_t recursive, uint32_t includeFolders,
                              CFileMap& files, const CStringArray& include, const CStringArray& exclude);
  // [any thread] The lower-cased name against wildcard patterns ('*', '?'):
  // false when an exclude pattern matches, else true when include is empty
  // or one of its patterns matches.
  static bool matchesFilePatterns(const CString& name, const CStringArray& include,
                                  const CStringArray& exclude);

  // [any thread] Absolute path ('/' separators) with "/./" and "/../" steps
  // removed; a relative path is taken from the working folder. Empty stays
  // empty.
  static CString getFullPath(const CString& path);
  // [any thread] In place: blanks before the first separator dropped, '\'
  // turned into '/', runs of separators made one, a drive prefix ("C:")
  // followed by '/', otherwise a leading '/'; a final '/' added asFolder.
  // The empty path becomes "/".
  static void normalizePath(CString& path, bool asFolder);
  // [any thread] The text after the last '.', lower-cased; empty without '.'.
  static CString getFileExtLower(const CString& fileName);

  // [any thread] The UTF-8 form for the system, '\' written as '/', with a
  // final 0 byte that the size counts.
  static CByteBuffer toPathUTF8(const CString& text);
  // [any thread] UTF-16 units in native byte order, no byte-order mark and
  // no terminator; characters above 0xFFFF become surrogate pairs, values
  // above 0x10FFFF are left out.
  static CByteBuffer stringToUTF16(const CString& text);
  // [any thread] Decodes UTF-16 units in native byte order (an odd last byte
  // is ignored): a surrogate pair gives one character, an unpaired surrogate
  // none; a 0 unit ends the text. 8-bit while every character fits.
  static CString stringFromUTF16(const uint8_t* bytes, uint32_t byteCount);

  // [any thread] A notice for the user. There is no dialog: the title and the
  // message lines go to the notice sink (standard error). The level (0 note,
  // 1 caution, 2 plain) is not shown.
  static void showNotice(const CString& title, const CString& message, uint32_t level);
  // [any thread] A question for the user. With nobody to answer it, the
  // question is written as a notice and the alternate answer taken: false,
  // so nothing that asks for a confirmation goes ahead.
  static bool askUser(const CString& title, const CString& message, const CString& defaultText,
                      const CString& alternateText);
};

// [any thread] A class identifier "00112233-4455-6677-8899-AABBCCDDEEFF" as
// 16 bytes in text order. The characters at 8, 13, 18 and 23 are not looked
// at, and those after 35 are ignored. False, with the bytes all 0, for a text
// shorter than 36 characters or a character that is not a hexadecimal digit.
bool parseGuidText(const CString& text, uint8_t bytes[16]);

// [any thread] The errors no caller can take (start-up, thread bodies,
// editor attachment): the lines go to the log (in the plug-in, standard
// error); the error is deleted and *error set to null. A null error does
// nothing.
void showAppErrorMessage(CError** error);
// [any thread] When the first line is not empty: a line feed, then every
// line as UTF-8, to the standard output. The error is deleted either way.
void printAndDeleteError(CError** error);
// [any thread] out becomes the lines, each followed by '\n' (empty for a
// null error); the error is deleted. Returns out.
CString& takeErrorString(CString& out, CError** error);

} // namespace zel
