#pragma once
// The test host's own objects, written against the VST3 interfaces alone:
// what a host hands a plug-in (its context, a component handler, the
// parameter changes of a block, a stream, a channel context's attributes).
// Reference counted as the interfaces demand; tests hold them in IPtr.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace host {

using Steinberg::IPtr;

// FUnknown for a host object answering the listed interfaces (the first is
// also its FUnknown face).
template <class First, class... Rest> class CHostObject : public First, public Rest... {
public:
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
    if (!obj) return Steinberg::kInvalidArgument;
    if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid) ||
        Steinberg::FUnknownPrivate::iidEqual(iid, First::iid)) {
      addRef();
      *obj = static_cast<First*>(this);
      return Steinberg::kResultOk;
    }
    if ((answer<Rest>(iid, obj) || ...)) return Steinberg::kResultOk;
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return ++m_refs; }
  Steinberg::uint32 PLUGIN_API release() override {
    const Steinberg::uint32 left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  // References held, the creator's included.
  uint32_t refCount() const { return m_refs; }

protected:
  virtual ~CHostObject() = default;

private:
  template <class I> bool answer(const Steinberg::TUID iid, void** obj) {
    if (!Steinberg::FUnknownPrivate::iidEqual(iid, I::iid)) return false;
    addRef();
    *obj = static_cast<I*>(this);
    return true;
  }
  std::atomic<uint32_t> m_refs{1};
};

// Takes over the creation reference.
template <class T, class... Args> IPtr<T> make(Args&&... args) {
  return IPtr<T>(new T(std::forward<Args>(args)...), false);
}

// A host's own lock, as a host holds it around its calls into a plug-in.
// Not recursive; its holder may try it again (and fails), as a strict host's
// handler would find it taken.
class CHostLock {
public:
  bool tryLock() { return !m_held.exchange(true, std::memory_order_acquire); }
  void lock() {
    while (!tryLock()) std::this_thread::yield();
  }
  void unlock() { m_held.store(false, std::memory_order_release); }

private:
  std::atomic<bool> m_held{false};
};

// The host's main-thread loop as Linux hosts offer it to a plug-in: the
// test runs the registered timers when it decides (runTimers), outside any
// call into the plug-in, or turns the loop once (runOnce): the watched
// descriptors that can be read, then the timers.
class CRunLoop final : public CHostObject<Steinberg::Linux::IRunLoop> {
public:
  // Ticks every registered timer once; the number ticked.
  int32_t runTimers();
  size_t timerCount() const { return m_timers.size(); }
  // From now on every timer is refused, as a host short of them may.
  void refuseTimers() { m_refuse = true; }
  // Waits up to ms for a watched descriptor to become readable and tells
  // its handler, then ticks every timer once; the handlers told.
  int32_t runOnce(int ms);
  size_t watchCount() const { return m_watches.size(); }

  // A handler registered twice, or without a descriptor, is refused.
  Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                     Steinberg::Linux::FileDescriptor fd) override;
  Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
  // A handler registered twice, or with no handler, is refused.
  Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                              Steinberg::Linux::TimerInterval milliseconds) override;
  Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

private:
  std::vector<IPtr<Steinberg::Linux::ITimerHandler>> m_timers;
  std::vector<std::pair<IPtr<Steinberg::Linux::IEventHandler>, Steinberg::Linux::FileDescriptor>> m_watches;
  bool m_refuse = false;
};

// The host's context; it offers its run loop when it was given one.
class CHostApplication final : public CHostObject<Steinberg::Vst::IHostApplication> {
public:
  CHostApplication() = default;
  explicit CHostApplication(IPtr<CRunLoop> runLoop) : m_runLoop(std::move(runLoop)) {}

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
  // The host makes no objects for the plug-in.
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

private:
  IPtr<CRunLoop> m_runLoop;
};

// The host's frame around a plug-in view: it records the sizes the view
// asks for and answers each with onSize, as hosts do, and offers its run
// loop when it was given one. A request made while the test says a host
// call is running is counted: the view may not call back from inside one.
class CPlugFrame final : public CHostObject<Steinberg::IPlugFrame> {
public:
  CPlugFrame() = default;
  explicit CPlugFrame(IPtr<CRunLoop> runLoop) : m_runLoop(std::move(runLoop)) {}

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

  std::vector<Steinberg::ViewRect> resizes;
  bool inHostCall = false;
  int32_t resizesInHostCall = 0;

private:
  IPtr<CRunLoop> m_runLoop;
};

// Records every call the plug-in makes, with the calling thread. Given the
// host's lock, it behaves as a strict host's handler: every call tries the
// lock, and a call that finds it taken (a wait that would deadlock) is
// counted as blocked. It offers a run loop when it was given one, as hosts
// that hand theirs to the handler do.
class CComponentHandler final
    : public CHostObject<Steinberg::Vst::IComponentHandler, Steinberg::Vst::IUnitHandler> {
public:
  CComponentHandler() = default;
  explicit CComponentHandler(IPtr<CRunLoop> runLoop) : m_runLoop(std::move(runLoop)) {}

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;

  enum ECall { kBeginEdit, kPerformEdit, kEndEdit, kRestart, kUnitSelection, kProgramListChange };
  struct SCall {
    ECall call;
    int64_t id;
    double value;
    std::thread::id thread;
  };

  std::vector<SCall> calls() const;
  void clear();
  // The restartComponent calls recorded with these flags.
  int32_t restarts(Steinberg::int32 flags) const;
  // Whether an endEdit was recorded: a gesture has ended.
  bool hasEndedEdit() const;

  void setHostLock(CHostLock* lock) { m_hostLock = lock; }
  // Runs inside every restartComponent, after it is recorded, as a host's
  // own work on a restart (reading the values again) runs.
  void onRestart(std::function<void(Steinberg::int32 flags)> f) { m_onRestart = std::move(f); }
  int32_t blockedCalls() const { return m_blocked; }

  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
  Steinberg::tresult PLUGIN_API notifyUnitSelection(Steinberg::Vst::UnitID unitId) override;
  Steinberg::tresult PLUGIN_API notifyProgramListChange(Steinberg::Vst::ProgramListID listId,
                                                        Steinberg::int32 programIndex) override;

private:
  Steinberg::tresult record(ECall call, int64_t id, double value);
  mutable std::mutex m_mutex;
  std::vector<SCall> m_calls;
  CHostLock* m_hostLock = nullptr;
  std::atomic<int32_t> m_blocked{0};
  std::function<void(Steinberg::int32)> m_onRestart;
  IPtr<CRunLoop> m_runLoop;
};

// One parameter's points of a block. A point index listed as refused reads
// as an error, as a faulty host queue might answer.
class CParamValueQueue final : public CHostObject<Steinberg::Vst::IParamValueQueue> {
public:
  explicit CParamValueQueue(Steinberg::Vst::ParamID id) : m_id(id) {}

  void refusePoint(int32_t index) { m_refused.push_back(index); }

  Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return m_id; }
  Steinberg::int32 PLUGIN_API getPointCount() override { return Steinberg::int32(m_points.size()); }
  Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                         Steinberg::Vst::ParamValue& value) override;
  Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                         Steinberg::int32& index) override;

private:
  Steinberg::Vst::ParamID m_id;
  std::vector<std::pair<int32_t, double>> m_points;
  std::vector<int32_t> m_refused;
};

// The queues of a block; a slot may be left empty (a null queue).
class CParameterChanges final : public CHostObject<Steinberg::Vst::IParameterChanges> {
public:
  void add(IPtr<CParamValueQueue> queue) { m_queues.push_back(std::move(queue)); }
  // Each queue's parameter and the value of its last point, in queue order,
  // as hosts read a plug-in's output changes.
  std::vector<std::pair<Steinberg::Vst::ParamID, double>> lastValues();
  void clear() { m_queues.clear(); }

  Steinberg::int32 PLUGIN_API getParameterCount() override { return Steinberg::int32(m_queues.size()); }
  Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
  Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                Steinberg::int32& index) override;

private:
  std::vector<IPtr<CParamValueQueue>> m_queues;
};

// A growable stream in memory.
class CMemoryStream final : public CHostObject<Steinberg::IBStream> {
public:
  CMemoryStream() = default;
  explicit CMemoryStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

  const std::vector<uint8_t>& bytes() const { return m_bytes; }
  void rewind() { m_pos = 0; }

  Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
  Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                      Steinberg::int32* numBytesWritten) override;
  Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
  Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;

private:
  std::vector<uint8_t> m_bytes;
  size_t m_pos = 0;
};

// Attributes holding strings only, as a channel context sends them.
class CAttributeList final : public CHostObject<Steinberg::Vst::IAttributeList> {
public:
  void setText(const char* id, const std::u16string& text);

  Steinberg::tresult PLUGIN_API setInt(AttrID id, Steinberg::int64 value) override;
  Steinberg::tresult PLUGIN_API getInt(AttrID id, Steinberg::int64& value) override;
  Steinberg::tresult PLUGIN_API setFloat(AttrID id, double value) override;
  Steinberg::tresult PLUGIN_API getFloat(AttrID id, double& value) override;
  Steinberg::tresult PLUGIN_API setString(AttrID id, const Steinberg::Vst::TChar* string) override;
  Steinberg::tresult PLUGIN_API getString(AttrID id, Steinberg::Vst::TChar* string, Steinberg::uint32 sizeInBytes) override;
  Steinberg::tresult PLUGIN_API setBinary(AttrID id, const void* data, Steinberg::uint32 sizeInBytes) override;
  Steinberg::tresult PLUGIN_API getBinary(AttrID id, const void*& data, Steinberg::uint32& sizeInBytes) override;

private:
  std::vector<std::pair<std::string, std::u16string>> m_texts;
};

// UTF-16 text of a VST3 string field, up to its terminator.
std::u16string fieldText(const Steinberg::Vst::TChar* field, size_t size);

} // namespace host
