#pragma once
// A component handler (and unit handler) that writes down every call the
// plug-in makes to it as a short text ("begin 0", "perform 0 1.000000",
// "restart 1", "programs 999 -1"). It lives on the test's stack: its
// reference count is not kept. onCall, when set, runs after each call.

#include <functional>
#include <string>
#include <vector>

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace zel::test {

class CRecordingHandler : public Steinberg::Vst::IComponentHandler, public Steinberg::Vst::IUnitHandler {
public:
  std::vector<std::string> calls;
  std::function<void()> onCall;

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
    using namespace Steinberg;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler::iid)) {
      *obj = static_cast<Vst::IComponentHandler*>(this);
      return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, Vst::IUnitHandler::iid)) {
      *obj = static_cast<Vst::IUnitHandler*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return 2; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }
  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override {
    return note("begin " + std::to_string(id));
  }
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue v) override {
    return note("perform " + std::to_string(id) + " " + std::to_string(v));
  }
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override {
    return note("end " + std::to_string(id));
  }
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override {
    return note("restart " + std::to_string(flags));
  }
  Steinberg::tresult PLUGIN_API notifyUnitSelection(Steinberg::Vst::UnitID id) override {
    return note("unit " + std::to_string(id));
  }
  Steinberg::tresult PLUGIN_API notifyProgramListChange(Steinberg::Vst::ProgramListID list,
                                                        Steinberg::int32 program) override {
    return note("programs " + std::to_string(list) + " " + std::to_string(program));
  }

private:
  Steinberg::tresult note(const std::string& call) {
    calls.push_back(call);
    if (onCall) onCall();
    return Steinberg::kResultOk;
  }
};

} // namespace zel::test
