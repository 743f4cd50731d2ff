#pragma once
// Temporary files that replace a file whole (write, then rename over it).
// The temporary file lies beside its target under a hidden name of fixed
// overhead: "." + the target's name + ".tmp-" + the writing process's id and
// a process-wide counter, 8 hex digits each. Two writers, in one process or
// in two, never share one, and one left behind by a killed writer can be
// told apart by its process.

#include <cstdint>

#include "Core/CString.h"

namespace zel {

class CByteBuffer;
class CError;

// Bytes that the temporary name adds to the target's name.
constexpr int32_t kTempNameExtraBytes = 23;

// [any thread] The temporary path for the file at path, unique to this
// process and call.
CString tempPathFor(const CString& path);

// [any thread] Whether a writer may replace what is at path: nothing (or a
// link to nothing) or a regular file, a link to one included. A folder, a
// named pipe, a socket or a device, or a link to one, is refused with an
// error naming the path and what it is; every writer that renames a file
// over its target asks before it writes.
[[nodiscard]] CError* checkReplaceable(const CString& path);

// [any thread] Replaces the file at path by one holding content as one
// compressed block tagged tag: written to a temporary file beside it, synced,
// then renamed over it, so a failed write (full disk, folder gone or
// read-only) keeps the old file whole and is returned. A target that is no
// file (checkReplaceable) is refused before anything is written.
[[nodiscard]] CError* replaceWithCompressedBlock(const CString& path, const CByteBuffer& content, uint32_t tag);

// [any thread] Removes the temporary files in folder whose writing process
// has gone; the others and every other file stay. Returns how many went.
int32_t removeStaleTempFiles(const CString& folder);

} // namespace zel
