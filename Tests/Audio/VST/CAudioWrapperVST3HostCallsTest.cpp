// The handler calls an instance owes its host: sent in order, a parameter's
// values collapsed to its last outside gestures, restarts and program-list
// changes merged after the edits, calls made while sending kept for the
// next send, and nothing sent without a handler.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/VST/CAudioWrapperVST3HostCalls.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace zel {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using Calls = CAudioWrapperVST3HostCalls;

class CHandler : public IComponentHandler, public IUnitHandler {
public:
  std::vector<std::string> calls;
  Calls* queue = nullptr; // queues one more call from inside the first one

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (FUnknownPrivate::iidEqual(iid, IUnitHandler::iid)) {
      *obj = static_cast<IUnitHandler*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 2; }
  uint32 PLUGIN_API release() override { return 1; }
  tresult PLUGIN_API beginEdit(ParamID id) override { return note("begin " + std::to_string(id)); }
  tresult PLUGIN_API performEdit(ParamID id, ParamValue v) override {
    return note("perform " + std::to_string(id) + " " + std::to_string(v));
  }
  tresult PLUGIN_API endEdit(ParamID id) override { return note("end " + std::to_string(id)); }
  tresult PLUGIN_API restartComponent(int32 flags) override { return note("restart " + std::to_string(flags)); }
  tresult PLUGIN_API notifyUnitSelection(UnitID) override { return kResultOk; }
  tresult PLUGIN_API notifyProgramListChange(ProgramListID list, int32 program) override {
    return note("programs " + std::to_string(list) + " " + std::to_string(program));
  }

private:
  tresult note(const std::string& call) {
    calls.push_back(call);
    if (queue) {
      queue->addEdit(Calls::kPerformEdit, 7, 0.5);
      queue = nullptr;
    }
    return kResultOk;
  }
};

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
  CHandler handler;
  handler.queue = &owed;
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
