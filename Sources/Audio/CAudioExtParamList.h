#pragma once
// "audio:ext-param-list": the host-exposed parameters among its children in
// the order they were added; the place in the list is the host index.

#include "Core/CArray.h"
#include "Core/CObject.h"

namespace zel {

class CAudioExtParam;

class CAudioExtParamList : public CObject {
public:
  CAudioExtParamList() = default;

  // Appends a host-exposed parameter; other children are not listed.
  [[nodiscard]] CError* onChildAdded(CObject* child) override;

  const CArray<CAudioExtParam*>& getParams() const { return m_params; }

protected:
  ~CAudioExtParamList() override = default;
  // Drops the first occurrence of a host-exposed parameter (later ones move
  // up), then leaves the tree as any child does.
  void removeChild(CObject* child) override;

private:
  CArray<CAudioExtParam*> m_params;
};

} // namespace zel
