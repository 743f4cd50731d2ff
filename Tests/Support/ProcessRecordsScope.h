#pragma once
// The file dialogs' process records for a test whose process has none.

#include "Core/CProcessRecords.h"

namespace zel::test {

// The test's own process records while the process has none.
class ProcessRecordsScope {
public:
  ProcessRecordsScope() {
    if (!g_processRecords) g_processRecords = m_records = new CProcessRecords();
  }
  ~ProcessRecordsScope() {
    if (m_records) {
      g_processRecords = nullptr;
      delete m_records;
    }
  }

private:
  CProcessRecords* m_records = nullptr;
};

} // namespace zel::test
