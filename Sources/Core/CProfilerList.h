#pragma once
// A text file that numbers named measuring points: each line a number, ';'
// and a name, in ascending order of number. Numbered measurements are
// reported by name through it, and new points get fresh numbers (above
// maxId). Processes share it through a lock on the file: open with a
// time-out of 0 or more keeps the file locked until save.
//
// save replaces the file whole (temporary file, sync, rename) while the lock
// on the old file is still held; a process that was waiting for that lock
// finds the name moved to a new file and opens that one instead.
//
// The list lives in a folder set by setFolder; by default the preferences
// folder of the product's own data store. No lock inside: [main thread].

#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zel {

class CFileReader;

struct CProfilerEntry {
  // The key of the point's entry in byName.
  const CString* name;
};

class CProfilerList : public CCheckedObject {
public:
  static constexpr const char* kFileName = "profiler.lst";

  CProfilerList() = default;
  // Closes a file still held (releasing its lock) without saving.
  ~CProfilerList();
  CProfilerList(const CProfilerList&) = delete;
  CProfilerList& operator=(const CProfilerList&) = delete;

  // The folder of the list ('/' appended when missing); empty goes back to
  // the default. Set before lists are opened.
  static void setFolder(const CString& folder);
  static CString getFolder();
  static CString getPath();

  // Reads the list, creating an empty one when there is none. timeout in
  // milliseconds for the lock: 0 tries once ("File was not locked." when
  // another process holds it), below 0 waits without end and reads without
  // keeping the file, above 0 waits that long.
  [[nodiscard]] CError* open(int32_t timeout);
  // Writes every point in ascending order of number and lets the file go.
  [[nodiscard]] CError* save();

  int32_t maxId = -1;
  CTreeMap<int32_t, CProfilerEntry> byId;
  CTreeMap<CString, int32_t> byName;

private:
  // Reads and parses the open file.
  [[nodiscard]] CError* readPoints();
  // Closes and deletes the held file; its error is returned.
  [[nodiscard]] CError* closeFile();

  CFileReader* file = nullptr;
};

} // namespace zel
