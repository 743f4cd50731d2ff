#pragma once
// A parameter description written out as one line, so that a test compares
// every field at once:
//   "d size=2 type=0 flags=GEgsp visual=V registry=R cvt=a,b range=0..1,2..3
//    states=Off/Off,Lo-shelf/Lo-shlf switches=0:Off defaults=1 2,3 4|5 6"
// Flags are single-group, single-element, global, storable and persistent,
// '-' when clear; string defaults show their texts in quotes.

#include <string>

#include "Audio/CAudioParamInfo.h"

namespace zel::test {

std::string describeInfo(const CAudioParamInfo& info);

} // namespace zel::test
