#include "AudioCreatorTable.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"

namespace zel {

// Keep the records sorted by tag; registration refuses a duplicate.
const CCreatorRecord g_audioCreatorTable[] = {
    {"audio:audio-env", &createObject<CAudioEnv>, &CObject::registerHandlers},
    {"audio:param-collector", &createObject<CAudioParamCollector>, &CObject::registerHandlers},
    {"", nullptr, nullptr},
};

} // namespace zel
