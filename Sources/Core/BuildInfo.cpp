#include "Core/BuildInfo.h"

#include "Core/CStringArray.h"

namespace zel {

const char* const g_buildText = "_build-arch-list=x86_64 arm64;"
                                "_build-plat=x86_64-linux;"
                                "_bundle-id=com.dravlin.vst3.qxr;"
                                "_is-release-version=true;"
                                "_plugin-format=VST3";

CTreeMap<CString, CString> g_buildInfo;

void parseBuildInfo(CTreeMap<CString, CString>& out, const char* text) {
  out.clear();
  if (!text) return;
  CStringArray pieces;
  CString(text).split(pieces, ';', true, true);
  for (const CString* piece : pieces) {
    CStringArray parts;
    piece->split(parts, '=', false, true);
    out.findOrInsert(*parts[0])->value = parts.count > 1 ? *parts[1] : g_emptyString;
  }
}

} // namespace zel
