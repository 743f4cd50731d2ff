#pragma once
// How an area talks to its view: the update loop reports new rectangles and
// asks for a re-measure of the view's content through this interface, which
// every view implements.
//
// [main thread] Both calls run inside the layout update; they may change
// quantities and queue areas, which the running update picks up.

#include "Core/CCheckedObject.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "UI/CViewAreaRect.h"

namespace zel {

class CViewAreaUpdateHandler : public CCheckedObject {
public:
  virtual ~CViewAreaUpdateHandler() = default;

  // Called after the area's rectangles changed; an invisible area reports
  // both as all zero. With debug set, writes the trace line
  //   handleViewAreaUpdate "name" Total=(x y; w x h) Clip=(...)
  // with "no" for a clip rectangle equal to the total one. Views call this
  // from their own version.
  [[nodiscard]] virtual CError* handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip);
  // Measures the view's content again and sets its compact size; the base
  // has nothing to measure.
  [[nodiscard]] virtual CError* remeasure() { return nullptr; }

  // The rectangle as the trace writes it: "(x y; w x h)", two decimals each.
  static CString rectText(const CViewAreaRect& r);

  // Trace the area's updates (the view's "debug" attribute).
  bool debug = false;
  // The view's full name, for traces.
  CString name;
};

} // namespace zel
