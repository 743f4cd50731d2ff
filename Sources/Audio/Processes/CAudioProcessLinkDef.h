#pragma once
// "audio:process-link": one link between two children of a container
// definition, or between the container's own input or output ("*") and a
// child. "src" and "dst" are a sibling's short name with an optional '/' and
// port number; "state-id" names the link state under which the link counts
// (-1: always); "bypass-state-id" lists the bypass states that cut it.
//
// The names are not looked up here: the container ignores a link whose ends
// match no child. Built once with the shared data, then read from
// [any thread].

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CObject.h"

namespace zel {

class CAudioProcessLinkDef : public CObject {
public:
  [[nodiscard]] CError* init() override;

  int32_t getStateId() const { return m_stateId; }
  const CArray<int32_t>& getBypassStateIds() const { return m_bypassStateIds; }
  const CString& getSrcName() const { return m_srcName; }
  int32_t getSrcPort() const { return m_srcPort; }
  const CString& getDstName() const { return m_dstName; }
  int32_t getDstPort() const { return m_dstPort; }

protected:
  ~CAudioProcessLinkDef() override = default;

private:
  // Splits "name/port" (port 0 without '/'); false when the port is not a
  // number of at least 0.
  static bool splitEnd(const CString& text, CString& name, int32_t& port);
  // One end: the port is checked before the name, each failing with its message.
  [[nodiscard]] CError* readEnd(const CString& text, CString& name, int32_t& port, const char* portError, const char* nameError);

  int32_t m_stateId = -1;
  CArray<int32_t> m_bypassStateIds;
  CString m_srcName;
  int32_t m_srcPort = 0;
  CString m_dstName;
  int32_t m_dstPort = 0;
};

} // namespace zel
