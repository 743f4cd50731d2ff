#include "Audio/CAudioExtParamList.h"

#include "Audio/CAudioExtParam.h"

namespace zel {

CError* CAudioExtParamList::onChildAdded(CObject* child) {
  if (auto* param = dynamic_cast<CAudioExtParam*>(child)) m_params.add(param);
  return nullptr;
}

void CAudioExtParamList::removeChild(CObject* child) {
  if (auto* param = dynamic_cast<CAudioExtParam*>(child)) {
    for (int32_t i = 0; i < m_params.count; ++i) {
      if (m_params[i] != param) continue;
      for (int32_t j = i + 1; j < m_params.count; ++j) m_params[j - 1] = m_params[j];
      --m_params.count;
      break;
    }
  }
  CObject::removeChild(child);
}

} // namespace zel
