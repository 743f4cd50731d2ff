// The product's audio graph: its definitions in the shared data.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/Processes/CAudioProcessBypassStateDef.h"
#include "Audio/Processes/CAudioProcessDef.h"
#include "Audio/Processes/CAudioProcessLinkDef.h"
#include "Support/AudioDataSet.h"

namespace zel {
namespace {

using test::text;

// "src/port->dst/port state" of every link of the definition, in state and
// child order.
std::vector<std::string> linksOf(const CAudioProcessDef& def) {
  std::vector<std::string> out;
  for (auto* node = def.getLinks().first(); node; node = def.getLinks().next(node))
    for (const CAudioProcessLinkDef* link : node->value)
      out.push_back(text(link->getSrcName()) + "/" + std::to_string(link->getSrcPort()) + "->" +
                    text(link->getDstName()) + "/" + std::to_string(link->getDstPort()) + " " +
                    std::to_string(link->getStateId()));
  return out;
}

TEST(ProductGraph, LinksAndBypassStateOfTheDefinitions) {
  test::ProductSharedData data;
  auto* main = data.find<CAudioProcessDef>("audio.modMain");
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->isAutoLinks());
  EXPECT_EQ(linksOf(*main), std::vector<std::string>{"modInputNode/0->modBypass/1 -1"});
  ASSERT_EQ(main->getBypassStateDefs().count, 1);
  const CAudioProcessBypassStateDef* state = main->getBypassStateDefs()[0];
  EXPECT_EQ(state->getId(), 35);
  EXPECT_EQ(text(state->getParamName()), "group-solo-bypass");
  EXPECT_EQ(state->getValue(), 1.0);
  EXPECT_FALSE(state->getRange().valid);
  EXPECT_FALSE(state->isInverted());

  auto* qxr = data.find<CAudioProcessDef>("audio.modMain.modQXRMod");
  ASSERT_NE(qxr, nullptr);
  EXPECT_FALSE(qxr->isAutoLinks());
  EXPECT_EQ(qxr->getBypassStateId(), -1);
  EXPECT_EQ(linksOf(*qxr), (std::vector<std::string>{"*/0->modLP/0 -1", "*/0->modHP/0 -1", "modLP/0->modQXR/0 -1",
                                                     "modHP/0->modQXR/1 -1", "modQXR/0->*/0 -1"}));
  EXPECT_EQ(qxr->getBypassStateDefs().count, 0);
}

// The instance names the container of the product's own parameters.
TEST(ProductGraph, InstanceNamesTheProductsContainer) {
  test::ProductSharedData data;
  test::RootObject instance;
  CObject* plugin = nullptr;
  ASSERT_EQ(test::takeAllLines(test::instantiate(instance.get(), "plugin", "plugin", nullptr, &plugin)), "");
  EXPECT_EQ(text(plugin->getAttrString("mod-name")), "plugin.modMain.modQXRMod");
}

} // namespace
} // namespace zel
