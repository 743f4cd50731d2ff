#include "Audio/Filters/CAudioFilterGenArray.h"

namespace zel {

CError* CAudioFilterGenArray::initChilds() {
  if (CError* e = CObject::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  m_items.count = 0;
  for (CObject* child : getChildren()) {
    auto* item = objectAs<CAudioFilterGenArrayItem>(child);
    if (!item || item->getIndex() < 0) continue;
    const int32_t index = item->getIndex();
    if (index >= m_items.count) {
      if (uint32_t(index) >= m_items.capacity) m_items.setCapacity(growCapacity(m_items.capacity, uint32_t(index) + 1));
      for (int32_t i = m_items.count; i < index; ++i) m_items[i] = nullptr;
      m_items.count = index + 1;
    }
    m_items[index] = item;
  }
  return nullptr;
}

CAudioFilterGen* CAudioFilterGenArray::getGen(int32_t index) const {
  if (index < 0 || index >= m_items.count || !m_items[index]) return nullptr;
  return m_items[index]->getGen();
}

} // namespace zel
