#include "HostObjects.h"

#include <algorithm>
#include <cstring>

#include <poll.h>

namespace host {

using namespace Steinberg;
using namespace Steinberg::Vst;

int32_t CRunLoop::runTimers() {
  // A timer may unregister itself, or register others, as it ticks.
  const std::vector<IPtr<Linux::ITimerHandler>> timers = m_timers;
  for (const IPtr<Linux::ITimerHandler>& timer : timers) timer->onTimer();
  return int32_t(timers.size());
}

int32_t CRunLoop::runOnce(int ms) {
  std::vector<pollfd> fds;
  for (const auto& watch : m_watches) fds.push_back({watch.second, POLLIN, 0});
  int32_t told = 0;
  if (!fds.empty() && poll(fds.data(), fds.size(), ms) > 0) {
    // A handler may unregister itself, or others, as it is told.
    const auto watches = m_watches;
    for (size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
        watches[i].first->onFDIsSet(watches[i].second);
        ++told;
      }
  }
  runTimers();
  return told;
}

tresult PLUGIN_API CRunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
  if (!handler || fd < 0) return kInvalidArgument;
  for (const auto& watch : m_watches)
    if (watch.first.get() == handler) return kResultFalse;
  m_watches.emplace_back(handler, fd);
  return kResultOk;
}

tresult PLUGIN_API CRunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
  for (auto it = m_watches.begin(); it != m_watches.end(); ++it)
    if (it->first.get() == handler) {
      m_watches.erase(it);
      return kResultOk;
    }
  return kResultFalse;
}

tresult PLUGIN_API CRunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval) {
  if (!handler) return kInvalidArgument;
  if (m_refuse) return kResultFalse;
  for (const IPtr<Linux::ITimerHandler>& timer : m_timers)
    if (timer.get() == handler) return kResultFalse;
  m_timers.emplace_back(handler);
  return kResultOk;
}

tresult PLUGIN_API CRunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
  for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
    if (it->get() != handler) continue;
    m_timers.erase(it);
    return kResultOk;
  }
  return kResultFalse;
}

tresult PLUGIN_API CPlugFrame::queryInterface(const TUID iid, void** obj) {
  if (m_runLoop && obj && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
    return m_runLoop->queryInterface(iid, obj);
  return CHostObject::queryInterface(iid, obj);
}

tresult PLUGIN_API CPlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
  if (!view || !newSize) return kInvalidArgument;
  resizes.push_back(*newSize);
  if (inHostCall) ++resizesInHostCall;
  return view->onSize(newSize);
}

tresult PLUGIN_API CHostApplication::queryInterface(const TUID iid, void** obj) {
  if (m_runLoop && obj && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
    return m_runLoop->queryInterface(iid, obj);
  return CHostObject::queryInterface(iid, obj);
}

tresult PLUGIN_API CHostApplication::getName(String128 name) {
  const char16_t text[] = u"zel test host";
  std::memcpy(name, text, sizeof(text));
  return kResultOk;
}

tresult PLUGIN_API CHostApplication::createInstance(TUID, TUID, void** obj) {
  if (obj) *obj = nullptr;
  return kResultFalse;
}

tresult PLUGIN_API CComponentHandler::queryInterface(const TUID iid, void** obj) {
  if (m_runLoop && obj && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
    return m_runLoop->queryInterface(iid, obj);
  return CHostObject::queryInterface(iid, obj);
}

std::vector<CComponentHandler::SCall> CComponentHandler::calls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

bool CComponentHandler::hasEndedEdit() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const SCall& c : m_calls)
    if (c.call == kEndEdit) return true;
  return false;
}

void CComponentHandler::clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.clear();
}

int32_t CComponentHandler::restarts(int32 flags) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  int32_t n = 0;
  for (const SCall& c : m_calls) n += c.call == kRestart && c.id == flags;
  return n;
}

tresult CComponentHandler::record(ECall call, int64_t id, double value) {
  if (m_hostLock) {
    if (m_hostLock->tryLock()) m_hostLock->unlock();
    else ++m_blocked;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.push_back({call, id, value, std::this_thread::get_id()});
  return kResultOk;
}

tresult PLUGIN_API CComponentHandler::beginEdit(ParamID id) { return record(kBeginEdit, id, 0); }
tresult PLUGIN_API CComponentHandler::performEdit(ParamID id, ParamValue value) {
  return record(kPerformEdit, id, value);
}
tresult PLUGIN_API CComponentHandler::endEdit(ParamID id) { return record(kEndEdit, id, 0); }
tresult PLUGIN_API CComponentHandler::restartComponent(int32 flags) {
  const tresult result = record(kRestart, flags, 0);
  if (m_onRestart) m_onRestart(flags);
  return result;
}
tresult PLUGIN_API CComponentHandler::notifyUnitSelection(UnitID unitId) {
  return record(kUnitSelection, unitId, 0);
}
tresult PLUGIN_API CComponentHandler::notifyProgramListChange(ProgramListID listId, int32 programIndex) {
  return record(kProgramListChange, listId, programIndex);
}

tresult PLUGIN_API CParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
  if (index < 0 || size_t(index) >= m_points.size()) return kResultFalse;
  if (std::find(m_refused.begin(), m_refused.end(), index) != m_refused.end()) return kResultFalse;
  sampleOffset = m_points[size_t(index)].first;
  value = m_points[size_t(index)].second;
  return kResultOk;
}

tresult PLUGIN_API CParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
  index = int32(m_points.size());
  m_points.emplace_back(sampleOffset, value);
  return kResultOk;
}

IParamValueQueue* PLUGIN_API CParameterChanges::getParameterData(int32 index) {
  if (index < 0 || size_t(index) >= m_queues.size()) return nullptr;
  return m_queues[size_t(index)].get();
}

std::vector<std::pair<ParamID, double>> CParameterChanges::lastValues() {
  std::vector<std::pair<ParamID, double>> values;
  for (const IPtr<CParamValueQueue>& queue : m_queues) {
    int32 offset = 0;
    ParamValue value = 0;
    if (queue && queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultOk)
      values.emplace_back(queue->getParameterId(), value);
  }
  return values;
}

IParamValueQueue* PLUGIN_API CParameterChanges::addParameterData(const ParamID& id, int32& index) {
  for (size_t i = 0; i < m_queues.size(); ++i) {
    if (m_queues[i] && m_queues[i]->getParameterId() == id) {
      index = int32(i);
      return m_queues[i].get();
    }
  }
  index = int32(m_queues.size());
  m_queues.push_back(make<CParamValueQueue>(id));
  return m_queues.back().get();
}

tresult PLUGIN_API CMemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
  const size_t n = std::min(size_t(numBytes), m_bytes.size() - std::min(m_pos, m_bytes.size()));
  if (n) std::memcpy(buffer, m_bytes.data() + m_pos, n);
  m_pos += n;
  if (numBytesRead) *numBytesRead = int32(n);
  return kResultOk;
}

tresult PLUGIN_API CMemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
  if (m_bytes.size() < m_pos + size_t(numBytes)) m_bytes.resize(m_pos + size_t(numBytes));
  if (numBytes) std::memcpy(m_bytes.data() + m_pos, buffer, size_t(numBytes));
  m_pos += size_t(numBytes);
  if (numBytesWritten) *numBytesWritten = numBytes;
  return kResultOk;
}

tresult PLUGIN_API CMemoryStream::seek(int64 pos, int32 mode, int64* result) {
  int64 base = 0;
  if (mode == kIBSeekCur) base = int64(m_pos);
  else if (mode == kIBSeekEnd) base = int64(m_bytes.size());
  else if (mode != kIBSeekSet) return kInvalidArgument;
  if (base + pos < 0) return kResultFalse;
  m_pos = size_t(base + pos);
  if (result) *result = int64(m_pos);
  return kResultOk;
}

tresult PLUGIN_API CMemoryStream::tell(int64* pos) {
  if (!pos) return kInvalidArgument;
  *pos = int64(m_pos);
  return kResultOk;
}

void CAttributeList::setText(const char* id, const std::u16string& text) { m_texts.emplace_back(id, text); }

tresult PLUGIN_API CAttributeList::setInt(AttrID, int64) { return kResultFalse; }
tresult PLUGIN_API CAttributeList::getInt(AttrID, int64&) { return kResultFalse; }
tresult PLUGIN_API CAttributeList::setFloat(AttrID, double) { return kResultFalse; }
tresult PLUGIN_API CAttributeList::getFloat(AttrID, double&) { return kResultFalse; }
tresult PLUGIN_API CAttributeList::setBinary(AttrID, const void*, uint32) { return kResultFalse; }
tresult PLUGIN_API CAttributeList::getBinary(AttrID, const void*&, uint32&) { return kResultFalse; }

tresult PLUGIN_API CAttributeList::setString(AttrID id, const TChar* string) {
  if (!id || !string) return kInvalidArgument;
  setText(id, std::u16string(reinterpret_cast<const char16_t*>(string)));
  return kResultOk;
}

tresult PLUGIN_API CAttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes) {
  if (!id || !string) return kInvalidArgument;
  for (auto it = m_texts.rbegin(); it != m_texts.rend(); ++it) {
    if (it->first != id) continue;
    const size_t units = sizeInBytes / sizeof(TChar);
    if (units == 0) return kResultFalse;
    const size_t n = std::min(units - 1, it->second.size());
    std::memcpy(string, it->second.data(), n * sizeof(TChar));
    string[n] = 0;
    return kResultOk;
  }
  return kResultFalse;
}

std::u16string fieldText(const TChar* field, size_t size) {
  size_t n = 0;
  while (n < size && field[n]) ++n;
  return std::u16string(reinterpret_cast<const char16_t*>(field), n);
}

} // namespace host
