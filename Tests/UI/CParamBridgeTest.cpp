// The parameter bridge on an in-process audio side (BindingRig): listening
// and the copy of the description and values, the requests of writes,
// resets and undo records in order, conversions and texts, and what it does
// without a description or without a client.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Audio/CAudioParamInfo.h"
#include "Core/CByteBuffer.h"
#include "Support/BindingRig.h"
#include "Support/ConsoleCapture.h"
#include "Support/ObjectTree.h"
#include "UI/CParamBridge.h"

namespace zel {
namespace {

using test::Log;
using test::text;

TEST(CParamBridge, ListensAndCopiesTheParameter) {
  test::BindingRig rig;
  CParamBridge* b = rig.bridge("live-bridge", "live");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(rig.requests(), (Log{"listen-param l2 plugin.modMain.live"})) << "l1: the client's group names";
  ASSERT_NE(b->getInfo(), nullptr);
  EXPECT_FALSE(b->getInfo()->isSingleGroup());
  EXPECT_EQ(b->getElementCount(0), 1);
  EXPECT_EQ(b->getElementCount(-1), 0);
  EXPECT_EQ(b->getElementCount(99), 0);
  const int32_t first = b->getListenerId();
  EXPECT_NE(first, CParamBridge::kNoId);

  // The same name again: a new listener; the description comes with the poll.
  test::setText(b, "param", "plugin.modMain.live");
  EXPECT_EQ(rig.requests(), (Log{"unlisten-param l" + std::to_string(first & 0xFFFF),
                                 "listen-param l" + std::to_string((first & 0xFFFF) + 1) + " plugin.modMain.live"}));
  EXPECT_EQ(b->getInfo(), nullptr);
  rig.poll();
  ASSERT_NE(b->getInfo(), nullptr);

  // No name: no listener, no description; the values stay.
  test::setText(b, "param", "");
  EXPECT_EQ(b->getListenerId(), CParamBridge::kNoId);
  EXPECT_EQ(b->getInfo(), nullptr);
  EXPECT_EQ(b->getValues().getElementCount(0), 1);
  EXPECT_EQ(b->getNormalizedDefault(0, 0), 0.5) << "without a description";
  EXPECT_EQ(b->getPlainDefault(0, 0), 0.0);
  EXPECT_EQ(test::text(b->formatPlainValue(0, 0, 1.0)), "");
  double v[4] = {0.7};
  b->setNormalizedValues(0, 0, v);
  EXPECT_EQ(rig.requests(), (Log{"unlisten-param l" + std::to_string((first & 0xFFFF) + 1)}));
}

// What each operation sends, in order, on the grouped "live" (-1000 to 1000,
// default 0, groups "Main" and "Side").
TEST(CParamBridge, Requests) {
  test::BindingRig rig;
  CParamBridge* b = rig.bridge("live-bridge", "live");
  CParamBridge* single = rig.bridge("preset-bridge", "preset-name");
  ASSERT_NE(b, nullptr);
  ASSERT_NE(single, nullptr);
  ASSERT_NE(b->getInfo(), nullptr);
  rig.requests();
  const std::string l = "l" + std::to_string(b->getListenerId() & 0xFFFF);
  const double three[12] = {0.5, 0, 0, 0, 0.75, 0, 0, 0, 1.0};
  struct SStep {
    const char* name;
    std::function<void()> run;
    Log requests;
  };
  const SStep steps[] = {
      {"three elements of group 1", [&] { b->setNormalizedElements(1, 0, 3, three, true); },
       {"change-param " + l + " u-1 g1 0+3 [0,500,1000]"}},
      {"element 5 of a group of 3: the fallback of 3 and 4, then 5",
       [&] {
         const double v[4] = {7};
         b->setPlainValues(1, 5, v);
       },
       {"change-param " + l + " u-1 g1 3+3 [0,0,7]"}},
      {"-0.2 and 1.7 clamped",
       [&] {
         const double low[4] = {-0.2}, high[4] = {1.7};
         b->setNormalizedValues(0, 0, low);
         b->setNormalizedValues(0, 1, high);
       },
       {"change-param " + l + " u-1 g0 0+1 [-1000]", "change-param " + l + " u-1 g0 1+1 [1000]"}},
      {"a plain value beyond the range",
       [&] {
         const double v[4] = {5000};
         b->setPlainValues(0, 0, v);
       },
       {"change-param " + l + " u-1 g0 0+1 [1000]"}},
      {"a record opened, a reset under it", [&] {
         b->openUndoRecord(1, false, -1, nullptr, false);
         b->resetParam(1, 0, -1, true, false);
         EXPECT_TRUE(b->isChanged());
         b->submitUndoRecord();
       },
       {"create-undo-data u1 Live change (Side) merge=0 -1", "reset-param " + l + " g1 e0 u1 first=0",
        "submit-undo-data u1 "}},
      {"a reset with its own record", [&] { b->resetParam(0, 2, -1, true, true); },
       {"create-undo-data u2 Live reset (Main) merge=0 -1", "reset-param " + l + " g0 e2 u2 first=1",
        "submit-undo-data u2 "}},
      {"a reset of every group", [&] { b->resetParam(-1, 0, -1, true, false); },
       {"create-undo-data u3 Live reset merge=0 -1", "reset-param " + l + " g-1 e0 u3 first=0",
        "submit-undo-data u3 "}},
      {"a reset under a given id and one without a record",
       [&] {
         b->resetParam(1, 0, 77, true, false);
         b->resetParam(1, 0, -1, false, false);
       },
       {"reset-param " + l + " g1 e0 u77 first=0", "reset-param " + l + " g1 e0 u-1 first=0"}},
      {"a group copied; nothing for a single-group parameter",
       [&] {
         b->sendChangeParam(1, 0, 9);
         single->sendChangeParam(0, 1, 9);
       },
       {"change-param " + l + " u9 g0 0+6 [0,500,1000,0,0,7]"}},
      {"records: a list of groups, a replaced one, an adopted one",
       [&] {
         CArray<int32_t> groups;
         groups.add(0);
         groups.add(1);
         b->openUndoRecord(0, true, 4, &groups, false);
         b->openUndoRecord(0, false, -1, nullptr, false);
         b->setUndoId(b->getUndoId());
         b->setUndoId(42);
         EXPECT_FALSE(b->isChanged());
         b->setUndoId(-1);
         b->submitUndoRecord();
       },
       {"create-undo-data u4 Live change (Main, Side) merge=1 4", "remove-undo-data u4",
        "create-undo-data u5 Live change (Main) merge=0 -1", "remove-undo-data u5"}},
      {"noUndo keeps the record open and only clears the flag",
       [&] {
         b->openUndoRecord(1, false, -1, nullptr, false);
         const double v[4] = {1};
         b->setPlainValues(1, 0, v);
         EXPECT_TRUE(b->isChanged());
         b->openUndoRecord(1, false, -1, nullptr, true);
         EXPECT_FALSE(b->isChanged());
         b->submitUndoRecord();
       },
       {"create-undo-data u6 Live change (Side) merge=0 -1", "change-param " + l + " u6 g1 0+1 [1]",
        "submit-undo-data u6 "}},
  };
  for (const SStep& step : steps) {
    SCOPED_TRACE(step.name);
    step.run();
    EXPECT_EQ(rig.requests(), step.requests);
  }
  EXPECT_EQ(rig.audioValues("live", 1), "[1]") << "after the resets";
}

// The copy follows the writes at once and the audio side's answers at the
// next poll; every change of the copy is one "param-change".
TEST(CParamBridge, CopyAndParamChange) {
  test::BindingRig rig;
  CParamBridge* b = rig.bridge("live-bridge", "live");
  ASSERT_NE(b, nullptr);
  const double v[4] = {250};
  b->setPlainValues(1, 0, v);
  double out[4] = {};
  EXPECT_EQ(b->getPlainValues(1, 0, out, 4), 1);
  EXPECT_EQ(out[0], 250);
  b->getNormalizedValues(1, 0, out, 4);
  EXPECT_DOUBLE_EQ(out[0], 0.625);
  // Group 0 keeps the default; element 4 of group 1 reads the fallback.
  EXPECT_EQ(b->getPlainValues(0, 0, out, 4), 1);
  EXPECT_EQ(out[0], 0);
  b->getPlainValues(1, 4, out, 4);
  EXPECT_EQ(out[0], 0);

  // Changes from elsewhere: coalesced while they wait, the latest arrives.
  for (double x : {10.0, 20.0, 30.0}) rig.base.tree.set("live", x);
  rig.poll();
  b->getPlainValues(0, 0, out, 4);
  EXPECT_EQ(out[0], 30);

  CString text;
  b->formatValue(1, 0, 0, text, 0);
  EXPECT_EQ(test::text(text), "250.000");
  b->formatValue(1, 0, 1, text, 0);
  EXPECT_EQ(test::text(text), "") << "a component beyond the element";
  EXPECT_EQ(b->parseValueText(0, CString("12.5")), 12.5);
  EXPECT_EQ(test::text(b->formatNormalizedValue(0, 0, 0.75)), "500.000");
  EXPECT_EQ(b->getRawData(1, 0, 0).getSize(), 0u) << "no raw item";

  // Texts: a number parsed; one that does not parse sends nothing.
  rig.requests();
  b->setValueText(1, 0, 0, CString("-3"));
  b->setValueText(1, 0, 0, CString("loud"));
  b->setValueText(1, 0, 1, CString("4"));
  Log sent = rig.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find("g1 0+1 [-3]"), std::string::npos) << sent[0];
}

TEST(CParamBridge, StringValuesAndTheResetEvent) {
  test::BindingRig rig;
  CParamBridge* b = rig.bridge("preset-bridge", "preset-name");
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->getInfo(), nullptr);
  rig.requests();
  b->setValueText(3, 0, 0, CString("Warm"));
  EXPECT_EQ(rig.requests(), (Log{"change-param l2 u-1 g0 0+1 [Warm]"})) << "a single-group parameter writes group 0";
  CString text;
  b->formatValue(0, 0, 0, text, 0);
  EXPECT_EQ(test::text(text), "Warm");
  EXPECT_EQ(rig.base.tree.text("preset-name"), "Warm");

  CAttrMap args;
  args.findOrInsert(CString("undo-id"))->value.setFromText("12");
  args.findOrInsert(CString("use-first-element"))->value.setFromText("true");
  EXPECT_EQ(test::takeMessage(b->runEvent(CString("reset"), args)), "");
  CAttrMap none;
  args.findOrInsert(CString("undo-id"))->value.setFromText("x");
  EXPECT_EQ(test::takeMessage(b->runEvent(CString("reset"), none)), "");
  EXPECT_EQ(rig.requests(), (Log{"reset-param l2 g0 e0 u12 first=1", "reset-param l2 g0 e0 u-1 first=0"}));
}

// Between a description and the first whole update the copy has no
// fallback: reads are zeros, a write fills the gap with zeros.
TEST(CParamBridge, FreshDescriptionBeforeAnyValues) {
  test::BindingRig rig;
  CParamBridge* source = rig.bridge("live-bridge", "live");
  ASSERT_EQ(rig.load(R"(<ui:param-bridge name="fresh" interface-client="ui.interface-client"/>)"), "");
  auto* b = rig.find<CParamBridge>("fresh");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(test::takeMessage(b->updateParamInfo(source->getInfo())), "");
  double out[4] = {9, 9};
  EXPECT_EQ(b->getPlainValues(1, 2, out, 4), 1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(b->getPlainDefault(0, 0), 0);
  rig.requests();
  const double v[4] = {5};
  b->setPlainValues(1, 2, v);
  EXPECT_EQ(rig.requests(), (Log{"change-param l-1 u-1 g1 0+3 [0,0,5]"}));
  ASSERT_EQ(test::takeMessage(b->updateParamInfo(nullptr)), "");
  EXPECT_EQ(b->getInfo(), nullptr);
  EXPECT_EQ(b->getValues().getGroupCount(), 0);
}

// Without its interface client a bridge sends and applies nothing; the
// reference says so in the log.
TEST(CParamBridge, NoClient) {
  test::BindingRig rig;
  CParamBridge* source = rig.bridge("live-bridge", "live");
  test::ConsoleCapture console;
  ASSERT_EQ(rig.load(R"(<ui:param-bridge name="lost" interface-client="ui.nowhere" param="plugin.modMain.live"/>)"), "");
  auto* b = rig.find<CParamBridge>("lost");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->getListenerId(), CParamBridge::kNoId);
  ASSERT_EQ(test::takeMessage(b->updateParamInfo(source->getInfo())), "");
  rig.requests();
  const double v[4] = {5};
  b->setPlainValues(0, 0, v);
  b->resetParam(0, 0, -1, true, false);
  b->openUndoRecord(0, false, -1, nullptr, false);
  EXPECT_EQ(rig.requests(), (Log{}));
  EXPECT_EQ(b->getValues().getGroupCount(), 0) << "nothing applied locally";
  bool logged = false;
  for (const std::string& line : console.lines()) logged |= line.find("ui.nowhere") != std::string::npos;
  EXPECT_TRUE(logged);
}

// Released, a bridge stops listening and drops its open record.
TEST(CParamBridge, UnlinkDropsTheRecord) {
  test::BindingRig rig;
  CParamBridge* b = rig.bridge("live-bridge", "live");
  b->openUndoRecord(0, false, -1, nullptr, false);
  const int32_t pending = rig.base.base->getPendingUndoCount();
  rig.requests();
  b->release();
  EXPECT_EQ(rig.requests(), (Log{"unlisten-param l2", "remove-undo-data u1"}));
  EXPECT_EQ(rig.base.base->getPendingUndoCount(), pending - 1);
  EXPECT_EQ(rig.editor.paramClient->getParamListenerCount(), 1) << "the group names' listener stays";
}

} // namespace
} // namespace zel
