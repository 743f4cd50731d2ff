#pragma once
// A view showing an image.

#include "UI/CView.h"

namespace zel {

class CPicture : public CView {
protected:
  ~CPicture() override = default;
};

} // namespace zel
