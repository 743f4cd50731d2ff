#pragma once
// The view layers below CView, complete: placement, states, commands and
// input. It adds no field; CView builds on it. The colour table belongs to
// CView, so this layer only answers where it is.
//
// [main thread]

#include "UI/CViewBaseCtlEvents.h"

namespace zel {

class CViewColors;

class CViewBase : public CViewBaseCtlEvents {
public:
  CViewBase() = default;

  // [main thread] The view's colour table (shared or its own); null at
  // this layer.
  virtual CViewColors* getViewColors() { return nullptr; }

protected:
  ~CViewBase() override = default;
};

} // namespace zel
