// The audio classes' creator tags: which tag makes which class, the table's
// order and end, and what a new object holds before its attributes apply.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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
#include "AudioCreatorTable.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "OtherCreatorTable.h"
#include "Support/ObjectTree.h"

namespace zel {
namespace {

using test::takeMessage;

template <class T>
bool isA(CObject* object) {
  return dynamic_cast<T*>(object) != nullptr;
}

struct Tag {
  const char* tag;
  bool (*isClass)(CObject*);
};

// Every audio tag with a class, in the table's order.
const Tag kAudioTags[] = {
    {"audio:audio-env", &isA<CAudioEnv>},
    {"audio:cctable", &isA<CAudioCCTable>},
    {"audio:cvt-bw", &isA<CAudioParamConverterBW>},
    {"audio:cvt-enum", &isA<CAudioParamConverterEnum>},
    {"audio:cvt-freq", &isA<CAudioParamConverterFreq>},
    {"audio:cvt-gain", &isA<CAudioParamConverterGain>},
    {"audio:cvt-percent", &isA<CAudioParamConverterPercent>},
    {"audio:cvt-real", &isA<CAudioParamConverterReal>},
    {"audio:cvt-text", &isA<CAudioParamConverterText>},
    {"audio:cvt-time", &isA<CAudioParamConverterTime>},
    {"audio:ext-param", &isA<CAudioExtParam>},
    {"audio:ext-param-list", &isA<CAudioExtParamList>},
    {"audio:fltgen-array", &isA<CAudioFilterGenArray>},
    {"audio:fltgen-array-item", &isA<CAudioFilterGenArrayItem>},
    {"audio:fltgen-lphp1", &isA<CAudioFilterLPHP1Gen>},
    {"audio:fltgen-rbj", &isA<CAudioFilterRBJGen>},
    {"audio:fltgen-serial", &isA<CAudioFilterSerialGen>},
    {"audio:fltgen-serial-item", &isA<CAudioFilterSerialGenItem>},
    {"audio:modBypass", &isA<CModBypassDef>},
    {"audio:modFilterIIR", &isA<CModFilterIIRDef>},
    {"audio:modNode", &isA<CModNodeDef>},
    {"audio:modOutput", &isA<CModOutputDef>},
    {"audio:modQXR", &isA<CModQXRDef>},
    {"audio:param", &isA<CAudioParamDef>},
    {"audio:param-alloc", &isA<CAudioParamAllocDef>},
    {"audio:param-collector", &isA<CAudioParamCollector>},
    {"audio:param-filter-bypass-group-solo", &isA<CAudioParamFilterBypassGroupSoloDef>},
    {"audio:param-registry", &isA<CAudioParamRegistry>},
    {"audio:param-remap", &isA<CAudioParamRemapDef>},
    {"audio:param-shared-storage", &isA<CAudioParamSharedStorage>},
    {"audio:process-bypass-state", &isA<CAudioProcessBypassStateDef>},
    {"audio:process-def", &isA<CAudioProcessDef>},
    {"audio:process-link", &isA<CAudioProcessLinkDef>},
    {"audio:viz-collector", &isA<CAudioVizCollector>},
};

TEST(AudioCreatorTags, EachTagMakesItsClassInTagOrder) {
  std::vector<std::string> table;
  const CCreatorRecord* record = g_audioCreatorTable;
  for (; record->creator; ++record) table.push_back(record->tag);
  // Ended by the empty tag.
  EXPECT_STREQ(record->tag, "");
  std::vector<std::string> listed;
  for (const Tag& t : kAudioTags) listed.push_back(t.tag);
  EXPECT_EQ(table, listed);

  test::registerOnce(g_audioCreatorTable);
  test::RootObject root;
  for (const Tag& t : kAudioTags) {
    CObject* object = root.add(t.tag, nullptr, t.tag);
    ASSERT_NE(object, nullptr) << t.tag;
    EXPECT_TRUE(t.isClass(object)) << t.tag;
    EXPECT_EQ(test::text(object->getTag()), t.tag);
  }

  // The parameter interface's connector lives in the other family's table.
  test::registerOnce(g_otherCreatorTable);
  const char* const connector = "other:param-interface-base-connector-uni";
  EXPECT_TRUE(isA<CParamInterfaceBaseConnectorUni>(root.add(connector, nullptr, connector)));
}

// Before init a bare link has no state (-1); init then wants a source.
TEST(AudioCreatorTags, BareLinkHasNoStateUntilInitWantsASource) {
  test::registerOnce(g_audioCreatorTable);
  test::RootObject root;
  auto* link = dynamic_cast<CAudioProcessLinkDef*>(root.add("d", nullptr, "audio:process-link"));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->getStateId(), -1);
  EXPECT_EQ(link->getBypassStateIds().count, 0);
  EXPECT_EQ(takeMessage(link->init()), "No 'src' attribute defined.");
}

// Before init a bypass state compares by value, both values 0.0.
TEST(AudioCreatorTags, BareBypassStateComparesByValue) {
  test::registerOnce(g_audioCreatorTable);
  test::RootObject root;
  auto* state = dynamic_cast<CAudioProcessBypassStateDef*>(root.add("d", nullptr, "audio:process-bypass-state"));
  ASSERT_NE(state, nullptr);
  EXPECT_FALSE(state->getRange().valid);
  EXPECT_FALSE(state->getAndRange().valid);
  EXPECT_EQ(state->getValue(), 0.0);
  EXPECT_EQ(state->getAndValue(), 0.0);
  EXPECT_EQ(state->getId(), 0);
}

} // namespace
} // namespace zel
