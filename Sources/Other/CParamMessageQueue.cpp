#include "Other/CParamMessageQueue.h"

#include <cstring>
#include <utility>

namespace zel {

void CParamMessageQueue::add(CByteBuffer& message) { messages.add(new CByteBuffer(std::move(message))); }

void CParamMessageQueue::addCopy(const CByteBuffer& message) {
  auto* copy = new CByteBuffer();
  copy->assign(message);
  messages.add(copy);
}

void CParamMessageQueue::remove(int32_t i) {
  delete messages[i];
  --messages.count;
  std::memmove(messages.data + i, messages.data + i + 1, sizeof(CByteBuffer*) * size_t(messages.count - i));
}

bool CParamMessageQueue::takeFirst(CByteBuffer& out) {
  if (messages.count == 0) return false;
  CByteBuffer* first = messages[0];
  out = std::move(*first);
  delete first;
  --messages.count;
  std::memmove(messages.data, messages.data + 1, sizeof(CByteBuffer*) * size_t(messages.count));
  return true;
}

void CParamMessageQueue::clear() {
  for (int32_t i = messages.count; i > 0; --i) delete messages[i - 1];
  messages.count = 0;
}

} // namespace zel
