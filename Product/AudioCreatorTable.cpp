#include "AudioCreatorTable.h"

#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioParamSharedStorage.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterGenArrayItem.h"
#include "Audio/Filters/CAudioFilterLPHP1Gen.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Audio/Filters/CAudioFilterSerialGen.h"
#include "Audio/Filters/CAudioFilterSerialGenItem.h"
#include "Audio/Filters/CAudioParamFilterBypassGroupSoloDef.h"
#include "Audio/Processes/CAudioProcessBypassStateDef.h"
#include "Audio/Processes/CAudioProcessDef.h"
#include "Audio/Processes/CAudioProcessLinkDef.h"
#include "Audio/Processes/CModBypassDef.h"
#include "Audio/Processes/CModFilterIIRDef.h"
#include "Audio/Processes/CModNodeDef.h"
#include "Audio/Processes/CModOutputDef.h"
#include "Audio/Processes/CModQXRDef.h"

namespace zel {

// Keep the records sorted by tag; registration refuses a duplicate.
const CCreatorRecord g_audioCreatorTable[] = {
    {"audio:audio-env", &createObject<CAudioEnv>, &CObject::registerHandlers},
    {"audio:cctable", &createObject<CAudioCCTable>, &CObject::registerHandlers},
    {"audio:cvt-bw", &createObject<CAudioParamConverterBW>, &CObject::registerHandlers},
    {"audio:cvt-enum", &createObject<CAudioParamConverterEnum>, &CAudioParamConverterEnum::registerHandlers},
    {"audio:cvt-freq", &createObject<CAudioParamConverterFreq>, &CObject::registerHandlers},
    {"audio:cvt-gain", &createObject<CAudioParamConverterGain>, &CObject::registerHandlers},
    {"audio:cvt-percent", &createObject<CAudioParamConverterPercent>, &CObject::registerHandlers},
    {"audio:cvt-real", &createObject<CAudioParamConverterReal>, &CObject::registerHandlers},
    {"audio:cvt-text", &createObject<CAudioParamConverterText>, &CObject::registerHandlers},
    {"audio:cvt-time", &createObject<CAudioParamConverterTime>, &CObject::registerHandlers},
    {"audio:ext-param", &createObject<CAudioExtParam>, &CObject::registerHandlers},
    {"audio:ext-param-list", &createObject<CAudioExtParamList>, &CObject::registerHandlers},
    {"audio:fltgen-array", &createObject<CAudioFilterGenArray>, &CObject::registerHandlers},
    {"audio:fltgen-array-item", &createObject<CAudioFilterGenArrayItem>, &CObject::registerHandlers},
    {"audio:fltgen-lphp1", &createObject<CAudioFilterLPHP1Gen>, &CObject::registerHandlers},
    {"audio:fltgen-rbj", &createObject<CAudioFilterRBJGen>, &CObject::registerHandlers},
    {"audio:fltgen-serial", &createObject<CAudioFilterSerialGen>, &CObject::registerHandlers},
    {"audio:fltgen-serial-item", &createObject<CAudioFilterSerialGenItem>, &CObject::registerHandlers},
    {"audio:modBypass", &createObject<CModBypassDef>, &CObject::registerHandlers},
    {"audio:modFilterIIR", &createObject<CModFilterIIRDef>, &CObject::registerHandlers},
    {"audio:modNode", &createObject<CModNodeDef>, &CObject::registerHandlers},
    {"audio:modOutput", &createObject<CModOutputDef>, &CObject::registerHandlers},
    {"audio:modQXR", &createObject<CModQXRDef>, &CObject::registerHandlers},
    {"audio:param", &createObject<CAudioParamDef>, &CObject::registerHandlers},
    {"audio:param-alloc", &createObject<CAudioParamAllocDef>, &CObject::registerHandlers},
    {"audio:param-collector", &createObject<CAudioParamCollector>, &CObject::registerHandlers},
    {"audio:param-filter-bypass-group-solo", &createObject<CAudioParamFilterBypassGroupSoloDef>,
     &CObject::registerHandlers},
    {"audio:param-registry", &createObject<CAudioParamRegistry>, &CObject::registerHandlers},
    {"audio:param-remap", &createObject<CAudioParamRemapDef>, &CObject::registerHandlers},
    {"audio:param-shared-storage", &createObject<CAudioParamSharedStorage>, &CObject::registerHandlers},
    {"audio:process-bypass-state", &createObject<CAudioProcessBypassStateDef>, &CObject::registerHandlers},
    {"audio:process-def", &createObject<CAudioProcessDef>, &CObject::registerHandlers},
    {"audio:process-link", &createObject<CAudioProcessLinkDef>, &CObject::registerHandlers},
    {"audio:viz-collector", &createObject<CAudioVizCollector>, &CObject::registerHandlers},
    {"", nullptr, nullptr},
};

} // namespace zel
