/*
 * Checks how audio parameter filters are declared, set up and run: a filter reads source
 * parameters and writes values derived from them into destination parameters. A definition needs
 * names on both sides before it can create filters, and init() then checks the name counts and
 * finds the parameters through the collector. After update() has attached the filter, a write to a
 * source reaches the destinations at once, so the tests write with setValues() and read the result
 * straight back. The group solo filter is tested through a shared setup, and the base class derive
 * through a small filter defined here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/Filters/CAudioParamFilterBypassGroupSolo.h"
#include "Audio/Filters/CAudioParamFilterBypassGroupSoloDef.h"
#include "AudioCreatorTable.h"
#include "Support/AudioParamFixtures.h"
#include "Support/AudioParamTree.h"
#include "Support/AudioParams.h"

namespace zel {
namespace {

using test::AudioParamTree;
using test::groupValues;
using test::makeBlock;
using test::takeMessage;
using test::TestParamInfo;
using V = std::vector<double>;

CStringArray names(std::initializer_list<const char*> list) {
  CStringArray a;
  for (const char* n : list) a.add(n);
  return a;
}

CStringArray numbered(int n) {
  CStringArray a;
  for (int i = 0; i < n; ++i) a.add(CString::fromInt(i));
  return a;
}

TEST(CAudioParamFilter, DefinitionNeedsSourcesAndDestinations) {
  AudioParamTree tree;
  struct Case {
    const char *src, *dst, *message;
  };
  // A list of bare separators counts as empty. The third case has valid sources, so the check gets
  // as far as the destinations.
  const Case cases[] = {
      {"", "d", "No source parameters defined."},
      {",,,", "d", "No source parameters defined."},
      {"a,,b", "", "No destination parameters defined."},
      {"a", "d", ""},
  };
  test::RootObject root;
  int i = 0;
  for (const Case& c : cases) {
    CObject* def = root.add(("filter" + std::to_string(i)).c_str(), nullptr, "audio:param-filter-bypass-group-solo");
    test::setText(def, "src", c.src);
    test::setText(def, "dst", c.dst);
    EXPECT_EQ(takeMessage(def->init()), c.message) << i++;
  }
  auto* def = dynamic_cast<CAudioParamFilterBypassGroupSoloDef*>(root.add("solo", nullptr, "audio:param-filter-bypass-group-solo"));
  ASSERT_NE(def, nullptr);
  CAudioParamFilter* filter = def->createFilter();
  EXPECT_NE(dynamic_cast<CAudioParamFilterBypassGroupSolo*>(filter), nullptr);
  EXPECT_FALSE(filter->isAttached());
  // The caller owns what createFilter() returns, and the filter stays unattached until it has been
  // through init() and update().
  delete filter;
}

TEST(CAudioParamFilter, InitChecksTheNameCounts) {
  AudioParamTree tree;
  struct Case {
    int src, dst;
    const char* message;
  };
  // Each side accepts one to nine names. The destination cases use nine sources, the largest
  // accepted count, so the source check passes first.
  const Case cases[] = {
      {0, 1, "Not enough source parameters 0 defined in the param filter (required 1)."},
      {10, 1, "Too many source parameters 10 defined in the param filter."},
      {9, 0, "Not enough destination parameters 0 defined in the param filter (required 1)."},
      {9, 10, "Too many destination parameters 10 defined in the param filter."},
      {9, 9, ""},
  };
  for (const Case& c : cases) {
    CAudioParamFilterBypassGroupSolo filter;
    EXPECT_EQ(takeMessage(filter.init(nullptr, tree.collector(), numbered(c.src), numbered(c.dst))), c.message)
        << c.src << "/" << c.dst;
  }
  // Names follow the collector's renames.
  ASSERT_EQ(takeMessage(tree.collector()->addParamRemap(CString("old"), CString("new"))), "");
  CAudioParamFilterBypassGroupSolo filter;
  ASSERT_EQ(takeMessage(filter.init(nullptr, tree.collector(), names({"old"}), names({"d"}))), "");
  EXPECT_EQ(filter.getSources()[0], tree.collector()->getParam(CString("new")));
}

// Members initialize in declaration order, so the tree and both infos must stay above the
// parameters and the filter that use them.
struct SoloSetup {
  AudioParamTree tree;
  TestParamInfo soloInfo{{.name = "solo", .defValues = "0"}};
  // The default 7 is neither of the derived results 0 and 1, so an untouched destination cannot
  // pass for a derived one.
  TestParamInfo bypassInfo{{.name = "bypass", .defValues = "7"}};
  CAudioParam* solo = tree.collector()->getParam(CString("solo"));
  CAudioParam* other = tree.collector()->getParam(CString("other"));
  CAudioParam* bypass = tree.collector()->getParam(CString("bypass"));
  CAudioParamFilter* filter = nullptr;

  explicit SoloSetup(bool describeBypass = true) {
    solo->setInfo(&soloInfo, nullptr, {});
    other->setInfo(&soloInfo, nullptr, {});
    if (describeBypass) bypass->setInfo(&bypassInfo, nullptr, {});
    // Groups 0 to 3 start unsoloed, before the filter exists, so its first derive finds no solo
    // and yields bypass 1.
    for (int32_t g = 0; g < 4; ++g) write(solo, g, 0.0);
    filter = new CAudioParamFilterBypassGroupSolo();
    EXPECT_EQ(takeMessage(filter->init(nullptr, tree.collector(), names({"solo", "other"}), names({"bypass"}))), "");
    filter->update();
  }
  // The destructor body runs before the members are destroyed, so the filter goes while its
  // parameters and collector still exist. A null filter is fine here.
  ~SoloSetup() { delete filter; }
  static void write(CAudioParam* p, int32_t group, double v) {
    const V values{v};
    p->setValues(makeBlock(group, 0, values, 1, p->getValues().format), nullptr, {});
  }
};

TEST(CAudioParamFilter, GroupSoloBypass) {
  SoloSetup s;
  EXPECT_TRUE(s.filter->isAttached());
  EXPECT_EQ(groupValues(s.bypass->getValues(), 0), V{1}); // attaching derives at once
  struct Step {
    int32_t group;
    double solo;
    double bypass;
  };
  // A solo in whichever group clears the one bypass value read from group 0. The threshold is
  // inclusive: 0.5 counts as solo and 0.49 does not. Each pair ends unsoloed, so the next starts
  // from bypass 1.
  const Step steps[] = {{3, 1.0, 0}, {3, 0.0, 1}, {2, 0.5, 0}, {2, 0.49, 1}};
  for (const Step& step : steps) {
    SoloSetup::write(s.solo, step.group, step.solo);
    EXPECT_EQ(groupValues(s.bypass->getValues(), 0), V{step.bypass}) << step.group << " " << step.solo;
  }
  SoloSetup::write(s.other, 0, 1.0); // only the first source is read
  EXPECT_EQ(groupValues(s.bypass->getValues(), 0), V{1});
  SoloSetup::write(s.solo, 0, 1.0);
  EXPECT_EQ(groupValues(s.bypass->getValues(), 0), V{0});

  // Once the filter is gone, its sources no longer drive the destination.
  delete s.filter;
  // Cleared so that the destructor of the setup does not delete the filter a second time.
  s.filter = nullptr;
  // An attached filter would answer this release with bypass 1, so the 0 that remains shows it has
  // let go.
  SoloSetup::write(s.solo, 0, 0.0);
  EXPECT_EQ(groupValues(s.bypass->getValues(), 0), V{0});
}

// With the destination undescribed, its values stay unformatted, yet the write to the source still
// takes effect.
TEST(CAudioParamFilter, NothingIsDerivedWithoutDescriptions) {
  SoloSetup s(false);
  SoloSetup::write(s.solo, 1, 1.0);
  EXPECT_FALSE(s.bypass->getValues().formatted);
  EXPECT_EQ(groupValues(s.solo->getValues(), 1), V{1});
}

// The base derive, one value per element: here each destination element is
// twice its source element.
class DoublingFilter : public CAudioParamFilter {
public:
  int32_t requiredSrcCount() const override { return 1; }
  int32_t requiredDstCount() const override { return 2; }
  // Fills one slot of out per destination and returns how many were filled.
  int32_t deriveElement(const CParamRecord* sources, int32_t, int32_t group, int32_t element, double* out) override {
    out[0] = 2 * sources[0].values->getValue(group, element, 0);
    return 1; // the second destination keeps its own values
  }
};

TEST(CAudioParamFilter, BaseDeriveWritesElementByElement) {
  AudioParamTree tree;
  TestParamInfo info({.defValues = "1,2,3"});
  CAudioParamCollector* c = tree.collector();
  CAudioParam* src = c->getParam(CString("src"));
  CAudioParam* twice = c->getParam(CString("twice"));
  CAudioParam* kept = c->getParam(CString("kept"));
  for (CAudioParam* p : {src, twice, kept}) p->setInfo(&info, nullptr, {});
  DoublingFilter filter;
  ASSERT_EQ(takeMessage(filter.init(nullptr, c, names({"src"}), names({"twice", "kept"}))), "");
  filter.update();
  EXPECT_EQ(groupValues(twice->getValues(), 0), (V{2, 4, 6}));

  // A mode-1 write of element 1 derives up to the source's end.
  const V five{5, 6};
  // The source becomes 1, 5, 6, so elements 1 and 2 derive to 10 and 12 while element 0 stays 2.
  src->setValues(makeBlock(0, 1, five, 1, src->getValues().format), nullptr, {});
  EXPECT_EQ(groupValues(twice->getValues(), 0), (V{2, 10, 12}));
  EXPECT_EQ(groupValues(kept->getValues(), 0), (V{1, 2, 3}));
}

} // namespace
} // namespace zel
