#include "AudioCreatorTable.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterGenArrayItem.h"
#include "Audio/Filters/CAudioFilterLPHP1Gen.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Audio/Filters/CAudioFilterSerialGen.h"
#include "Audio/Filters/CAudioFilterSerialGenItem.h"

namespace zel {

// Keep the records sorted by tag; registration refuses a duplicate.
const CCreatorRecord g_audioCreatorTable[] = {
    {"audio:audio-env", &createObject<CAudioEnv>, &CObject::registerHandlers},
    {"audio:fltgen-array", &createObject<CAudioFilterGenArray>, &CObject::registerHandlers},
    {"audio:fltgen-array-item", &createObject<CAudioFilterGenArrayItem>, &CObject::registerHandlers},
    {"audio:fltgen-lphp1", &createObject<CAudioFilterLPHP1Gen>, &CObject::registerHandlers},
    {"audio:fltgen-rbj", &createObject<CAudioFilterRBJGen>, &CObject::registerHandlers},
    {"audio:fltgen-serial", &createObject<CAudioFilterSerialGen>, &CObject::registerHandlers},
    {"audio:fltgen-serial-item", &createObject<CAudioFilterSerialGenItem>, &CObject::registerHandlers},
    {"audio:param-collector", &createObject<CAudioParamCollector>, &CObject::registerHandlers},
    {"", nullptr, nullptr},
};

} // namespace zel
