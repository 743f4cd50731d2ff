// Link definitions (ends, ports, state ids, bypass-state ids) and link
// states (the parameter name and the state a parameter's values give).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/Processes/CAudioProcessLinkDef.h"
#include "Audio/Processes/CAudioProcessLinkStateDef.h"
#include "Support/AudioDataSet.h"

namespace zel {
namespace {

using test::loadDefinition;
using test::RootObject;
using test::text;

TEST(CAudioProcessLinkDef, EndsPortsAndStates) {
  struct Case {
    const char* attributes;
    const char* message;
    const char* src;
    int32_t srcPort;
    const char* dst;
    int32_t dstPort;
    int32_t stateId;
    std::vector<int32_t> bypassIds;
  } const cases[] = {
      {R"(src="modQXR" dst="modQXR/1")", "", "modQXR", 0, "modQXR", 1, -1, {}},
      {R"(src="a/0x1" dst="b/#10" state-id="7")", "", "a", 1, "b", 16, 7, {}},
      {R"(src="*" dst="*" state-id="")", "", "*", 0, "*", 0, -1, {}},
      {R"(src="a" dst="b" state-id="abc" bypass-state-id="3 x -1 5")", "", "a", 0, "b", 0, -1, {3, 5}},
      {R"(src="a" dst="b" state-id="-1" bypass-state-id="  4 ")", "", "a", 0, "b", 0, -1, {4}},
      {R"(dst="b")", "No 'src' attribute defined.", "", 0, "", 0, -1, {}},
      {R"(src="a")", "No 'dst' attribute defined.", "", 0, "", 0, -1, {}},
      {R"(src="modQXR/" dst="b")", "Invalid port in the 'src' attribute value 'modQXR/' specified.", "", 0, "", 0, -1, {}},
      {R"(src="modQXR/-1" dst="b")", "Invalid port in the 'src' attribute value 'modQXR/-1' specified.", "", 0, "", 0, -1, {}},
      {R"(src="modQXR/1x" dst="b")", "Invalid port in the 'src' attribute value 'modQXR/1x' specified.", "", 0, "", 0, -1, {}},
      {R"(src="modQXR/1/2" dst="b")", "Invalid port in the 'src' attribute value 'modQXR/1/2' specified.", "", 0, "", 0, -1, {}},
      {R"(src="/1" dst="b")", "Invalid process in the 'src' attribute value '/1' specified.", "", 0, "", 0, -1, {}},
      {R"(src="/x" dst="b")", "Invalid port in the 'src' attribute value '/x' specified.", "", 0, "", 0, -1, {}},
      {R"(src="a" dst="b/x")", "Invalid port in the 'dst' attribute value 'b/x' specified.", "", 0, "", 0, -1, {}},
      {R"(src="a" dst="/2")", "Invalid process in the 'dst' attribute value '/2' specified.", "", 0, "", 0, -1, {}},
      {R"(src="a" dst="b" state-id="-2")", "Invalid state identifier '-2' specified.", "", 0, "", 0, -1, {}},
  };
  for (const Case& c : cases) {
    RootObject root;
    EXPECT_EQ(loadDefinition(root, std::string("<audio:process-link name=\"d\" ") + c.attributes + "/>"), c.message)
        << c.attributes;
    if (*c.message) continue;
    auto* def = dynamic_cast<CAudioProcessLinkDef*>(root->findObject(CString("d")));
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(text(def->getSrcName()), c.src) << c.attributes;
    EXPECT_EQ(def->getSrcPort(), c.srcPort) << c.attributes;
    EXPECT_EQ(text(def->getDstName()), c.dst) << c.attributes;
    EXPECT_EQ(def->getDstPort(), c.dstPort) << c.attributes;
    EXPECT_EQ(def->getStateId(), c.stateId) << c.attributes;
    EXPECT_EQ(std::vector<int32_t>(def->getBypassStateIds().begin(), def->getBypassStateIds().end()), c.bypassIds)
        << c.attributes;
  }
}

// No product tag makes a link state; the tests register one of their own.
const CCreatorRecord kLinkStateTable[] = {
    {"test:process-link-state", &createObject<CAudioProcessLinkStateDef>, &CObject::registerHandlers},
    {"", nullptr, nullptr},
};

TEST(CAudioProcessLinkDef, LinkStateNeedsAParameter) {
  test::registerOnce(kLinkStateTable);
  {
    RootObject root;
    EXPECT_EQ(loadDefinition(root, R"(<test:process-link-state name="d"/>)"), "Invalid parameter name specified.");
  }
  RootObject root;
  EXPECT_EQ(loadDefinition(root, R"(<test:process-link-state name="d" param="plugin.modMain.state"/>)"), "");
  auto* def = dynamic_cast<CAudioProcessLinkStateDef*>(root->findObject(CString("d")));
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(text(def->getParamName()), "plugin.modMain.state");
}

// The state of a link-state parameter: element 0 of the group, its default
// past the values, rounded; no format gives -99999.
TEST(CAudioProcessLinkDef, LinkStateValueRule) {
  CAudioParamStorage unformatted;
  EXPECT_EQ(CAudioProcessLinkStateDef::stateOf(unformatted, 0), CAudioProcessLinkStateDef::kNoState);

  CAudioParamStorage values;
  CAudioParamFormat format;
  format.elementSize = 1;
  values.setFormat(format);
  const double defaults[] = {2.5};
  values.setDefaults(defaults, 1, values.data);
  values.setGroupCount(2);
  const double group1[] = {-1.5, 9.0};
  CAudioParamValueBlock block;
  block.format = format;
  block.group = 1;
  block.first = 0;
  block.count = 2;
  block.values = group1;
  values.applyValues(block);
  EXPECT_EQ(CAudioProcessLinkStateDef::stateOf(values, 1), -2); // half away from zero
  EXPECT_EQ(CAudioProcessLinkStateDef::stateOf(values, 0), 3);  // a group without elements reads the default
  EXPECT_EQ(CAudioProcessLinkStateDef::stateOf(values, 5), 3);  // past the groups as well
}

} // namespace
} // namespace zel
