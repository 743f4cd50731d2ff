#pragma once
// The colour texts that routing labels put in front of group names: a
// dynamic list whose list 0 holds the texts of its own paragraph children
// (as a value list reads them), one per colour. Other lists are empty.
//
// [main thread] Everything.

#include "UI/CDynListObject.h"

namespace zel {

class CDynListColorSwatch : public CDynListObject {
public:
  CDynListColorSwatch() = default;
  static CObject* create();

  void getItems(int32_t listId, CStringArray& items) override;

protected:
  ~CDynListColorSwatch() override = default;
};

} // namespace zel
