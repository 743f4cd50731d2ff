// The host's "Program" parameter and program list: the record, the
// conversions between program indexes and normalised values (ten programs
// and the single program), the names without their registry prefix, and
// program switches from the host with the instance as originator.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Audio/CAudioPresetBank.h"
// The wrapper names the class too: declared before the fixture of the same
// name, as a unity batch may include the wrapper after this file.
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CAudioWrapperVST3ProgramParameter.h"
#include "Core/CFileWriter.h"
#include "Support/AudioParams.h"
#include "Support/AudioRegistryTree.h"
#include "Support/BlockStreams.h"
#include "Support/TempDir.h"
#include "Support/VST3Texts.h"
#include "pluginterfaces/base/ustring.h"

namespace zel {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using test::AudioRegistryTree;
using test::takeMessage;

using ProgramParam = CAudioWrapperVST3ProgramParameter;


// Writes a factory bank of presets with these stored names as a file.
std::string writeBank(const test::TempDir& dir, const std::vector<std::string>& names) {
  CAudioPresetBank bank;
  bank.name = CString("Ten");
  for (const std::string& n : names) appendNewPreset(bank.presets)->name = CString(n.c_str());
  CByteBuffer content;
  test::toBuffer(test::written([&](COutputStream& out) { return bank.save(out); }), content);
  const std::string path = dir / "Ten.cbf";
  CFileWriter writer;
  EXPECT_EQ(takeMessage(writer.open(CString(path.c_str()), false)), "");
  EXPECT_EQ(takeMessage(writer.writeCompressedData(content, CAudioPresetBank::kFileTag)), "");
  return path;
}

const std::vector<std::string> kTenNames = {"5l8l:Default", "Plain",   "5l8l:Two:Parts", "5l8l:P3", "5l8l:P4",
                                            "5l8l:P5",      "5l8l:P6", "5l8l:P7",        "5l8l:P8", ":P9"};

class CAudioWrapperVST3ProgramParameter : public testing::Test {
protected:
  test::TempDir dir;
  AudioRegistryTree tree{{.masterFile = writeBank(dir, kTenNames), .extraElements = ""}};
  const int instance = 0; // the originator handed to the parameter
  IPtr<ProgramParam> param;

  void SetUp() override {
    tree.bind();
    ASSERT_EQ(tree.master()->getProgramCount(), 10);
    param = owned(new ProgramParam(tree.master(), &instance));
  }
};

TEST_F(CAudioWrapperVST3ProgramParameter, RecordOfTheProgramParameter) {
  const ParameterInfo& info = param->getInfo();
  EXPECT_EQ(info.id, 999u);
  EXPECT_EQ(test::fieldText(info.title), "Program");
  EXPECT_EQ(test::fieldText(info.shortTitle), "");
  EXPECT_EQ(test::fieldText(info.units), "");
  EXPECT_EQ(info.stepCount, 9);
  EXPECT_EQ(info.defaultNormalizedValue, 0.0);
  EXPECT_EQ(info.unitId, 0);
  EXPECT_EQ(info.flags, 0x8008);
  EXPECT_EQ(param->getNormalized(), 0.0);

  tree.master()->setCurrentProgram(3, nullptr);
  IPtr<ProgramParam> later = owned(new ProgramParam(tree.master(), &instance));
  EXPECT_DOUBLE_EQ(later->getNormalized(), 3.0 / 9.0) << "the current program when made";
}

// Program i is i/9; a value names the program nearest to value x 9, half
// away from zero; values naming no program give no name.
TEST_F(CAudioWrapperVST3ProgramParameter, ConversionsOfTenPrograms) {
  EXPECT_EQ(param->toNormalized(3), 3.0 / 9.0);
  EXPECT_EQ(param->toPlain(3.0 / 9.0), 3.0);
  const struct {
    double v;
    int32 program;
    const char* name;
  } cases[] = {{0.0, 0, "Default"},   {0.5, 5, "P5"},        {4.4 / 9.0, 4, "P4"}, {1.0, 9, "P9"},
               {3.0 / 9.0, 3, "P3"},  {-0.05, 0, "Default"}, {-0.06, -1, ""},      {1.06, -1, ""},
               {std::nan(""), -1, ""}, {INFINITY, -1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(param->programOf(c.v), c.program);
    EXPECT_EQ(test::shownText(*param, c.v), c.name);
  }
}

// Stored names lose what comes before their first ':'; program-list names
// follow the same rule for any index.
TEST_F(CAudioWrapperVST3ProgramParameter, NamesWithoutTheRegistryPrefix) {
  const struct {
    int32 index;
    const char* name;
  } cases[] = {{0, "Default"}, {1, "Plain"}, {2, "Two:Parts"}, {9, "P9"}, {10, ""}, {-1, ""}, {1000000, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(test::text(param->programName(c.index)), c.name);
    String128 name;
    name[0] = 'x';
    EXPECT_EQ(ProgramParam::getProgramName(param, 999, c.index, name), kResultOk);
    EXPECT_EQ(test::fieldText(name), c.name);
  }
}

TEST_F(CAudioWrapperVST3ProgramParameter, ProgramListQueries) {
  ProgramListInfo info{};
  ASSERT_EQ(ProgramParam::getProgramListInfo(param, 0, info), kResultOk);
  EXPECT_EQ(info.id, 999);
  EXPECT_EQ(info.programCount, 10);
  EXPECT_EQ(test::fieldText(info.name), "Programs");
  EXPECT_EQ(ProgramParam::getProgramListInfo(param, 1, info), kResultFalse);
  EXPECT_EQ(ProgramParam::getProgramListInfo(param, -1, info), kResultFalse);
  EXPECT_EQ(ProgramParam::getProgramListInfo(nullptr, 0, info), kResultFalse) << "before initialisation";
  String128 name;
  EXPECT_EQ(ProgramParam::getProgramName(param, 0, 1, name), kResultFalse);
  EXPECT_EQ(ProgramParam::getProgramName(nullptr, 999, 1, name), kResultFalse);
}

TEST_F(CAudioWrapperVST3ProgramParameter, ProgramsAreNotChosenByText) {
  double v = 0.25;
  EXPECT_FALSE(param->fromString(STR16("P5"), v));
  EXPECT_FALSE(param->fromString(STR16("5"), v));
  EXPECT_EQ(v, 0.25);
}

// The host sets the parameter: the registry switches with the instance as
// originator; a value naming the current program switches nothing.
TEST_F(CAudioWrapperVST3ProgramParameter, HostSelectionSwitchesWithTheInstanceAsOriginator) {
  test::ProgramListener listener(tree.master());
  ASSERT_TRUE(param->setNormalized(0.5));
  EXPECT_EQ(tree.master()->getCurrentProgram(), 5);
  ASSERT_FALSE(listener.senders.empty());
  EXPECT_EQ(listener.senders[0], &instance);
  const size_t updates = listener.senders.size();
  ASSERT_TRUE(param->setNormalized(0.52)) << "another value naming program 5";
  EXPECT_EQ(listener.senders.size(), updates);
  ASSERT_TRUE(param->setNormalized(1.0));
  EXPECT_EQ(tree.master()->getCurrentProgram(), 9);
}

// A switch made elsewhere: the value follows without switching again.
TEST_F(CAudioWrapperVST3ProgramParameter, FollowingASwitchMadeElsewhere) {
  test::ProgramListener listener(tree.master());
  const int editor = 0;
  tree.master()->setCurrentProgram(7, &editor);
  EXPECT_DOUBLE_EQ(param->followCurrentProgram(), 7.0 / 9.0);
  EXPECT_DOUBLE_EQ(param->getNormalized(), 7.0 / 9.0);
  EXPECT_EQ(std::count(listener.senders.begin(), listener.senders.end(), &editor), 1);
  EXPECT_EQ(std::count(listener.senders.begin(), listener.senders.end(), &instance), 0);
  EXPECT_EQ(tree.master()->getCurrentProgram(), 7);
}

// A factory bank of one preset: the single program is 0.0 both ways, and
// no conversion divides by zero.
TEST(CAudioWrapperVST3ProgramParameterSingle, OneProgramIsZero) {
  AudioRegistryTree tree({.masterFile = "NoSuchBank.cbf", .extraElements = ""});
  tree.bind();
  ASSERT_EQ(tree.master()->getProgramCount(), 1);
  const int instance = 0;
  IPtr<ProgramParam> p = owned(new ProgramParam(tree.master(), &instance));
  EXPECT_EQ(p->getInfo().stepCount, 0);
  EXPECT_EQ(p->getNormalized(), 0.0);
  for (double v : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(p->toPlain(v), 0.0);
    EXPECT_EQ(p->programOf(v), 0);
    EXPECT_EQ(test::shownText(*p, v), "Default");
  }
  EXPECT_EQ(p->toNormalized(0), 0.0);
  EXPECT_FALSE(std::isnan(p->toNormalized(1)));
  ProgramListInfo info{};
  ASSERT_EQ(ProgramParam::getProgramListInfo(p, 0, info), kResultOk);
  EXPECT_EQ(info.programCount, 1);
  test::ProgramListener listener(tree.master());
  EXPECT_TRUE(p->setNormalized(1.0));
  EXPECT_TRUE(listener.senders.empty()) << "program 0 is current already";
}

} // namespace
} // namespace zel
