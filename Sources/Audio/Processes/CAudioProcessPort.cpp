#include "Audio/Processes/CAudioProcessPort.h"

#include "Audio/Processes/CAudioProcessLink.h"

namespace zel {

CAudioProcessPort::CAudioProcessPort(uint32_t portIndex) : index(portIndex) {
  for (CAudioChannelEntry& e : entries) e.channel = CAudioChannelEntry::kNoChannel;
}

CAudioProcessPort::~CAudioProcessPort() {
  for (int32_t i = links.count - 1; i >= 0; --i) delete links[i];
}

} // namespace zel
