#pragma once
// The build information: one 8-bit text of "key=value" pieces separated by
// ';', carried by the library and parsed into g_buildInfo at load.

#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zel {

// The library's own build text.
extern const char* const g_buildText;

// Parsed from g_buildText during process start-up and emptied at shut-down;
// read-only in between.
extern CTreeMap<CString, CString> g_buildInfo;

// [any thread] Clears out, then enters every non-empty piece of text: the key
// before the first '=', the value up to the next '=' (later parts are
// ignored), empty without '='. A repeated key takes the later value. A null
// text leaves the map empty.
void parseBuildInfo(CTreeMap<CString, CString>& out, const char* text);

} // namespace zel
