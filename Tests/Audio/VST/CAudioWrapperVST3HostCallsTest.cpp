// The handler calls an instance owes its host: sent in order, a parameter's
// values collapsed to its last outside gestures, restarts and program-list
// changes merged after the edits, calls made while sending kept for the
// next send, and nothing sent without a handler.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/VST/CAudioWrapperVST3HostCalls.h"
#include "Support/RecordingHandler.h"

namespace zel {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using Calls = CAudioWrapperVST3HostCalls;

TEST(CAudioWrapperVST3HostCalls, SentInOrderCollapsedAndMerged) {
  Calls owed;
  EXPECT_TRUE(owed.isEmpty());
  owed.addEdit(Calls::kPerformEdit, 1, 0.1);
  owed.addEdit(Calls::kPerformEdit, 2, 0.2);
  owed.addEdit(Calls::kPerformEdit, 1, 0.3);
  owed.addRestart(kParamValuesChanged);
  owed.addEdit(Calls::kBeginEdit, 2);
  owed.addEdit(Calls::kPerformEdit, 2, 0.4);
  owed.addEdit(Calls::kPerformEdit, 2, 0.5);
  owed.addEdit(Calls::kEndEdit, 2);
  owed.addEdit(Calls::kPerformEdit, 2, 0.6);
  owed.addProgramListChange(999);
  owed.addRestart(kLatencyChanged);
  EXPECT_FALSE(owed.isEmpty());
  test::CRecordingHandler handler;
  // The handler's first call queues another.
  handler.onCall = [&] {
    handler.onCall = nullptr;
    owed.addEdit(Calls::kPerformEdit, 7, 0.5);
  };
  owed.send(&handler);
  EXPECT_EQ(handler.calls,
            (std::vector<std::string>{"perform 1 0.300000", "perform 2 0.200000", "begin 2", "perform 2 0.500000",
                                      "end 2", "perform 2 0.600000", "programs 999 -1",
                                      "restart " + std::to_string(kParamValuesChanged | kLatencyChanged)}));
  // What the handler's first call queued waits for the next send.
  handler.calls.clear();
  EXPECT_FALSE(owed.isEmpty());
  owed.send(&handler);
  EXPECT_EQ(handler.calls, std::vector<std::string>{"perform 7 0.500000"});
  EXPECT_TRUE(owed.isEmpty());

  owed.addRestart(kParamValuesChanged);
  owed.send(nullptr);
  EXPECT_TRUE(owed.isEmpty()) << "dropped without a handler";
  owed.addEdit(Calls::kBeginEdit, 3);
  owed.clear();
  EXPECT_TRUE(owed.isEmpty());
}

} // namespace
} // namespace zel
