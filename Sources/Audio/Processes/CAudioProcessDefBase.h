#pragma once
// The attribute vocabulary shared by every process definition, and the
// factory slot that makes the definition's process class. The module
// definitions derive from it and only implement newProcess.
//
// Built once with the shared data, then read from [any thread].

#include <cstdint>

#include "Audio/Processes/CAudioProcessDefBaseInit.h"

namespace zel {

class CAudioProcessBase;
class CTALVOBufferPool;
struct CAudioProcessEnv;

class CAudioProcessDefBase : public CAudioProcessDefBaseInit {
public:
  // "input-combo-mode": how a channel fed by several links is combined.
  enum : uint8_t { kComboSum = 0, kComboAvg = 1, kComboMax = 2 };

  // Reads the attributes; a negative "stack-index-shift" fails (the other
  // attributes stay read).
  [[nodiscard]] CError* init() override;

  // A new, unlinked process of the definition's class, owned by the caller;
  // the process factory sets its fields.
  virtual CAudioProcessBase* newProcess() = 0;

  // Makes the definition's process for one instance and puts it into *slot:
  // sets its fields (the element index plus "stack-index-shift"), registers
  // the renames, parameters and filters with the instance (not for a stack
  // instance or a multiband band), runs postCreate, replaces the slot's old
  // process and runs init. fullName stays the caller's and must outlive the
  // process. A failing filter leaves the slot as it was; a failing init
  // empties it. Either way the new process is gone and the error returned.
  // Runs on the instance-building thread, or on the [audio thread] inside a
  // graph rebuild that holds the collector's rebuild locks.
  [[nodiscard]] CError* createProcess(CAudioProcessBase** slot, const CString& fullName, CAudioProcessEnv* env, uint32_t group,
                        int32_t element, CTALVOBufferPool* pool, bool instance, bool band);

  const CString& getMultibandFreqParam() const { return m_multibandFreqParam; }
  const CString& getMultibandCountParam() const { return m_multibandCountParam; }
  // The multiband split's band definitions (object paths from the
  // definition) and its pass-through ports, as written.
  const CString& getMultibandPre() const { return m_multibandPre; }
  const CString& getMultibandLp() const { return m_multibandLp; }
  const CString& getMultibandHp() const { return m_multibandHp; }
  const CString& getMultibandPtPorts() const { return m_multibandPtPorts; }
  const CString& getStackParam() const { return m_stackParam; }
  bool isStacked() const { return m_stacked != 0; }
  bool isSmoothUpdate() const { return m_smoothUpdate != 0; }
  int32_t getStackIndexShift() const { return m_stackIndexShift; }
  bool isMultiband() const { return m_multiband != 0; }
  bool isChannelStack() const { return m_channelStack != 0; }
  bool isTerminalWhole() const { return m_terminalWhole != 0; }
  bool isPrototype() const { return m_prototype != 0; }
  bool isOutOfOrder() const { return m_outOfOrder != 0; }
  // 0 when absent: a definition that bypass state 0 must not cut says -1.
  int32_t getBypassStateId() const { return m_bypassStateId; }
  bool isCompInput() const { return m_compInput != 0; }
  uint8_t getInputComboMode() const { return m_inputComboMode; }

  // The mode a text names: "avg" and "max" exactly, anything else sums.
  static uint8_t comboModeOf(const CString& text);

protected:
  ~CAudioProcessDefBase() override = default;

private:
  CString m_multibandFreqParam;
  CString m_multibandCountParam;
  CString m_multibandPre;
  CString m_multibandLp;
  CString m_multibandHp;
  CString m_multibandPtPorts;
  CString m_stackParam;
  uint8_t m_stacked = 0;
  uint8_t m_smoothUpdate = 0;
  int32_t m_stackIndexShift = 0;
  uint8_t m_multiband = 0;
  uint8_t m_channelStack = 0;
  uint8_t m_terminalWhole = 0;
  uint8_t m_prototype = 0;
  uint8_t m_outOfOrder = 0;
  int32_t m_bypassStateId = 0;
  uint8_t m_compInput = 0;
  uint8_t m_inputComboMode = kComboSum;
};

} // namespace zel
