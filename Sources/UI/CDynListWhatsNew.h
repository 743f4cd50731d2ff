#pragma once
// "ui:dynlist-whats-new": the release notes of the shared data as one list.
// Every child of the global shared root named "whatsnew*" gives a bold
// heading ("version", "date") and one marked item per note: the "value" of
// each grandchild. Versions after the shared root's first child are set
// apart by the separator item. The shared data does not change while the
// editor is open, so the list never announces a change.
//
// [main thread] Everything.

#include <cstdint>

#include "UI/CDynListObject.h"

namespace zel {

class CDynListWhatsNew : public CDynListObject {
public:
  CDynListWhatsNew() = default;
  static CObject* create();

  // Every list id: the items are cleared first.
  void getItems(int32_t listId, CStringArray& items) override;

protected:
  ~CDynListWhatsNew() override = default;
};

} // namespace zel
