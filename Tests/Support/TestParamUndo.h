#pragma once
// A history object as the parameter interface's audio side makes one: it
// takes its collector from "param-collector" and counts the history changes
// it is told of. Tag "test:param-undo".

#include "Audio/CAudioParamUndo.h"
#include "Core/CCreatorTable.h"

namespace zel::test {

class TestParamUndo : public CAudioParamUndo {
public:
  [[nodiscard]] CError* init() override;
  void onHistoryChanged() override { ++changes; }
  int changes = 0;

protected:
  ~TestParamUndo() override = default;
};

extern const CCreatorRecord g_testUndoCreatorTable[];

// Registers the table once and adds an initialised "test:param-undo" named
// name under parent whose "param-collector" is collectorPath; countMax is
// stored as "undo-count-max" unless null.
TestParamUndo* addTestUndo(CObject* parent, const char* name, const char* collectorPath, const char* countMax);

} // namespace zel::test
