#pragma once
// "ui:history": the undo history panel. It shows the interface client's copy
// of the audio side's history ("Undo history start", then one name per
// record) in ".history-list", disables ".button-undo" and ".button-redo" at
// the ends, and moves the history only by asking the audio side for a
// position ("undo-clicked", "redo-clicked", a "popup-result" with "index");
// what changes comes back as the client's "undo-history-changed".
// ".button-select" (only with "is-log-enabled") gets the position as its
// "selected-item".
//
// [main thread] Everything.

#include <cstdint>

#include "Core/CTarget.h"
#include "Other/CAudioInterfaceClient.h"
#include "UI/CView.h"

namespace zel {

class CValueList;

class CHistory : public CView {
public:
  CHistory() = default;
  static CObject* create();
  // The view's table, then "history-change", "redo-clicked", "undo-clicked".
  static void registerHandlers(CClassTable& table);

  // Finds the children and binds the client.
  [[nodiscard]] CError* initChilds() override;
  [[nodiscard]] CError* onPopupResult(CAttrMap& params) override;

  [[nodiscard]] virtual CError* onHistoryChange();
  [[nodiscard]] virtual CError* onRedoClicked();
  [[nodiscard]] virtual CError* onUndoClicked();

protected:
  ~CHistory() override = default;

private:
  [[nodiscard]] CError* updateButtons();

  CObject* undoButton = nullptr;
  CObject* selectButton = nullptr;
  CObject* redoButton = nullptr;
  CValueList* historyList = nullptr;
  CTarget<CAudioInterfaceClient*> client;
};

} // namespace zel
