#pragma once
// A format face for tests: answers the wrapper's pure operations and records
// every call, with the thread that made it, so that tests can check what the
// host would have been told and from where.

#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Audio/CAudioWrapper.h"

namespace zel::test {

class WrapperTestFace : public CAudioWrapper {
public:
  struct Call {
    enum Kind { kValue, kProgram, kBeginEdit, kEndEdit, kResize, kLatency } kind;
    int32_t index = 0;
    double value = 0.0;
    std::thread::id thread;
  };

  // [any thread]
  void onParamValueChanged(uint32_t index, double normalized) override {
    record(Call::kValue, int32_t(index), normalized);
  }
  void hostProgramChanged(const CUpdate*) override { record(Call::kProgram); }
  void hostBeginEdit(int32_t hostIndex) override { record(Call::kBeginEdit, hostIndex); }
  void hostEndEdit(int32_t hostIndex) override { record(Call::kEndEdit, hostIndex); }
  bool requestHostResize() override {
    record(Call::kResize);
    return resizeAnswer;
  }
  void reportLatencyChange() override {
    record(Call::kLatency);
    CAudioWrapper::reportLatencyChange();
  }

  // The calls so far, and clears them.
  std::vector<Call> takeCalls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_calls, {});
  }
  // How many recorded calls are of kind.
  size_t count(Call::Kind kind) {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const Call& c : m_calls) n += c.kind == kind;
    return n;
  }

  bool resizeAnswer = false;

private:
  void record(Call::Kind kind, int32_t index = 0, double value = 0.0) {
    Call call{kind, index, value, std::this_thread::get_id()};
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(call);
  }

  std::mutex m_mutex;
  std::vector<Call> m_calls;
};

} // namespace zel::test
